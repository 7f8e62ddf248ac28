#include "uMMLCnv.h"
#include "uAllocHook.h"
#include "uMessages.h"
#include "uPhoneProfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// "24 30 FF" -> the three bytes; keeps byte tables readable.
std::string Hex(const char* text) {
  std::string bytes;
  unsigned value = 0;
  int digits = 0;
  for (const char* p = text;; ++p) {
    char ch = *p;
    int nibble = -1;
    if (ch >= '0' && ch <= '9') nibble = ch - '0';
    if (ch >= 'A' && ch <= 'F') nibble = ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') nibble = ch - 'a' + 10;
    if (nibble >= 0) {
      value = value * 16 + static_cast<unsigned>(nibble);
      ++digits;
    } else {
      if (digits == 2) bytes += static_cast<char>(value);
      EXPECT_TRUE(digits == 0 || digits == 2) << "bad hex text: " << text;
      value = 0;
      digits = 0;
    }
    if (ch == '\0') break;
  }
  return bytes;
}

// Bytes as "41 0E 31" for traces of inputs that are not printable.
std::string ToHex(const std::string& bytes) {
  std::string text;
  for (unsigned char b : bytes) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", b);
    if (!text.empty()) text += ' ';
    text += buf;
  }
  return text;
}

std::string LineError(int index, const std::string& text) {
  return "Error:(" + std::to_string(index) + ")" + text;
}

// ---------------------------------------------------------------- CodeText

TEST(CodeText, GivesTheTextOfEveryCode) {
  const struct {
    int code;
    const std::string& text;
  } cases[] = {
      {kUnknownCommand, kUnknownCommandText},
      {kInvalidLength, kInvalidLengthText},
      {kPitchOutOfRange, kPitchOutOfRangeText},
      {kLengthNotSupported, kLengthNotSupportedText},
      {kPitchNotSupported, kPitchNotSupportedText},
      {kTripletNotSupported, kTripletNotSupportedText},
      {kRestNotReproducible, kRestNotReproducibleText},
      {kNoteNotReproducible, kNoteNotReproducibleText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(c.text, CodeText(c.code));
  }
  EXPECT_EQ(1, kUnknownCommand);  // the numbers are part of the interface
  EXPECT_EQ(2, kInvalidLength);
  EXPECT_EQ(3, kPitchOutOfRange);
  EXPECT_EQ(64, kLengthNotSupported);
  EXPECT_EQ(65, kPitchNotSupported);
  EXPECT_EQ(128, kTripletNotSupported);
  EXPECT_EQ(129, kRestNotReproducible);
  EXPECT_EQ(130, kNoteNotReproducible);
}

TEST(CodeText, IsEmptyForCodesWithoutText) {
  for (int code : {0, 4, 63, 66, 127, 131, -1}) {
    SCOPED_TRACE(code);
    EXPECT_EQ("", CodeText(code));
  }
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

// ------------------------------------------------------- IsSupportedLength

bool Contains(std::initializer_list<int> set, int value) {
  for (int v : set) {
    if (v == value) return true;
  }
  return false;
}

TEST(IsSupportedLength, PhoneProfile) {
  TMMLConv conv;
  SetPhoneProfile(conv);
  for (int length = 0; length <= 300; ++length) {
    SCOPED_TRACE(length);
    EXPECT_EQ(Contains({4, 8, 12, 16, 24, 32, 36, 48, 72, 96, 144, 192}, length),
              conv.IsSupportedLength(length, false));
    EXPECT_EQ(Contains({12, 24, 36, 48, 72, 96, 144, 192}, length),
              conv.IsSupportedLength(length, true));
  }
}

TEST(IsSupportedLength, ConstructorDefaultsAcceptEveryLengthOfTheClasses) {
  TMMLConv conv;
  for (int length = 0; length <= 300; ++length) {
    SCOPED_TRACE(length);
    bool inClass = Contains({1, 2, 3, 4, 6, 8, 9, 12, 16, 18, 24, 32, 36, 48,
                             64, 72, 96, 144, 192},
                            length);
    EXPECT_EQ(inClass, conv.IsSupportedLength(length, false));
    EXPECT_EQ(inClass, conv.IsSupportedLength(length, true));
  }
}

// One bit per mask, all different: catches a mask read for the wrong kind or
// class, and a wrong bit within a class.
TEST(IsSupportedLength, ReadsEachMaskForItsKindAndClass) {
  TMMLConv conv;
  conv.FNoteLengths = 0x01;   // 192
  conv.FNoteDotted = 0x02;    // 144
  conv.FNoteTriplets = 0x04;  // 16
  conv.FRestLengths = 0x40;   // 3
  conv.FRestDotted = 0x20;    // 9
  conv.FRestTriplets = 0x40;  // 1
  for (int length = 0; length <= 300; ++length) {
    SCOPED_TRACE(length);
    EXPECT_EQ(Contains({192, 144, 16}, length),
              conv.IsSupportedLength(length, false));
    EXPECT_EQ(Contains({3, 9, 1}, length), conv.IsSupportedLength(length, true));
  }
}

// --------------------------------------------------------------- ParseLine

struct LineCase {
  const char* mml;
  int code;
  const char* events;
  int octave;  // state afterwards
  int defaultLength;
  int tempo;
};

// From a track's start: octave 4, length 48, tempo 0.
const LineCase kLineCases[] = {
    {"cdefgab", 0, "24 30 26 30 28 30 29 30 2B 30 2D 30 2F 30", 4, 48, 0},
    {"o5 l8 c d+ e-4. r2", 0, "30 18 33 18 33 48 FF 60", 5, 24, 0},
    {"t125 o4 l8 cdef g4 r4 >c2 < b4.&b8", 0,
     "24 18 26 18 28 18 29 18 2B 30 FF 30 30 60 AF 48 2F 18", 4, 24, 125},
    {"c4&c8", 0, "A4 30 24 18", 4, 48, 0},
    {"c2&", 0, "A4 60", 4, 48, 0},
    {"c4 &c8", 1, "24 30", 4, 48, 0},  // '&' has to touch the length
    {"r4&", 1, "FF 30", 4, 48, 0},     // rests take no tie
    {"c ; d e f", 0, "24 30", 4, 48, 0},
    {"Q8 @3 v12 m1 n40 s2", 0, "", 4, 48, 0},
    {"@ Q m n s v", 0, "", 4, 48, 0},  // their number may be left out
    {"q8", 1, "", 4, 48, 0},
    {"C", 1, "", 4, 48, 0},
    {"c4..", 1, "24 48", 4, 48, 0},  // one dot at most
    {"d#4", 1, "26 30", 4, 48, 0},
    {"c.4", 1, "24 48", 4, 48, 0},   // the dot ends the length
    {"c++", 1, "25 30", 4, 48, 0},   // one sign at most, event already out
    {"c0", 0, "24 30", 4, 48, 0},
    {"c15", 0, "24 0C", 4, 48, 0},
    {"c3.", 0, "24 60", 4, 48, 0},
    {"c2.", 0, "24 90", 4, 48, 0},
    {"c48", 0, "24 04", 4, 48, 0},
    {"c64.", 0, "24 04", 4, 48, 0},
    {"c6", 0, "24 20", 4, 48, 0},
    {"c1", 0, "24 C0", 4, 48, 0},
    {"r", 0, "FF 30", 4, 48, 0},
    {"r0", 0, "FF 30", 4, 48, 0},
    {"r.", 0, "FF 48", 4, 48, 0},
    {"r1", 0, "FF C0", 4, 48, 0},
    {"r6", 64, "", 4, 48, 0},
    {"c3", 64, "", 4, 48, 0},
    {"c64", 64, "", 4, 48, 0},
    {"c20", 64, "", 4, 48, 0},
    {"l16 c r. c.", 64, "24 0C", 4, 12, 0},
    {"l3", 0, "", 4, 64, 0},     // "l" checks the range only
    {"l3 c", 64, "", 4, 64, 0},  // the note refuses it
    {"l192", 0, "", 4, 1, 0},
    {"l0", 0, "", 4, 48, 0},     // 0 keeps the default
    {"c256", 2, "", 4, 48, 0},
    {"l193", 2, "", 4, 48, 0},
    {"c1.", 2, "", 4, 48, 0},
    {"l1.", 2, "", 4, 48, 0},
    {"o9", 3, "", 4, 48, 0},
    {"o0", 3, "", 4, 48, 0},
    {"o", 3, "", 4, 48, 0},
    {"o8", 0, "", 8, 48, 0},
    {"o005", 0, "", 5, 48, 0},  // leading zeros
    {">>>>>", 0, "", 8, 48, 0},
    {"o1<", 0, "", 1, 48, 0},
    {"o8b+", 3, "", 8, 48, 0},
    {"o8b", 65, "", 8, 48, 0},   // 95 is a note, but not the phone's
    {"o8b+256", 3, "", 8, 48, 0},  // pitch before length
    {"< c", 65, "", 3, 48, 0},
    {"< c256", 65, "", 3, 48, 0},
    {"o6b", 0, "47 30", 6, 48, 0},
    {"o6b+", 65, "", 6, 48, 0},
    {"o4c-", 65, "", 4, 48, 0},
    {"o5c>c>c", 65, "30 30 3C 30", 7, 48, 0},
    {"t150 t", 0, "", 4, 48, 0},   // no digit sets 0
    {"t255", 0, "", 4, 48, 255},
    {"t256", 0, "", 4, 48, -1},
    {"o5 l8 t94 x c", 1, "", 5, 24, 94},  // state set before the error stays
    {"", 0, "", 4, 48, 0},
    {" \t\x01\x1F", 0, "", 4, 48, 0},
    {"\tc", 0, "24 30", 4, 48, 0},   // the separator as Compile hands it on
    {"4", 1, "", 4, 48, 0},
    {"+", 1, "", 4, 48, 0},
    {"\x7F", 1, "", 4, 48, 0},
    {"\x82\xA0", 1, "", 4, 48, 0},            // あ: stops at the lead byte
    {"c \x81\x40 c", 1, "24 30", 4, 48, 0},  // a full-width space is no blank
};

TEST(ParseLine, FromTrackStart) {
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(c.mml);
    TMMLConv conv;
    SetTrackStart(conv);
    std::string events;
    EXPECT_EQ(c.code, conv.ParseLine(c.mml, events));
    EXPECT_EQ(Hex(c.events), events);
    EXPECT_EQ(c.octave, conv.FOctave);
    EXPECT_EQ(c.defaultLength, conv.FDefaultLength);
    EXPECT_EQ(c.tempo, conv.FTempo);
  }
}

struct DigitRunCase {
  const char* before;
  char digit;  // repeated a thousand times
  const char* after;
  int code;
  const char* events;
  int octave;
  int tempo;
};

// A run of any length reads as one number: -1 when 256 or more.
const DigitRunCase kDigitRunCases[] = {
    {"o", '9', "", 3, "", 4, 0},
    {"l", '9', "", 2, "", 4, 0},
    {"t", '9', " c", 0, "24 30", 4, -1},
    {"c", '9', "", 2, "", 4, 0},
    {"r", '9', "", 2, "", 4, 0},
    {"@", '9', "c", 0, "24 30", 4, 0},  // the whole run is read and dropped
    {"o", '0', "5", 0, "", 5, 0},        // zeros add nothing, however many
    {"c", '0', "", 0, "24 30", 4, 0},    // only zeros: the default length
};

TEST(ParseLine, ReadsARunOfAThousandDigitsAsOneNumber) {
  for (const DigitRunCase& c : kDigitRunCases) {
    std::string mml = c.before + std::string(1000, c.digit) + c.after;
    SCOPED_TRACE(std::string(c.before) + "<" + c.digit + " x 1000>" + c.after);
    TMMLConv conv;
    SetTrackStart(conv);
    std::string events;
    EXPECT_EQ(c.code, conv.ParseLine(mml, events));
    EXPECT_EQ(Hex(c.events), events);
    EXPECT_EQ(c.octave, conv.FOctave);
    EXPECT_EQ(48, conv.FDefaultLength);
    EXPECT_EQ(c.tempo, conv.FTempo);
  }
}

// The two pitch rules in any order of bounds: 0..95 first, then the
// phone's FMinNote..FMaxNote, even when those leave no note or reach past 95.
TEST(ParseLine, JudgesThePitchByBothRulesWhateverTheBounds) {
  struct PitchCase {
    uint8_t minNote;
    uint8_t maxNote;
    const char* mml;
    int code;
  };
  const PitchCase cases[] = {
      {50, 40, "o5 c", kPitchNotSupported},  // no note between the bounds
      {50, 40, "o8 b+", kPitchOutOfRange},
      {0, 200, "o8 b", kSuccess},            // 95, the last note
      {0, 200, "o8 b+", kPitchOutOfRange},  // 96 is no note at all
      {48, 48, "o5 c", kSuccess},
      {48, 48, "o5 c+", kPitchNotSupported},
      {48, 48, "o5 c-", kPitchNotSupported},
  };
  for (const PitchCase& c : cases) {
    SCOPED_TRACE(std::string(c.mml) + " in " + std::to_string(c.minNote) + ".." +
                 std::to_string(c.maxNote));
    TMMLConv conv;
    SetTrackStart(conv);
    conv.FMinNote = c.minNote;
    conv.FMaxNote = c.maxNote;
    std::string events;
    EXPECT_EQ(c.code, conv.ParseLine(c.mml, events));
  }
}

struct DefaultsCase {
  const char* mml;
  int code;
  const char* events;
};

// Pitch range 0..94 and masks of 0x80.
const DefaultsCase kDefaultsCases[] = {
    {"o8b", 65, ""},  // 95 is above 94
    {"o8a+", 0, "5E 30"},
    {"o1c-", 3, ""},
    {"o1c", 0, "00 30"},
    {"c64", 0, "24 03"},
    {"c5", 64, ""},  // 38 ticks belong to no class
    {"r6", 0, "FF 20"},
    {"c3.", 0, "24 60"},
};

TEST(ParseLine, UnderConstructorDefaults) {
  for (const DefaultsCase& c : kDefaultsCases) {
    SCOPED_TRACE(c.mml);
    TMMLConv conv;
    conv.FOctave = 4;  // the constructor leaves 0 in both
    conv.FDefaultLength = 48;
    std::string events;
    EXPECT_EQ(c.code, conv.ParseLine(c.mml, events));
    EXPECT_EQ(Hex(c.events), events);
  }
}

struct TransposeCase {
  int transpose;
  const char* mml;
  int code;
  const char* events;
};

// The range checks apply to the transposed note.
const TransposeCase kTransposeCases[] = {
    {12, "c", 0, "30 30"},
    {-12, "o5c", 0, "24 30"},
    {1, "o6b", 65, ""},
    {-1, "c", 65, ""},
    {-1, "o1c", 3, ""},  // below 0 is code 3, not 65
    {1, "o8b", 3, ""},
    {-3, "o5d+&", 0, "B0 30"},
};

TEST(ParseLine, AddsTheTransposition) {
  for (const TransposeCase& c : kTransposeCases) {
    SCOPED_TRACE(testing::Message() << c.transpose << " " << c.mml);
    TMMLConv conv;
    SetTrackStart(conv);
    conv.FTranspose = static_cast<int8_t>(c.transpose);
    std::string events;
    EXPECT_EQ(c.code, conv.ParseLine(c.mml, events));
    EXPECT_EQ(Hex(c.events), events);
  }
}

TEST(ParseLine, AppendsToTheEventBuffer) {
  TMMLConv conv;
  SetTrackStart(conv);
  std::string events = Hex("30 30");
  EXPECT_EQ(0, conv.ParseLine("d", events));
  EXPECT_EQ(Hex("30 30 26 30"), events);
}

// -------------------------------------------------------------- CompileLine

struct TrackCase {
  const char* mml;
  int code;
  const char* track;
  int outOctave;  // afterwards
};

// From a track's start: block octave 5, MML octave 4, length 48.
const TrackCase kTrackCases[] = {
    {"c1", 0, "21 23 37 22 37", 4},
    {"c4.", 0, "21 23 36 22 35", 4},
    {"c8.", 0, "21 23 35 22 34", 4},
    {"o5 c", 0, "36", 5},
    {"o5 c1 c2 c4 c8 c16", 0, "37 22 37 37 36 35 34", 5},
    {"o5 cc+dd+eff+gg+aa+b", 0, "36 3A 3E 42 46 4A 4E 52 56 5A 5E 62", 5},
    {"o6 c c", 0, "21 22 36 36", 6},
    {"o6 c o4 c", 0, "21 22 36 21 23 21 23 36", 4},
    {"o4 c o6 c", 0, "21 23 36 21 22 21 22 36", 6},
    {"o6 c o5 c", 0, "21 22 36 21 24 36", 5},
    {"o4 c o5 c", 0, "21 23 36 21 24 36", 5},
    {"o6 c r o4 c", 0, "21 22 36 25 21 23 21 23 36", 4},
    {"o6 r", 0, "25", 5},  // a rest moves no octave
    {"c&c", 0, "21 23 36 22 36", 4},
    {"c&>c", 0, "21 23 36 22 21 24 36", 5},
    {"c2.&c4", 0, "21 23 37 22 36 22 36", 4},
    {"c&", 0, "21 23 36 22", 4},         // tied at the end of the line
    {"c8&r", 0, "21 23 35 22 25", 4},    // tied on to a rest
    {"r1", 0, "26 26", 5},
    {"r2.", 0, "26 25", 5},
    {"r2 r4 r8 r16", 0, "26 25 24 23", 5},
    {"c6", 128, "21 23", 4},  // octave commands already out
    {"c12", 128, "21 23", 4},
    {"c24", 128, "21 23", 4},
    {"c48", 128, "21 23", 4},
    {"o6 c o4 c6 d", 128, "21 22 36 21 23 21 23", 4},  // earlier codes stay
    {"t150 l8 o5", 0, "", 5},
    {"\t;c", 0, "", 5},
    {"\tc d x", 1, "", 5},      // parser failure: nothing of the line
    {"o6 c d o9", 3, "", 5},
    {"o3 c", 65, "", 5},
    {"r6", 64, "", 5},
};

TEST(CompileLine, FromTrackStart) {
  for (const TrackCase& c : kTrackCases) {
    SCOPED_TRACE(c.mml);
    TMMLConv conv;
    SetTrackStart(conv);
    std::string track;
    EXPECT_EQ(c.code, conv.CompileLine(c.mml, track));
    EXPECT_EQ(Hex(c.track), track);
    EXPECT_EQ(c.outOctave, conv.FOutOctave);
  }
}

struct TwoLineCase {
  const char* first;
  const char* second;
  const char* track;
};

// Octave, length, block octave and an open tie run on into the next line.
const TwoLineCase kTwoLineCases[] = {
    {"o4 c", "o4 d", "21 23 36 3E"},
    {"l8 o6 c", "d", "21 22 35 3D"},
    {"c&", "c", "21 23 36 22 36"},
};

TEST(CompileLine, CarriesStateToTheNextLineOfTheTrack) {
  for (const TwoLineCase& c : kTwoLineCases) {
    SCOPED_TRACE(std::string(c.first) + " / " + c.second);
    TMMLConv conv;
    SetTrackStart(conv);
    std::string track;
    EXPECT_EQ(0, conv.CompileLine(c.first, track));
    EXPECT_EQ(0, conv.CompileLine(c.second, track));
    EXPECT_EQ(Hex(c.track), track);
  }
}

TEST(CompileLine, AppendsToTheTrackBuffer) {
  TMMLConv conv;
  SetTrackStart(conv);
  std::string track = "xy";
  EXPECT_EQ(0, conv.CompileLine("o5 c", track));
  EXPECT_EQ("xy" + Hex("36"), track);
}

// ------------------------------------------------------------ EncodeEvents

struct EventCase {
  const char* label;
  const char* events;
  int code;
  const char* track;
  int outOctave;
};

// Events the parser would never hand over under the phone profile.
const EventCase kEventCases[] = {
    {"note 64 in octave 5", "30 40", 130, "36 22 34 22", 5},
    {"rest 64", "FF 40", 129, "25 23", 5},
    {"note 60", "30 3C", 0, "36 22 34", 5},
    {"tied note 60", "B0 3C", 0, "36 22 34 22", 5},
    {"rest 60", "FF 3C", 0, "25 23", 5},
    {"note 0 in octave 4", "24 00", 0, "21 23", 4},
    {"tied note 0 in octave 4", "A4 00", 0, "21 23", 4},
    {"rest 0", "FF 00", 0, "", 5},
    {"note 32", "30 20", 128, "", 5},
    {"note 16", "30 10", 128, "", 5},
    {"note 8", "30 08", 128, "", 5},
    {"note 4", "30 04", 128, "", 5},
    {"tied note 32 in octave 4", "A4 20", 128, "21 23", 4},
    {"rest 32", "FF 20", 129, "24", 5},
    {"rest 16", "FF 10", 129, "23", 5},
    {"rest 8", "FF 08", 129, "", 5},
    {"rest 4", "FF 04", 129, "", 5},
    {"note 1", "30 01", 130, "", 5},
    {"note 11", "30 0B", 130, "", 5},
    {"note 13", "30 0D", 130, "34 22", 5},
    {"rest 1", "FF 01", 129, "", 5},
    {"rest 11", "FF 0B", 129, "", 5},
    {"note 192: length byte read unsigned", "30 C0", 0, "37 22 37", 5},
    {"rest 192", "FF C0", 0, "26 26", 5},
    {"note 240", "30 F0", 0, "37 22 37 22 36", 5},
    {"note 255", "30 FF", 130, "37 22 37 22 36 22 34 22", 5},
    {"rest 255", "FF FF", 129, "26 26 25 23", 5},
    {"tied note 95: up to octave 8", "DF 30", 0, "21 22 21 22 21 22 62 22", 8},
    {"note 0: down to octave 1", "00 30", 0, "21 23 21 23 21 23 21 23 36", 1},
    {"octave 8 back to 5 in one command", "5F 30 30 30", 0,
     "21 22 21 22 21 22 62 21 24 36", 5},
    {"rest between octaves", "24 30 FF 30 30 30", 0, "21 23 36 25 21 24 36", 5},
    {"stops at the failing event", "24 30 24 20 30 30", 128, "21 23 36", 4},
    {"no events", "", 0, "", 5},
};

TEST(EncodeEvents, FromBlockOctaveFive) {
  for (const EventCase& c : kEventCases) {
    SCOPED_TRACE(c.label);
    TMMLConv conv;
    SetTrackStart(conv);
    std::string track;
    EXPECT_EQ(c.code, conv.EncodeEvents(Hex(c.events), track));
    EXPECT_EQ(Hex(c.track), track);
    EXPECT_EQ(c.outOctave, conv.FOutOctave);
  }
}

// ----------------------------------------------------------------- Compile

struct CompileCase {
  const char* label;
  std::vector<std::string> lines;
  bool ok;
  std::string title;
  const char* output;
  std::string error;  // the one message of a failure
};

const CompileCase kCompileCases[] = {
    {"empty source list", {}, false, "", "", kNoMmlText},
    {"neither title nor track line",
     {"; comment", "", "   ", "hello", "A t150 c", "A\t", "a\tt150 c"},
     true, "", "", ""},
    {"title alone", {"#TITLE \"Sample\""}, true, "Sample", "53 61 6D 70 6C 65",
     ""},
    {"lower-case title", {"#title \"Sample\""}, true, "Sample",
     "53 61 6D 70 6C 65", ""},
    {"no blank before the quote", {"#TITLE\"Sample\""}, true, "Sample",
     "53 61 6D 70 6C 65", ""},
    {"word runs on", {"#TitleS of it: \"Sample\" (draft)"}, true, "Sample",
     "53 61 6D 70 6C 65", ""},
    // Not a title line, and not a track line of E, I, L and T either.
    {"title line after a tab", {"\t#TITLE\t\"Sample\""}, true, "", "", ""},
    {"leading blank", {" #TITLE \"Sample\""}, true, "", "", ""},
    {"comment with a separator", {";A\tt150 c"}, true, "", "", ""},
    {"missing closing quote", {"#TITLE \"Sam", "#TITLE \"Sample\""}, true,
     "Sample", "53 61 6D 70 6C 65", ""},
    {"first of two titles", {"#TITLE \"One\"", "#TITLE \"Two\""}, true, "One",
     "4F 6E 65", ""},
    {"empty quotes end the search", {"#TITLE \"\"", "#TITLE \"Two\""}, true,
     "", "", ""},
    {"line too short for TITLE", {"#TITL\"A\"", "#TITLE \"x\""}, true, "x",
     "78", ""},
    {"title kept as Shift_JIS, written as JIS",
     {"#TITLE \"\x83\x65\x83\x58\x83\x67\x8B\xC8\""},  // テスト曲
     true, "\x83\x65\x83\x58\x83\x67\x8B\xC8",
     "1B 24 42 25 46 25 39 25 48 36 4A 1B 28 42", ""},
    {"tempo 125 has no code", {"A\tt125 c"}, true, "",
     "1B 24 44 21 23 36 0F", ""},
    {"tempo 94", {"A\tt94 o5 c"}, true, "", "1B 24 44 21 2B 36 0F", ""},
    {"tempo 107", {"A\tt107 o5 c"}, true, "", "1B 24 44 21 2A 36 0F", ""},
    {"no t command", {"A\tc"}, false, "", "", kTempoNotAllowedText},
    {"tempo outside the four", {"#TITLE \"T\"", "A\tt120 c"}, false, "T", "54",
     kTempoNotAllowedText},
    {"B inherits A's tempo", {"A\tt150 c", "B\tc"}, true, "",
     "1B 24 44 21 28 21 23 36 0F 1B 24 44 21 28 21 23 36 0F", ""},
    {"B with another tempo", {"A\tt150 c", "B\tt94 c"}, false, "",
     "1B 24 44 21 28 21 23 36 0F", kTempoDiffersText},
    {"a track of only t sets the tempo", {"A\tt150", "B\to5 c"}, true, "",
     "1B 24 44 21 28 36 0F", ""},
    {"an empty track is exempt", {"A\tt100", "B\tt150 o5 c"}, true, "",
     "1B 24 44 21 28 36 0F", ""},
    {"tempo of an empty track runs on", {"A\tt150 o5 c", "B\tt94", "C\to5 c"},
     false, "", "1B 24 44 21 28 36 0F", kTempoDiffersText},
    {"tempo checked after the track's last line", {"A\tt94 o5 c", "A\tt150"},
     true, "", "1B 24 44 21 28 36 0F", ""},
    {"line index 0", {"A\tt150 x"}, false, "", "",
     LineError(0, kUnknownCommandText)},
    {"line index counts every line",
     {"#TITLE \"T\"", "", "; c", "", "", "", "", "", "", "", "A\tt150 c4 x"},
     false, "T", "54", LineError(10, kUnknownCommandText)},
    {"blocks in selector order", {"C\tt150 e", "A\tt150 c"}, true, "",
     "1B 24 44 21 28 21 23 36 0F 1B 24 44 21 28 21 23 46 0F", ""},
    {"one line in two blocks", {"AB\tt150 c"}, true, "",
     "1B 24 44 21 28 21 23 36 0F 1B 24 44 21 28 21 23 36 0F", ""},
    {"a blank inside the head", {"A B\tt150 o5 c"}, true, "",
     "1B 24 44 21 28 36 0F 1B 24 44 21 28 36 0F", ""},
    {"[ after Z", {"[\tt150 o5 c", "Z\tt150 o5 d"}, true, "",
     "1B 24 44 21 28 3E 0F 1B 24 44 21 28 36 0F", ""},
    {"another control byte as separator", {"A\x01t150 o5 c"}, true, "",
     "1B 24 44 21 28 36 0F", ""},
    {"trail byte 0x41 of a selects A", {"\x83\x41\tt150 o5 c"}, true, "",
     "1B 24 44 21 28 36 0F", ""},
    {"trail byte 0x60 of a full-width A selects nothing", {"\x82\x60\tt150 c"},
     true, "", "", ""},
    {"every track starts afresh", {"A\tt150 o6 l8 c", "B\tc", "C\to5 c"}, true,
     "",
     "1B 24 44 21 28 21 22 35 0F 1B 24 44 21 28 21 23 36 0F "
     "1B 24 44 21 28 36 0F",
     ""},
    {"tempo error of A beats a syntax error of B", {"A\tc", "B\tt150 x"},
     false, "", "", kTempoNotAllowedText},
    {"line error of A hides its tempo error", {"A\tc", "A\tx"}, false, "", "",
     LineError(1, kUnknownCommandText)},
    // Tracks go in their order, wherever their lines stand in the file.
    {"an error of A later in the file beats B's", {"B\tx", "A\tt150 c", "A\tx"},
     false, "", "", LineError(2, kUnknownCommandText)},
    {"B inherits the tempo of A's later line", {"B\to5 c", "A\tt150 o5 c"}, true, "",
     "1B 24 44 21 28 36 0F 1B 24 44 21 28 36 0F", ""},
    {"no byte of the failing track",
     {"#TITLE \"T\"", "A\tt150 o5 c", "B\to5 d", "B\tx"}, false, "T",
     "54 1B 24 44 21 28 36 0F", LineError(3, kUnknownCommandText)},
    {"encoder code", {"A\tt150 c6"}, false, "", "",
     LineError(0, kTripletNotSupportedText)},
    // Codes that only the installed profile gives.
    {"profile: rest triplet", {"A\tt150 r6"}, false, "", "",
     LineError(0, kLengthNotSupportedText)},
    {"profile: octave 3", {"A\tt150 o3 c"}, false, "", "",
     LineError(0, kPitchNotSupportedText)},
    {"invalid length", {"A\tt150 c256"}, false, "", "",
     LineError(0, kInvalidLengthText)},
    {"pitch out of range", {"A\tt150 o9"}, false, "", "",
     LineError(0, kPitchOutOfRangeText)},
};

TEST(Compile, EdgeCases) {
  for (const CompileCase& c : kCompileCases) {
    SCOPED_TRACE(c.label);
    TMMLConv conv;
    const TSourceList source(c.lines);
    conv.FSource = &source;
    std::string output;
    std::string title;
    EXPECT_EQ(c.ok, conv.Compile(output, title));
    EXPECT_EQ(c.title, title);
    EXPECT_EQ(Hex(c.output), output);
    std::vector<std::string> errors;
    if (!c.ok) errors.push_back(c.error);
    EXPECT_EQ(errors, conv.GetErrors());
  }
}

TEST(Compile, WritesTheSampleFileByteForByte) {
  const TSourceList lines = {
      "#TITLE \"Sample\"",
      "A\tt150 l4 o4 c d8 e8 o5 c2. r4 o6 c o4 g1",
      "B\to5 r2 e2",
  };
  TMMLConv conv;
  conv.FSource = &lines;
  std::string output;
  std::string title;
  ASSERT_TRUE(conv.Compile(output, title));
  EXPECT_EQ("Sample", title);
  EXPECT_EQ(Hex("53 61 6D 70 6C 65 "
                "1B 24 44 21 28 21 23 36 3D 45 21 24 37 22 36 25 21 22 36 "
                "21 23 21 23 53 22 53 0F "
                "1B 24 44 21 28 26 47 0F"),
            output);
  EXPECT_EQ(41u, output.size());
}

TEST(Compile, LeavesTheTranspositionAsTheCallerSetIt) {
  const TSourceList lines = {"A\tt150 c"};
  TMMLConv conv;
  conv.FSource = &lines;
  conv.FTranspose = 12;  // c of octave 4 sounds as c of octave 5
  std::string output;
  std::string title;
  EXPECT_TRUE(conv.Compile(output, title));
  EXPECT_EQ(Hex("1B 24 44 21 28 36 0F"), output);
}

// A large piece compiles on several threads; memory that runs out in any
// reaches the caller, also when the caller's own work goes well. The threads
// take the tracks as they come, and there are enough that each thread gets
// some; octave steps make each track's codes outgrow the room its body was
// given.
TEST(Compile, OutOfMemoryInAnyThreadIsThrown) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: one thread";
  std::string piece = "A\tt150\n";
  for (const char track : std::string("ABCDEFGH")) {
    piece += std::string(1, track) + "\to5 ";
    for (int i = 0; i < 75000; ++i) piece += "c>c<";
    piece += '\n';
  }
  const TSourceList source = TSourceList::FromBytes(piece);
  using TThreads = TFailLargeAllocations::TThreads;
  for (const TThreads threads : {TThreads::kAll, TThreads::kOthers}) {
    SCOPED_TRACE(static_cast<int>(threads));
    TMMLConv conv;
    conv.FSource = &source;
    std::vector<std::string> pieces;
    std::string title;
    TFailLargeAllocations outOfMemory(source.TextSize() / 10, threads);
    EXPECT_THROW(conv.CompilePieces(pieces, title), std::bad_alloc);
  }
}

// The error list is never cleared and the output only appended to.
TEST(Compile, SecondRunOnTheSameConverterAppends) {
  const TSourceList empty;
  TMMLConv failing;
  failing.FSource = &empty;
  std::string output = "xy";
  std::string title = "old";
  EXPECT_FALSE(failing.Compile(output, title));
  EXPECT_FALSE(failing.Compile(output, title));
  EXPECT_EQ((std::vector<std::string>{kNoMmlText, kNoMmlText}),
            failing.GetErrors());
  EXPECT_EQ("xy", output);
  EXPECT_EQ("", title);

  const TSourceList lines = {"#TITLE \"T\"", "A\tt150 o5 c"};
  TMMLConv conv;
  conv.FSource = &lines;
  output = "xy";
  EXPECT_TRUE(conv.Compile(output, title));
  EXPECT_TRUE(conv.Compile(output, title));
  EXPECT_EQ("xy" + Hex("54 1B 24 44 21 28 36 0F 54 1B 24 44 21 28 36 0F"),
            output);
  EXPECT_EQ("T", title);
  EXPECT_TRUE(conv.GetErrors().empty());

  const TSourceList noTempo = {"A\tc"};
  TMMLConv twice;
  twice.FSource = &noTempo;
  output.clear();
  EXPECT_FALSE(twice.Compile(output, title));
  EXPECT_FALSE(twice.Compile(output, title));
  EXPECT_EQ((std::vector<std::string>{kTempoNotAllowedText,
                                      kTempoNotAllowedText}),
            twice.GetErrors());
}

}  // namespace
