// The editor's QString text in the layer's terms (common/uSourceText): the
// converter's CP932 bytes, and places in a line counted both ways, bytes
// (the converter's) and UTF-16 units (Qt's).
#ifndef KESTRUNE_UI_UCP932TEXT_H_
#define KESTRUNE_UI_UCP932TEXT_H_

#include <QString>

#include <cstddef>
#include <string>
#include <vector>

#include "uSourceText.h"

/// What the editor shows for a byte 0 of a file, which would otherwise be
/// invisible: U+2400, a character CP932 lacks, so it stands for byte 0 alone.
constexpr char16_t kShownZero = 0x2400;  // ␀

/// text in CP932 (Utf8ToCp932), kShownZero as byte 0.
std::string EncodeCp932(const QString& text, TUncodable* uncodable = nullptr);

/// The UTF-16 index in line of the character that starts at byte offset
/// of its CP932 bytes; line's length past the end.
int CharIndexOfByte(const QString& line, std::size_t offset);
/// For each byte of line's CP932 bytes (EncodeCp932's), the UTF-16 index of its character,
/// and line's length for the byte past the end.
std::vector<int> UnitsOfBytes(const QString& line);
/// The CP932 byte offset of the character at UTF-16 index in line.
std::size_t ByteOfCharIndex(const QString& line, int index);

#endif  // KESTRUNE_UI_UCP932TEXT_H_
