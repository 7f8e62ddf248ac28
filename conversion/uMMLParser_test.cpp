#include "uMMLCnv.h"
#include "uBytes.h"
#include "uPhoneProfile.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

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

// The parser judges lengths from a table made of the masks: every length
// MML can write, for notes and rests, passes or fails as the masks say.
TEST(IsSupportedLength, TheParserJudgesEveryLengthAsTheMasksDo) {
  TMMLConv conv;
  conv.FNoteLengths = 0x15;
  conv.FNoteDotted = 0x0A;
  conv.FNoteTriplets = 0x33;
  conv.FRestLengths = 0x6A;
  conv.FRestDotted = 0x14;
  conv.FRestTriplets = 0x4C;
  for (int n = 1; n < 256; ++n) {
    for (const bool dot : {false, true}) {
      for (const bool rest : {false, true}) {
        const int ticks = 192 / n + (dot ? 192 / n / 2 : 0);
        if (ticks < 1 || ticks > 192) continue;
        const std::string mml = std::string(rest ? "r" : "c") + std::to_string(n) + (dot ? "." : "");
        SCOPED_TRACE(mml);
        conv.FOctave = 4;
        conv.FDefaultLength = 48;
        std::string events;
        EXPECT_EQ(conv.IsSupportedLength(ticks, rest) ? kSuccess : kLengthNotSupported, conv.ParseLine(mml, events));
      }
    }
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

// A converter whose masks change between lines judges each line by the
// masks it has then, for notes and for rests alike.
TEST(ParseLine, JudgesLengthsByTheMasksAsTheyAreNow) {
  TMMLConv conv;
  SetTrackStart(conv);
  std::string events;
  EXPECT_EQ(kSuccess, conv.ParseLine("c4. r4.", events));
  conv.FNoteDotted = 0;
  EXPECT_EQ(kLengthNotSupported, conv.ParseLine("c4.", events));
  EXPECT_EQ(kSuccess, conv.ParseLine("r4.", events));
  conv.FRestDotted = 0;
  EXPECT_EQ(kLengthNotSupported, conv.ParseLine("r4.", events));
  conv.FNoteDotted = 0x80;
  EXPECT_EQ(kSuccess, conv.ParseLine("c4.", events));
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

// Each event keeps the place of the note or rest that made it; a failure,
// the place of the command that failed; a "t", its place, the last one.
TEST(ParseLine, TellsWhereEachCommandStands) {
  TMMLConv conv;
  SetTrackStart(conv);
  std::string events;
  TLinePlaces places;
  places.withEvents = true;
  EXPECT_EQ(kLengthNotSupported, conv.ParseLine("\tt94 c4.& r8 t150 d9 e", events, &places));
  ASSERT_EQ(2u, places.events.size());
  EXPECT_EQ(5u, places.events[0].offset);
  EXPECT_EQ(4u, places.events[0].length);
  EXPECT_EQ(10u, places.events[1].offset);
  EXPECT_EQ(2u, places.events[1].length);
  EXPECT_EQ(18u, places.failed.offset);
  EXPECT_EQ(2u, places.failed.length);
  EXPECT_TRUE(places.hasTempo);
  EXPECT_EQ(13u, places.tempo.offset);
  EXPECT_EQ(4u, places.tempo.length);
}

}  // namespace
