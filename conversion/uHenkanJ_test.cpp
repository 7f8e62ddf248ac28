#include "uHenkanJ.h"
#include "uBytes.h"
#include "uMMLCnv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

namespace {

struct CodeCase {
  uint16_t sjis;
  uint16_t jis;
};

// Real characters: the arithmetic must give the standard code exactly.
const CodeCase kStandardCases[] = {
    {0x8140, 0x2121},  // ideographic space, first code of the set
    {0x817F, 0x2160},  // not a character, but lands on the same cell as 0x8180
    {0x8180, 0x2160},  // the division sign
    {0x82A0, 0x2422},  // hiragana a
    {0x889F, 0x3021},  // first kanji of level 1
    {0x89B9, 0x323B},  // the kanji for "sound"
    {0x9FFC, 0x5E7E},  // last code below the 0xA0..0xDF gap
    {0xE040, 0x5F21},  // first code above the gap
    {0xEFFC, 0x7E7E},  // last code of the set
};

TEST(SJisToJis, GivesTheStandardCodeOfRealCharacters) {
  for (const CodeCase& c : kStandardCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.sjis);
    EXPECT_EQ(c.jis, SJisToJis(c.sjis));
  }
}

// Bytes that are no trail byte still give a defined pair; lead 0x82 has base
// row 0x23, so the "row + 1" cases show up as 0x24.
const CodeCase kOddTrailCases[] = {
    {0x8200, 0x2402},  // 0x00..0x1E: cell s2 + 2
    {0x821E, 0x2420},
    {0x821F, 0x2400},  // 0x1F..0x3F: cell s2 - 0x1F
    {0x8220, 0x2401},  // a space taken as trail byte
    {0x823A, 0x241B},  // a malformed pair can yield ESC as the cell
    {0x823F, 0x2420},
    {0x8240, 0x2321},  // back on the standard rows
    {0x827E, 0x235F},
    {0x827F, 0x2360},  // 0x7F: the same cell as 0x80
    {0x8280, 0x2360},
    {0x829E, 0x237E},
    {0x829F, 0x2421},
    {0x82FC, 0x247E},
    {0x82FD, 0x247F},  // 0xFD..0xFF: cells 0x7F, 0x00, 0x01
    {0x82FE, 0x2400},
    {0x82FF, 0x2401},
    {0x8100, 0x2202},  // lone lead byte at a title's end: trail 0x00
};

TEST(SJisToJis, FollowsTheArithmeticForOddTrailBytes) {
  for (const CodeCase& c : kOddTrailCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.sjis);
    EXPECT_EQ(c.jis, SJisToJis(c.sjis));
  }
}

// Lead bytes 0xF0..0xFC have base rows 0x7F..0x97; only the low 7 bits stay.
const CodeCase kUserDefinedCases[] = {
    {0xF040, 0x7F21},  // base row 0x7F kept as it is
    {0xF09E, 0x7F7E},
    {0xF09F, 0x0021},  // row 0x80 masked to 0x00
    {0xF000, 0x0002},
    {0xFC40, 0x1721},  // base row 0x97 masked to 0x17
    {0xFCFC, 0x187E},
    {0xFCFF, 0x1801},
};

TEST(SJisToJis, MasksRowsOfUserDefinedLeadBytes) {
  for (const CodeCase& c : kUserDefinedCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.sjis);
    EXPECT_EQ(c.jis, SJisToJis(c.sjis));
  }
}

// The valid Shift_JIS codes (47 lead x 188 trail) map one to one onto the
// 94 x 94 JIS grid: catches an off-by-one in any row or cell rule.
TEST(SJisToJis, MapsValidCodesOntoTheWholeGrid) {
  std::set<uint16_t> seen;
  for (int lead = 0x81; lead <= 0xEF; ++lead) {
    if (lead >= 0xA0 && lead <= 0xDF) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      uint16_t jis = SJisToJis(static_cast<uint16_t>(lead << 8 | trail));
      int row = jis >> 8;
      int cell = jis & 0xFF;
      ASSERT_TRUE(row >= 0x21 && row <= 0x7E && cell >= 0x21 && cell <= 0x7E)
          << std::hex << lead << " " << trail << " -> " << jis;
      seen.insert(jis);
    }
  }
  EXPECT_EQ(94u * 94u, seen.size());
}

// Whatever the pair, both bytes of the result are 7-bit.
TEST(SJisToJis, AlwaysGivesSevenBitBytes) {
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead >= 0xA0 && lead <= 0xDF) continue;
    for (int trail = 0x00; trail <= 0xFF; ++trail) {
      uint16_t jis = SJisToJis(static_cast<uint16_t>(lead << 8 | trail));
      ASSERT_EQ(0, jis & 0x8080) << std::hex << lead << " " << trail;
    }
  }
}

TEST(CodeToStr, GivesTwoBytesHighFirstEvenWhenZero) {
  EXPECT_EQ(std::string("\x32\x3B"), CodeToStr(0x323B));
  EXPECT_EQ(std::string("\x24\0", 2), CodeToStr(0x2400));
  EXPECT_EQ(std::string("\0\x21", 2), CodeToStr(0x0021));
  EXPECT_EQ(std::string("\0\0", 2), CodeToStr(0x0000));
  EXPECT_EQ(std::string("\xFF\xFF"), CodeToStr(0xFFFF));
}

TEST(StrToCode, ReadsBytesAsUnsigned) {
  // Bytes of 0x80 and up must not sign-extend into the other byte.
  EXPECT_EQ(0x89B9, StrToCode("\x89\xB9"));
  EXPECT_EQ(0x82FF, StrToCode("\x82\xFF"));
  EXPECT_EQ(0x0041, StrToCode(std::string("\0\x41", 2)));
  EXPECT_EQ(0x8200, StrToCode(std::string("\x82\0", 2)));
}

TEST(StrToCode, TakesTheMissingSecondByteAsZero) {
  EXPECT_EQ(0x8200, StrToCode("\x82"));
  EXPECT_EQ(0x4100, StrToCode("A"));
}

TEST(StrToCode, ReadsOnlyTheFirstTwoBytes) {
  EXPECT_EQ(0x4142, StrToCode("ABC"));
}

// ------------------------------------------------------------- EncodeTitle

struct TitleCase {
  std::string title;
  const char* section;
};

const TitleCase kTitleCases[] = {
    {"", ""},  // not even a mode switch
    {"Sample", "53 61 6D 70 6C 65"},
    {"A\xB1\x89\xB9", "41 0E 31 0F 1B 24 42 32 3B 1B 28 42"},  // A ｱ 音
    {"\x89\xB9\xB1", "1B 24 42 32 3B 1B 28 42 0E 31 0F"},      // 音ｱ
    {"\xB1\x89\xB9", "0E 31 0F 1B 24 42 32 3B 1B 28 42"},      // ｱ音: SI first
    {"\x89\xB9" "A", "1B 24 42 32 3B 1B 28 42 41"},            // 音A
    {"\xB1\t\xB2", "0E 31 32 0F"},             // a tab does not end the kana run
    {"\xB1\x80\xB2", "0E 31 32 0F"},           // nor does 0x80
    {"\x83\x65\x83\x58\x83\x67\x8B\xC8",       // テスト曲
     "1B 24 42 25 46 25 39 25 48 36 4A 1B 28 42"},
    {"\xC3\xBD\xC4 1", "0E 43 3D 44 0F 20 31"},  // ﾃｽﾄ 1: the space ends kana
    {"\x89\xB9\t\x8A\x79", "1B 24 42 32 3B 33 5A 1B 28 42"},  // 音<TAB>楽
    {"\xA0", "0E 20 0F"},  // 0xA0 counts as katakana
    {"\xDF", "0E 5F 0F"},  // last katakana byte
    {"\x80\x7F\xFD\xFE\xFF", ""},   // dropped: no switch either
    {"A\x01\x1F" "B", "41 42"},
    {"AB\x82", "41 42 1B 24 42 24 02 1B 28 42"},  // lone lead byte: trail 0x00
    {"\x82 ", "1B 24 42 24 01 1B 28 42"},         // the space is its trail byte
    {"\x82\x3A", "1B 24 42 24 1B 1B 28 42"},      // a malformed pair gives ESC
    {"\xF0\x40", "1B 24 42 7F 21 1B 28 42"},      // user-defined character
    {"\xFC\xFC", "1B 24 42 18 7E 1B 28 42"},      // highest lead byte
    {"\x81\x7F", "1B 24 42 21 60 1B 28 42"},
    {"\x81\x80", "1B 24 42 21 60 1B 28 42"},      // ÷
    {"\x9F\xFC\xE0\x40", "1B 24 42 5E 7E 5F 21 1B 28 42"},  // both lead ranges
};

TEST(EncodeTitle, WritesModeSwitchesOnlyWhenTheModeChanges) {
  for (const TitleCase& c : kTitleCases) {
    SCOPED_TRACE(ToHex(c.title));
    TMMLConv conv;
    std::string output;
    conv.EncodeTitle(c.title, output);
    EXPECT_EQ(Hex(c.section), output);
  }
}

TEST(EncodeTitle, AppendsToWhatIsThere) {
  TMMLConv conv;
  std::string output = "xy";
  conv.EncodeTitle("\xB1", output);
  EXPECT_EQ("xy" + Hex("0E 31 0F"), output);
}

}  // namespace
