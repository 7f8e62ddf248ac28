// A file's bytes as the converter's source lines.
#ifndef KESTRUNE_CONVERSION_USOURCELIST_H_
#define KESTRUNE_CONVERSION_USOURCELIST_H_

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

/// The source list: the lines of one file, without their breaks, as views
/// into one buffer that the list owns, so a large file is held once. A
/// file's list keeps where every 32nd line starts and finds the others from
/// there, so a file of empty lines costs little more than its bytes; lines
/// read in order are found at once. One reader at a time: reading moves a
/// mark that the list keeps.
class TSourceList {
 public:
  TSourceList() = default;
  /// Cuts a whole file into lines: breaks at CR LF, lone CR and lone LF are
  /// dropped, a final break adds no empty line, and a NUL byte ends the text.
  static TSourceList FromBytes(std::string bytes);
  /// Lines given one by one, taken as they are.
  TSourceList(std::initializer_list<std::string_view> lines);
  explicit TSourceList(const std::vector<std::string>& lines);

  std::size_t size() const { return FSize; }
  /// The bytes of all lines, breaks included.
  std::size_t TextSize() const { return FText.size(); }
  bool empty() const { return FSize == 0; }
  std::string_view operator[](std::size_t i) const;
  /// Whether the count bytes after a view into the lines are the list's:
  /// the one that ends the view (a line's break, the 0 after a line given
  /// one by one, or a blank the view was trimmed of), then the next lines'
  /// and the 0 after them all. Only the lines near the end lack them. A
  /// reader that stops at the first and reads no further than count may
  /// then read the view where it stands.
  bool HasBytesAfter(std::string_view text, std::size_t count) const {
    const char* end = FText.data() + FText.size();
    const char* after = text.data() + text.size();
    return text.data() >= FText.data() && after <= end && static_cast<std::size_t>(end - after) + 1 >= count;
  }
  /// Where line i starts among the bytes: a file's list holds the file's.
  std::size_t Offset(std::size_t i) const { return static_cast<std::size_t>((*this)[i].data() - FText.data()); }

  /// Reads the lines once in order, from the first: each is cut where the
  /// last ended, and the same look at its bytes finds its first control
  /// byte, which is where a track line's head ends. Leaves the list's own
  /// mark alone.
  class TReader {
   public:
    explicit TReader(const TSourceList& list) : FList(list) {}
    /// The next line; *control gets where its first byte below 0x20
    /// stands in it, or its size when it has none.
    std::string_view Next(std::size_t* control);

   private:
    const TSourceList& FList;
    std::size_t FLine = 0;
    std::size_t FStart = 0;
  };

 private:
  template <typename Lines>
  void Join(const Lines& lines);
  // Where the line that starts at start ends, and where the next begins.
  void Break(std::size_t start, std::size_t& end, std::size_t& next) const;

  std::string FText;
  std::size_t FSize = 0;
  // Where line i * FStride starts. Lines given one by one are each marked
  // (FStride 1) and end a byte before the next: their bytes may hold breaks.
  std::vector<std::size_t> FMarks;
  std::size_t FStride = 1;
  std::size_t FLastEnd = 0;  // where the last line ends
  // The line read last: where it starts, where it ends, where the next one
  // starts.
  mutable std::size_t FReadLine = 0;
  mutable std::size_t FReadStart = 0;
  mutable std::size_t FReadEnd = 0;
  mutable std::size_t FReadNext = 0;
  mutable bool FRead = false;
};

#endif  // KESTRUNE_CONVERSION_USOURCELIST_H_
