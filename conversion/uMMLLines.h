// The lines of a source file, as the driver sees them before any MML is
// read: title lines, track lines, and the rest, passed over.
//
//   title line -> '#' "TITLE" byte* '"' title '"' byte*   "TITLE" in any case
//   track line -> blank* head separator mml blank*
//   head       -> byte 0x20..0xFF*, naming the tracks "A".."Z" and "[" it holds
//   separator  -> byte below 0x20 (a TAB)
//
// A blank (0x20) is no separator. Comments ("#", ";" first) and every other
// line name no track.
#ifndef KESTRUNE_CONVERSION_UMMLLINES_H_
#define KESTRUNE_CONVERSION_UMMLLINES_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

/// s without the bytes up to 0x20 at both ends.
std::string_view Trim(std::string_view s);

/// What a line holds of a title line, read as stored (untrimmed).
struct TTitleLine {
  bool word = false;    // '#' then "TITLE" in any case
  bool quoted = false;  // and two double quotes after it: a title line
  std::size_t offset = 0;  // of the title, between the quotes
  std::size_t length = 0;
};
TTitleLine ReadTitleLine(std::string_view line);

/// A track line: the tracks its head names (bit 0 "A" ... bit 26 "["), and
/// where its text, from the separator on, stands in the line. Kept small,
/// as Compile keeps one for every line of a file.
struct TTrackLine {
  uint32_t selectors = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
};
/// selectors is 0 for a line that names no track.
TTrackLine ClassifyLine(std::string_view line);
/// The same, for a line whose first byte below 0x20 stands at control (its
/// size when it has none), as TSourceList::TReader finds it: a line that
/// starts with its head is then not read again.
TTrackLine ClassifyLine(std::string_view line, std::size_t control);

/// The lowest track of a non-empty set of selectors, 0 for "A".
inline int LowestTrack(uint32_t tracks) {
#if defined(__GNUC__)
  return __builtin_ctz(tracks);
#else
  int s = 0;
  for (; (tracks & 1) == 0; tracks >>= 1) ++s;
  return s;
#endif
}

/// What a line is to the converter, decided here once for the compile,
/// its warnings and every highlighter.
enum class TLineRole {
  kTitle,       // ReadTitleLine finds a quoted title, from the line's first byte
  kComment,     // '#' or ';' first once trimmed: an indented or unclosed title too
  kTrack,       // ClassifyLine names a track
  kPassedOver,  // anything else, blank lines among them
};
TLineRole LineRole(std::string_view line);

#endif  // KESTRUNE_CONVERSION_UMMLLINES_H_
