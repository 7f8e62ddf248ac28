/*
 * Checks byte for byte what TMMLConv writes for a track, along with the error code and the block
 * octave left in FOutOctave. CompileLine is tested from MML text, so a line passes through the
 * parser and then the encoder. EncodeEvents is handed raw events directly, to reach lengths and
 * octaves the parser would refuse. Expected bytes are kept as hex text and turned into strings by
 * Hex. The converter carries octave, length and open tie from call to call, so tests that start at
 * a track's beginning call SetTrackStart first.
 */
#include "uMMLCnv.h"
#include "uBytes.h"
#include "uPhoneProfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// -------------------------------------------------------------- CompileLine

struct TrackCase {
  const char* mml;
  int code;
  // Hex text of the bytes expected in the buffer, including what was written before an encoder
  // error. For "c1", 21 23 steps the block octave from 5 to 4, 37 is a half note of 96 ticks, and
  // 22 ties it to a second 37, making 192.
  const char* track;
  // The block octave follows the octave commands written, not the "o" read: "o6 r" leaves 5. A
  // parser failure also leaves 5, but "c6" leaves 4, because its step down went out before the
  // length was refused.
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
    // The EXPECT checks let the loop go on after a mismatch, so the trace tells which row failed.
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
  // The output of both lines together. In the first row the second "o4" adds no 21 23, since the
  // block is already in octave 4.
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
  // Bytes already in the buffer must survive. "o5 c" adds just 36, as the block octave is 5 from
  // the start.
  std::string track = "xy";
  EXPECT_EQ(0, conv.CompileLine("o5 c", track));
  EXPECT_EQ("xy" + Hex("36"), track);
}

// ------------------------------------------------------------ EncodeEvents

struct EventCase {
  const char* label;
  // Byte pairs: a note number, then its length in ticks. 30 is 48, and 48 / 12 + 1 gives octave 5;
  // the high bit marks a tie, so B0 is the same note tied, while FF is a rest.
  const char* events;
  int code;
  // Lengths are split longest first: note 255 gives 96 + 96 + 48 + 12, each followed by a tie, and
  // the 3 ticks left over end in code 130.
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

// An encoder error is the failing event's, found after the whole line was
// parsed; what the line before left is forgotten.
TEST(CompileLine, PointsAnEncoderErrorAtItsNote) {
  TMMLConv conv;
  SetTrackStart(conv);
  std::string track;
  TLinePlaces places;
  EXPECT_EQ(kSuccess, conv.CompileLine("\tt150 c d", track, &places));
  EXPECT_EQ(kTripletNotSupported, conv.CompileLine("\tc r e12 f", track, &places));
  // The tab is at offset 0, so "e12" starts at 5. It is the third event, and the place must be
  // found from that count.
  EXPECT_EQ(5u, places.failed.offset);
  EXPECT_EQ(3u, places.failed.length);
  // Commands that make no event do not count, nor what stands after ";".
  EXPECT_EQ(kTripletNotSupported, conv.CompileLine("\to4 c l8 >r8 c8 c6 ;c d", track, &places));
  // The same places object has served all three calls, and the first line held "t150"; a tempo
  // kept from it would show here.
  EXPECT_FALSE(places.hasTempo);
  EXPECT_EQ(16u, places.failed.offset);
  EXPECT_EQ(2u, places.failed.length);
}

// The first event may start from any octave the caller left.
TEST(EncodeEvents, StepsFromAnyOctaveTheCallerLeft) {
  TMMLConv conv;
  conv.FOutOctave = 1000;
  std::string track;
  EXPECT_EQ(kSuccess, conv.EncodeEvents(Hex("24 30 24 30"), track));
  std::string want;
  // "!#" is 21 23, one step down, so 996 steps are expected. Passing octave 5 on the way brings no
  // 21 24, which appears only when 5 is the target.
  for (int octave = 1000; octave > 4; --octave) want += "!#";
  EXPECT_EQ(want + Hex("36 36"), track);
  EXPECT_EQ(4, conv.FOutOctave);
}

}  // namespace
