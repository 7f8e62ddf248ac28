/*
 * Checks the import preview from its tempo arithmetic up to the sound it yields. MidiSeconds and
 * HeardVoices depend on nothing but their arguments, so each gets a table of cases whose labels
 * name a failing row. PreviewMelody is run at the end of a whole chain instead: fixture bytes are
 * read as MIDI, imported as MML, compiled and read back, and Sounding then counts the result track
 * by track. A muted track keeps its place, so the counts of two previews compare index by index.
 */
#include "uImportPreview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uMidiFixture.h"
#include "uMidiImportText.h"
#include "uRender.h"

namespace {

// A tempo map and the length it must give. The later of endTick and lastNoteEnd decides where the
// file ends.
struct SecondsCase {
  const char* what;
  int64_t endTick;
  int64_t lastNoteEnd;  // 0: no note
  std::vector<TMidiTempo> tempos;
  double seconds;
};

// Division 96: a quarter note is 96 ticks.
const SecondsCase kSecondsCases[] = {
    {"no tempo: 120 a minute", 384, 0, {}, 2.0},
    {"a tempo at the start", 384, 0, {{0, 1000000}}, 4.0},
    {"a tempo from the second quarter", 384, 0, {{96, 250000}}, 0.5 + 0.75},
    {"tempos in turn", 288, 0, {{0, 1000000}, {96, 500000}, {192, 250000}}, 1.0 + 0.5 + 0.25},
    {"a tempo at the end changes nothing", 192, 0, {{192, 2000000}}, 1.0},
    {"a note sounding past the end of track", 96, 192, {}, 1.0},
    {"nothing in it", 0, 0, {{0, 1000000}}, 0.0},
};

// Ticks are weighted by the tempo in force and divided once at the end. For the tempo from the
// second quarter, 96 * 500000 + 288 * 250000 = 120000000, and / 96 / 1e6 gives 1.25 seconds.
TEST(MidiSeconds, FollowsTheTempoMapToTheLastEnd) {
  for (const SecondsCase& c : kSecondsCases) {
    SCOPED_TRACE(c.what);
    TMidiFile file;
    file.division = 96;
    file.endTick = c.endTick;
    file.tempos = c.tempos;
    if (c.lastNoteEnd > 0) file.notes.push_back({0, c.lastNoteEnd, 0, 0, 60});
    EXPECT_DOUBLE_EQ(c.seconds, MidiSeconds(file));
  }
}

struct HeardCase {
  const char* what;
  std::vector<int> muted;
  std::vector<int> soloed;
  std::vector<int> heard;
};

const HeardCase kHeardCases[] = {
    {"every voice", {}, {}, {4, 2, 7}},
    {"one muted", {2}, {}, {4, 7}},
    {"one soloed", {}, {7}, {7}},
    {"two soloed, in the order kept", {}, {7, 4}, {4, 7}},
    {"muted wins over soloed", {7}, {7, 2}, {2}},
    {"a solo of a voice not kept soloes nothing", {}, {9}, {4, 2, 7}},
    {"all muted", {4, 2, 7}, {}, {}},
};

// The kept voices are out of numeric order, so a sorted result would fail. With 7 muted and {7, 2}
// soloed, 4 goes as not soloed and 7 as muted, which leaves {2}.
TEST(HeardVoices, SoloedOnlyWhenAnyElseAllLessTheMuted) {
  for (const HeardCase& c : kHeardCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.heard, HeardVoices({4, 2, 7}, c.muted, c.soloed));
  }
}

// The track each kept voice was written as, and its notes heard.
struct Tracks {
  std::vector<int> notes;  // per track: notes that sound
  std::vector<int> ticks;  // per track: its length
};

// Counts events rather than joined notes: tied is not looked at, and rests add to ticks but not to
// notes.
Tracks Sounding(const TMelody& melody) {
  Tracks t;
  for (const TVoice& v : melody.voices) {
    int notes = 0;
    int ticks = 0;
    for (const TMelodyEvent& e : v.events) {
      notes += e.rest ? 0 : 1;
      ticks += e.ticks;
    }
    t.notes.push_back(notes);
    t.ticks.push_back(ticks);
  }
  return t;
}

TEST(PreviewMelody, MutesTheTracksOfVoicesNotHeardKeepingTheirLength) {
  TMidiFile file;
  TMidiReadError readError;
  ASSERT_TRUE(ReadMidi(TwoVoiceMidi(), file, readError));
  TImportOptions options;
  options.name = "two.mid";
  const TImport imported = ImportMidiMml(file, options);
  ASSERT_TRUE(imported.ok);
  // Asserted before the voices are indexed below, since a shorter list would be read past its end.
  ASSERT_EQ(2u, imported.summary.voices.size());
  // Voice 1, five notes, as track A; voice 2, three notes, as track B.
  ASSERT_EQ(1, imported.summary.voices[0].number);
  // PreviewMelody finds a voice's track from this letter, so voice 1 is index 0 of the counts and
  // voice 2 is index 1.
  ASSERT_EQ('A', imported.summary.voices[0].selector);
  ASSERT_EQ('B', imported.summary.voices[1].selector);

  TMelody all;
  std::string error;
  ASSERT_TRUE(PreviewMelody(imported, {1, 2}, all, error)) << error;
  const Tracks whole = Sounding(all);
  EXPECT_EQ(std::vector<int>({5, 3}), whole.notes);

  TMelody second;
  ASSERT_TRUE(PreviewMelody(imported, {2}, second, error)) << error;
  const Tracks heard = Sounding(second);
  EXPECT_EQ(std::vector<int>({0, 3}), heard.notes);
  EXPECT_EQ(whole.ticks, heard.ticks);
  // Muting must change the samples but not their number, hence equal counts here and unequal sound
  // on the next line.
  EXPECT_EQ(RenderedSamples(all), RenderedSamples(second));
  EXPECT_NE(RenderMelody(all), RenderMelody(second));

  EXPECT_DOUBLE_EQ(MelodySeconds(all), ImportSeconds(imported));
  // A quarter note at 125 lasts 60 / 125 = 0.48 seconds, and five of them 2.4.
  EXPECT_NEAR(2.4, ImportSeconds(imported), 0.05);  // five quarter notes at 125

  TMelody none;
  // Hearing no voice is still a success: both tracks come back as rests.
  ASSERT_TRUE(PreviewMelody(imported, {}, none, error)) << error;
  EXPECT_EQ(std::vector<int>({0, 0}), Sounding(none).notes);
}

// The import is filled in by hand with ok set, as PreviewMelody requires; it fails at the compile,
// before the empty voice list matters.
TEST(PreviewMelody, SaysWhyMmlThatDoesNotCompileIsNotHeard) {
  TImport broken;
  broken.ok = true;
  broken.mml = "A\tt125 o9c\r\n";  // no ninth octave
  TMelody melody;
  std::string error;
  EXPECT_FALSE(PreviewMelody(broken, {1}, melody, error));
  EXPECT_FALSE(error.empty());
}

TEST(ImportLengthsText, GivesBothLengthsToATenth) {
  EXPECT_EQ("長さ：元の曲 2.0 秒、取り込み後 12.3 秒", ImportLengthsText(2.0, 12.34));
}

}  // namespace
