#include "uMMLLines.h"

#include "uQktFormat.h"

std::string_view Trim(std::string_view s) {
  // Compared unsigned, so that a CP932 byte is never taken for white space.
  std::size_t begin = 0;
  std::size_t end = s.size();
  while (begin < end && static_cast<unsigned char>(s[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(s[end - 1]) <= 0x20) --end;
  return s.substr(begin, end - begin);
}

TTitleLine ReadTitleLine(std::string_view line) {
  TTitleLine result;
  // Only a-z are folded: the word is matched byte by byte.
  if (line.size() < 6 || line[0] != '#') return result;
  static const char kWord[] = "TITLE";
  for (int i = 0; i < 5; ++i) {
    char c = line[1 + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kWord[i]) return result;
  }
  result.word = true;
  // Nothing between the word and the first quote is looked at.
  const std::size_t open = line.find('"', 6);
  if (open == std::string_view::npos) return result;
  const std::size_t close = line.find('"', open + 1);
  if (close == std::string_view::npos) return result;
  result.quoted = true;
  result.offset = open + 1;
  result.length = close - open - 1;
  return result;
}

namespace {

// The track line whose head is line[from, separator) and whose text runs
// from the separator to end. A plain byte search of the head, as the
// phone's tools always did, so a CP932 trail byte can name a track too.
TTrackLine HeadAndText(std::string_view line, std::size_t from, std::size_t separator, std::size_t end) {
  TTrackLine result;
  for (std::size_t i = from; i < separator; ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (qkt::IsSelector(c)) result.selectors |= 1u << (c - qkt::kFirstSelector);
  }
  result.offset = static_cast<uint32_t>(separator);
  result.length = static_cast<uint32_t>(end - separator);
  return result;
}

}  // namespace

TTrackLine ClassifyLine(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';') return TTrackLine();
  std::size_t separator = 0;
  while (separator < trimmed.size() && static_cast<unsigned char>(trimmed[separator]) >= 0x20) {
    ++separator;
  }
  if (separator == trimmed.size()) return TTrackLine();  // no separator: never compiled
  const auto from = static_cast<std::size_t>(trimmed.data() - line.data());
  return HeadAndText(line, from, from + separator, from + trimmed.size());
}

TTrackLine ClassifyLine(std::string_view line, std::size_t control) {
  // Only a line whose first byte starts a head is taken on here: its head
  // runs up to the control byte, which separates when anything but blanks
  // follows it.
  if (line.empty() || static_cast<unsigned char>(line[0]) <= 0x20 || line[0] == '#' || line[0] == ';') {
    return ClassifyLine(line);
  }
  if (control == line.size()) return TTrackLine();
  std::size_t end = line.size();
  while (static_cast<unsigned char>(line[end - 1]) <= 0x20) --end;  // line[0] stops it
  if (end <= control) return TTrackLine();  // only blanks after it: trimmed away
  return HeadAndText(line, 0, control, end);
}

TLineRole LineRole(std::string_view line) {
  if (ReadTitleLine(line).quoted) return TLineRole::kTitle;
  const std::string_view trimmed = Trim(line);
  if (!trimmed.empty() && (trimmed[0] == '#' || trimmed[0] == ';')) return TLineRole::kComment;
  return ClassifyLine(line).selectors != 0 ? TLineRole::kTrack : TLineRole::kPassedOver;
}
