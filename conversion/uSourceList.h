// What both front ends do around a compile: cut a file into source lines,
// name the melody file, and the log texts that report the outcome.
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
  /// Do nothing: the converter's shared track pass still calls them, and
  /// they go when it does.
  void PrefetchPlace(std::size_t) const {}
  void PrefetchLine(std::size_t) const {}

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

/// path with the extension of its last part replaced by ".qkt", or ".qkt"
/// appended when that part has no ".". Separators are "/" (and "\" and ":"
/// on Windows); path is UTF-8, so no byte of a multi-byte character matches.
std::string QktFileName(const std::string& path);

/// Log lines of the compile command, CP932 like the converter's messages.
extern const char kLogTitle[];     // followed by the title
extern const char kLogSize[];      // printf format, %d = bytes
extern const char kLogWritten[];   // after the melody file was saved
extern const char kLogFailed[];    // after the converter's one message
extern const char kLogNoTitle[];   // success, but no file without a title

/// kLogSize with the size filled in.
std::string SizeLine(std::size_t bytes);

#endif  // KESTRUNE_CONVERSION_USOURCELIST_H_
