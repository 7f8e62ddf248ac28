// Shift_JIS to JIS X 0208 by arithmetic, for the melody file's title, and
// the title writer, TMMLConv::EncodeTitle, defined beside them.
#ifndef KESTRUNE_CONVERSION_UHENKANJ_H_
#define KESTRUNE_CONVERSION_UHENKANJ_H_

#include <cstdint>
#include <string>

/// JIS X 0208 code (row high, cell low, both 7-bit) of a Shift_JIS code
/// (lead high, trail low). Checks nothing: any pair gives some 7-bit pair.
uint16_t SJisToJis(uint16_t code);
/// Two characters: the code's high byte, then its low byte.
std::string CodeToStr(uint16_t code);
/// First character * 256 + second; a missing second character counts as 0.
uint16_t StrToCode(const std::string& s);

#endif  // KESTRUNE_CONVERSION_UHENKANJ_H_
