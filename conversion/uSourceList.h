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

  std::size_t size() const { return FStarts.size(); }
  /// The bytes of all lines, breaks included.
  std::size_t TextSize() const { return FText.size(); }
  bool empty() const { return FStarts.empty(); }
  std::string_view operator[](std::size_t i) const {
    const std::size_t begin = FStarts[i] >> 1;
    const std::size_t end = i + 1 < FStarts.size() ? (FStarts[i + 1] >> 1) - 1 - (FStarts[i] & 1) : FLastEnd;
    return std::string_view(FText.data() + begin, end - begin);
  }

 private:
  template <typename Lines>
  void Join(const Lines& lines);
  void AddLine(std::size_t begin, bool twoByteBreak) { FStarts.push_back(begin << 1 | (twoByteBreak ? 1 : 0)); }

  std::string FText;
  // Where each line begins, shifted left by one, with a CR LF break after
  // it in bit 0: a line ends where the next begins, less its break. One
  // word a line, as a large file has many.
  std::vector<std::size_t> FStarts;
  std::size_t FLastEnd = 0;  // where the last line ends
};

#endif  // KESTRUNE_CONVERSION_USOURCELIST_H_
