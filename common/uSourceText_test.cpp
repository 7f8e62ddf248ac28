#include "uSourceText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uQktFormat.h"

namespace {

using namespace std::string_literals;

struct DecodeCase {
  std::string cp932;
  const char* utf8;
};

const DecodeCase kDecodeCases[] = {
    {"A\tc", "A\tc"},
    {"\x90\xAF", "星"},
    {"\xC0\xB1", "ﾀｱ"},                 // half-width katakana, one byte each
    {"\xA1\xDF", "｡ﾟ"},                 // the first and the last of them
    {"\x87\x54\xFA\x40", "Ⅰⅰ"},        // NEC and IBM extensions
    {"\xF0\x40", "\xEE\x80\x80"},       // user-defined: U+E000
    {"\x85\x40", "\xEF\xBF\xBD"},       // a pair with no character: one U+FFFD
    {"\x80\xA0\xFD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // bytes that start none
    {"a\x82", "a\xEF\xBF\xBD"},         // a lead byte at the end
    {"\x82 ", "\xEF\xBF\xBD "},         // a lead byte before a byte that is no trail
};

TEST(SourceText, DecodesCp932AsTheCommandLineShowsIt) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(c.utf8, Cp932ToUtf8(c.cp932));
  }
}

struct EncodeCase {
  const char* utf8;
  std::string cp932;
  int line;  // of the first character CP932 cannot hold, 0 for none
  int column;
};

const EncodeCase kEncodeCases[] = {
    {"#TITLE \"星\"", "#TITLE \"\x90\xAF\"", 0, 0},
    {"ｷﾗ", "\xB7\xD7", 0, 0},
    {"ⅰ≒¬", "\xFA\x40\x81\xE0\x81\xCA", 0, 0},  // the codes Windows writes, not rows 0xED and 0xEE
    {"〜¥", "\x81\x60\x5C", 0, 0},               // other tables' characters for these codes
    {"a\nb€c€", "a\nb?c?", 2, 2},                // the first of two
    {"😀", "?", 1, 1},
    {"\r\n\xC2\xA0", "\r\n?", 2, 1},             // after CR LF a new line
    {"a\xFF" "b", "a?b", 1, 2},                  // a byte that is no UTF-8
    {"t150 c d e f g\nA\tc d e f g a b\n\xE2\x82\xAC", "t150 c d e f g\nA\tc d e f g a b\n?", 3, 1},  // runs of ASCII
    {"A\tc d e f g a b c\xE2\x82\xAC", "A\tc d e f g a b c?", 1, 18},  // counted on the line
};

TEST(SourceText, EncodesAndFindsTheFirstUncodableCharacter) {
  for (const EncodeCase& c : kEncodeCases) {
    SCOPED_TRACE(c.utf8);
    TUncodable uncodable;
    EXPECT_EQ(c.cp932, Utf8ToCp932(c.utf8, &uncodable));
    EXPECT_EQ(c.line, uncodable.line);
    EXPECT_EQ(c.column, uncodable.column);
  }
}

TEST(SourceText, EveryPairReadsBackAsItself) {
  std::vector<std::string> wrong;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!qkt::IsLeadByte(static_cast<unsigned char>(lead))) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (!qkt::IsTrailByte(static_cast<unsigned char>(trail))) continue;
      const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      const std::string text = Cp932ToUtf8(pair);
      if (text == "\xEF\xBF\xBD") continue;
      const std::string back = Utf8ToCp932(text);
      if (back.size() != 2 || Cp932ToUtf8(back) != text) wrong.push_back(pair);
    }
  }
  for (int b = 0; b < 0x100; ++b) {
    const std::string text = Cp932ToUtf8(std::string(1, static_cast<char>(b)));
    if (text != "\xEF\xBF\xBD" && Utf8ToCp932(text) != std::string(1, static_cast<char>(b))) {
      wrong.push_back(std::string(1, static_cast<char>(b)));
    }
  }
  EXPECT_EQ(0u, wrong.size());
}

// A line, a byte offset into its CP932 bytes, and the UTF-16 index there.
struct PlaceCase {
  const char* line;  // UTF-8
  std::size_t byte;
  int unit;
};

const PlaceCase kPlaceCases[] = {
    {"A\tc", 2, 2},
    {"A\tあc", 4, 3},  // a kana is two bytes and one unit
    {"A\tｱc", 3, 3},   // half-width katakana is one byte
    {"A\t😀c", 3, 4},  // no such character: one '?' for two units
    {"A\tc", 9, 3},    // past the end: the line's length
    {"A\tc d e f g a b あc", 18, 17},  // after a run of ASCII
    {"A\tc d e f g a b あc d e f g a b c", 32, 31},
};

TEST(SourceText, BytesAndUnitsMeetAtEachCharacter) {
  for (const PlaceCase& c : kPlaceCases) {
    SCOPED_TRACE(c.line);
    std::vector<int> unitOf;
    const std::string bytes = Utf8ToCp932(c.line, nullptr, &unitOf);
    ASSERT_EQ(bytes.size() + 1, unitOf.size());
    EXPECT_EQ(c.unit, UnitOfByte(unitOf, c.byte));
    if (c.byte < bytes.size()) {
      EXPECT_EQ(c.byte, ByteOfUnit(unitOf, c.unit));
    }
  }
}

struct SourceCase {
  std::string bytes;
  TSourceEncoding encoding;
  const char* text;
};

const SourceCase kSourceCases[] = {
    {"#TITLE \"\xC0\xB1\"", TSourceEncoding::kShiftJis, "#TITLE \"ﾀｱ\""},
    {"\xEF\xBB\xBF#TITLE \"\xE6\x98\x9F\"", TSourceEncoding::kUtf8, "#TITLE \"星\""},  // the mark dropped
    {"\xEF\xBB\xBF" "a\xC0", TSourceEncoding::kUtf8, "a\xEF\xBF\xBD"},  // marked, then broken
    {"a\xE6\x98", TSourceEncoding::kShiftJis, "a譏"},  // UTF-8 cut short is a CP932 pair
};

TEST(SourceText, DecodesASourceAsItsEncodingIsJudged) {
  for (const SourceCase& c : kSourceCases) {
    SCOPED_TRACE(c.text);
    const TSourceText source = DecodeSource(c.bytes);
    EXPECT_EQ(c.encoding, source.encoding);
    EXPECT_EQ(c.text, source.text);
  }
}

TEST(CharacterColumn, CountsADoubleByteCharacterOnce) {
  const struct {
    std::string line;
    std::size_t offset;
    int column;
  } cases[] = {
      {"A\tc", 0, 1},
      {"A\tc", 2, 3},                  // a TAB is one column
      {"\x89\xB9\x8A\x79x", 4, 3},     // two kanji
      {"\xB1\xB2x", 2, 3},             // half-width kana are one byte each
      {"\x89" "Ax", 1, 2},             // a lead byte and a trail byte: one
      {"\x89\x20x", 2, 3},             // 0x20 is no trail byte: two
      {"\x89", 1, 2},                  // a lead byte at the end
      {"abc", 10, 4},                  // past the end: after the last
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.column, CharacterColumn(c.line, c.offset));
  }
}

struct VisibleCase {
  std::string text;
  bool lines;
  const char* visible;
};

const VisibleCase kVisibleCases[] = {
    {"\x1B]0;PWNED\a\x1B[2J", false, "^[]0;PWNED^G^[[2J"},  // a window title set, the screen cleared
    {"a\tb\nc\rd", false, "a^Ib^Jc^Md"},  // a name is one line
    {"a\tb\nc\rd", true, "a\tb\nc^Md"},   // text keeps its layout, no carriage return
    {"\x00\x1F\x7F"s, false, "^@^_^?"},
    {"\xC2\x9B" "2J \xC2\x80\xC2\x9F", false, "M-^[2J M-^@M-^_"},  // C1 in UTF-8
    {"\x9B" "2J", false, "M-^[2J"},                                // a byte that starts no character
    {"\xC2\xA0\xC3\xA9星\xEF\xBF\xBD\xFF", false, "\xC2\xA0\xC3\xA9星\xEF\xBF\xBD\xFF"},  // printable, kept
    {"\xE6\x98\x9F", false, "星"},  // 0x98 and 0x9F inside a character are no controls
    {"\xE0\x82\x9B", false, "\xE0M-^BM-^["},  // an overlong U+009B is no character
    {" ~", false, " ~"},
};

TEST(VisibleText, ShowsControlBytesAsCatDashVDoes) {
  for (const VisibleCase& c : kVisibleCases) {
    SCOPED_TRACE(c.visible);
    EXPECT_EQ(c.visible, VisibleText(c.text, c.lines));
  }
}

}  // namespace
