// The editor's text as the converter's CP932 bytes, and places in a line
// counted both ways: bytes (the converter's) and UTF-16 units (Qt's).
#ifndef KESTRUNE_UI_UCP932TEXT_H_
#define KESTRUNE_UI_UCP932TEXT_H_

#include <QString>

#include <cstddef>
#include <string>
#include <vector>

/// Where a character CP932 cannot hold stands; line and column count from 1.
struct TUncodable {
  int line = 0;    // 0 when every character could be encoded
  int column = 0;  // in characters
};

/// text in CP932; each character CP932 cannot hold becomes '?', and the
/// first of them is put in *uncodable when given.
std::string EncodeCp932(const QString& text, TUncodable* uncodable = nullptr);

/// The UTF-16 index in line of the character that starts at byte offset
/// of its CP932 bytes; line's length past the end.
int CharIndexOfByte(const QString& line, std::size_t offset);
/// For each byte of line's CP932 bytes, the UTF-16 index of its character,
/// and line's length for the byte past the end.
std::vector<int> UnitsOfBytes(const QString& line);
/// The CP932 byte offset of the character at UTF-16 index in line.
std::size_t ByteOfCharIndex(const QString& line, int index);

#endif  // KESTRUNE_UI_UCP932TEXT_H_
