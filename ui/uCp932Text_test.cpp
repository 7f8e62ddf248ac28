#include "uCp932Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A line, a byte offset into its CP932 bytes, and the UTF-16 index there.
struct PlaceCase {
  const char* line;  // UTF-8
  std::size_t byte;
  int index;
};

const PlaceCase kPlaceCases[] = {
    {"A\tc", 2, 2},
    {"A\tあc", 4, 3},   // a kana is two bytes and one unit
    {"A\tｱc", 3, 3},    // half-width katakana is one byte
    {"A\t😀c", 3, 4},   // no such character: one '?' for two units
    {"A\tc", 9, 3},     // past the end: the line's length
    {"A\t␀c", 3, 3},    // the editor's byte 0 is one byte
};

TEST(Cp932Text, BytesAndUnitsMeetAtEachCharacter) {
  for (const PlaceCase& c : kPlaceCases) {
    SCOPED_TRACE(c.line);
    const QString line = QString::fromUtf8(c.line);
    EXPECT_EQ(c.index, CharIndexOfByte(line, c.byte));
    if (c.index < line.size()) {
      EXPECT_EQ(c.byte, ByteOfCharIndex(line, c.index));
    }
    const std::vector<int> units = UnitsOfBytes(line);
    ASSERT_EQ(EncodeCp932(line).size() + 1, units.size());
    EXPECT_EQ(line.size(), units.back());
  }
}

// Text to encode, its bytes, and where the first character that CP932
// cannot hold stands (line 0: none).
struct EncodeCase {
  const char* text;  // UTF-8
  std::string bytes;
  int line;
  int column;
};

const EncodeCase kEncodeCases[] = {
    {"#TITLE \"星\"", "#TITLE \"\x90\xAF\"", 0, 0},
    {"ｷﾗ", "\xB7\xD7", 0, 0},
    {"a\nb€c€", "a\nb?c?", 2, 2},  // the first of two
    {"😀", "?", 1, 1},
    {"\r\n\xC2\xA0", "\r\n?", 2, 1},  // after CR LF a new line
    {"c␀d␀", std::string("c\0d\0", 4), 0, 0},  // what the editor shows for byte 0
};

TEST(Cp932Text, EncodesAndFindsTheFirstUncodableCharacter) {
  for (const EncodeCase& c : kEncodeCases) {
    SCOPED_TRACE(c.text);
    TUncodable uncodable;
    EXPECT_EQ(c.bytes, EncodeCp932(QString::fromUtf8(c.text), &uncodable));
    EXPECT_EQ(c.line, uncodable.line);
    EXPECT_EQ(c.column, uncodable.column);
  }
}

}  // namespace
