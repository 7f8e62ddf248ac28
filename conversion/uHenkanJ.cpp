#include "uHenkanJ.h"

uint16_t SJisToJis(uint16_t code) {
  const int s1 = code >> 8;
  const int s2 = code & 0xFF;
  // Two Shift_JIS lead bytes cover two JIS rows; the trail byte picks one.
  const int baseRow = s1 <= 0x9F ? 2 * s1 - 0xE1 : 2 * s1 - 0x161;
  int row = baseRow;
  int cell;
  if (s2 <= 0x1E) {
    row = baseRow + 1;
    cell = s2 + 2;
  } else if (s2 <= 0x3F) {
    row = baseRow + 1;
    cell = s2 - 0x1F;
  } else if (s2 <= 0x7E) {
    cell = s2 - 0x1F;
  } else if (s2 == 0x7F) {
    cell = 0x60;  // no trail byte; lands where 0x80 does
  } else if (s2 <= 0x9E) {
    cell = s2 - 0x20;
  } else {
    row = baseRow + 1;
    cell = s2 - 0x7E;
  }
  // Keep 7 bits, as the file allows no other; the cast makes a negative row
  // of a byte that is no lead byte wrap as it would in a byte register.
  const unsigned jisRow = static_cast<unsigned>(row) & 0x7F;
  const unsigned jisCell = static_cast<unsigned>(cell) & 0x7F;
  return static_cast<uint16_t>(jisRow << 8 | jisCell);
}

std::string CodeToStr(uint16_t code) {
  return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

uint16_t StrToCode(const std::string& s) {
  const auto first = static_cast<unsigned char>(s[0]);
  const auto second = s.size() > 1 ? static_cast<unsigned char>(s[1]) : 0;
  return static_cast<uint16_t>(first << 8 | second);
}
