// A file's bytes as the converter's source lines.
#ifndef KESTRUNE_CONVERSION_USOURCELIST_H_
#define KESTRUNE_CONVERSION_USOURCELIST_H_

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

/// The source list: the lines of one file, without their breaks, as views
/// into one buffer that the list owns, so a large file is held once.
class TSourceList {
 public:
  TSourceList() = default;
  /// Cuts a whole file into lines: breaks at CR LF, lone CR and lone LF are
  /// dropped, a final break adds no empty line, and a NUL byte ends the text.
  static TSourceList FromBytes(std::string bytes);
  /// Lines given one by one, taken as they are.
  TSourceList(std::initializer_list<std::string_view> lines);
  explicit TSourceList(const std::vector<std::string>& lines);

  std::size_t size() const { return FSpans.size(); }
  /// The bytes of all lines, breaks included.
  std::size_t TextSize() const { return FText.size(); }
  bool empty() const { return FSpans.empty(); }
  std::string_view operator[](std::size_t i) const {
    return std::string_view(FText).substr(FSpans[i].begin, FSpans[i].length);
  }

 private:
  struct Span {
    std::size_t begin;
    std::size_t length;
  };
  template <typename Lines>
  void Join(const Lines& lines);

  std::string FText;
  std::vector<Span> FSpans;
};

#endif  // KESTRUNE_CONVERSION_USOURCELIST_H_
