#include "uMelodyText.h"
#include "uRtttl.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "uCompileText.h"
#include "uQktReader.h"

namespace {

// Note numbers: 12 * (octave - 1) + semitone.
constexpr int kB3 = 35, kC4 = 36, kA4 = 45, kB7 = 83, kC8 = 84;

TMelodyEvent N(int note, int ticks, bool tied = false) {
  return {false, static_cast<uint8_t>(note), ticks, tied};
}
TMelodyEvent R(int ticks) { return {true, 0, ticks, false}; }

TMelody Melody(std::initializer_list<TVoice> voices, std::string title = "t") {
  TMelody melody;
  melody.title = std::move(title);
  melody.voices = voices;
  return melody;
}

// The melody an MML text compiles to, read back.
TMelody FromMml(const std::string& mml) {
  const TCompiled compiled = CompileText(mml);
  EXPECT_TRUE(compiled.ok) << mml;
  TMelody melody;
  std::string error;
  EXPECT_TRUE(ReadMelodyText(compiled.melody, melody, error)) << error;
  return melody;
}

struct TextCase {
  const char* mml;
  int voice;
  const char* text;
};

const TextCase kTextCases[] = {
    // o4 c is middle c, MIDI key 60, as in our MIDI files: RTTTL's c4.
    {"#TITLE \"Star\"\nA\tt125 l4 o5 ccggaag2\n", -1, "Star:d=4,o=5,b=125:c,c,g,g,a,a,2g\n"},
    {"#TITLE \"a\"\nA\tt94 o4 c a >a\n", -1, "a:d=4,o=4,b=94:c,a,a5\n"},
    // Sharps as '#', the dot after the note, before the octave.
    {"#TITLE \"s\"\nA\tt150 o6 c+8. d+16 c+8. b8\n", -1, "s:d=8,o=6,b=150:c#.,16d#,c#.,b\n"},
    // Ties of one pitch are one note; a tie into another pitch is two.
    {"#TITLE \"t\"\nA\tt107 o5 c4&c8 d2&d4 e4&f4\n", -1, "t:d=4,o=5,b=107:c.,2d.,e,f\n"},
    // Rests are joined and split largest first: 1 + 1 = 1. + 2.
    {"#TITLE \"r\"\nA\tt125 o5 c r1 r1 c\n", -1, "r:d=4,o=5,b=125:c,1p.,2p,c\n"},
    // The defaults are those that write least: mostly sixteenths in octave 6.
    {"#TITLE \"d\"\nA\tt125 o6 c16d16e16f16g16 o5 a2\n", -1, "d:d=16,o=6,b=125:c,d,e,f,g,2a5\n"},
    // One of several tracks when it is picked.
    {"#TITLE \"p\"\nA\tt150 o5 c\nB\tt150 o5 e2\n", 1, "p:d=2,o=5,b=150:e\n"},
    // None picked: the first with notes of several.
    {"#TITLE \"f\"\nA\tt125 r1\nB\tt125 o5 c\nC\tt125 o5 e2\n", -1, "f:d=4,o=5,b=125:c\n"},
    // Rests alone in the other tracks lose nothing.
    {"#TITLE \"q\"\nA\tt125 r1\nB\tt125 o5 e\n", -1, "q:d=4,o=5,b=125:e\n"},
};

TEST(RtttlText, WritesOneVoiceInTheShortestText) {
  for (const TextCase& c : kTextCases) {
    SCOPED_TRACE(c.mml);
    std::string text;
    TRtttlRefusal error;
    TRtttlOptions options;
    options.voice = c.voice;
    ASSERT_TRUE(RtttlText(FromMml(c.mml), options, text, error)) << RtttlRefusalText(error);
    EXPECT_EQ(c.text, text);
  }
}

// The edges of RTTTL's octaves, by note number.
TEST(RtttlText, KeepsTheMidiKeyOfTheNotesAtTheEdges) {
  std::string text;
  TRtttlRefusal error;
  ASSERT_TRUE(RtttlText(Melody({{125, {N(kC4, 48), N(kA4, 48), N(kB7, 48)}}}), {}, text, error)) << RtttlRefusalText(error);
  EXPECT_EQ("t:d=4,o=4,b=125:c,a,b7\n", text);
}

// Ties as the reader gives them: into the same pitch one note, into another
// pitch or a rest nothing.
TEST(RtttlText, JoinsTiedNotesOfOnePitchOnly) {
  std::string text;
  TRtttlRefusal error;
  const TMelody melody = Melody({{125, {N(kA4, 24, true), N(kA4, 48, true), N(kA4, 24), N(kC4, 48, true),
                                        N(kA4, 48), N(kC4, 48, true), R(48)}}});
  ASSERT_TRUE(RtttlText(melody, {}, text, error)) << RtttlRefusalText(error);
  EXPECT_EQ("t:d=4,o=4,b=125:2a,c,a,c,p\n", text);
}

struct RefusalCase {
  const char* what;
  TMelody melody;
  int voice;
  const char* error;
};

TEST(RtttlText, RefusesWhatRtttlCannotHoldNamingTheNote) {
  const RefusalCase cases[] = {
      {"no block", Melody({}), -1, "RTTTLファイルに書き出すトラックがありません"},
      {"the first with notes out of range, another fine", Melody({{125, {R(48)}}, {125, {N(kC8, 48)}}, {125, {N(kA4, 48)}}}),
       -1, "トラックB 1小節目 1拍目の音符 o8c はRTTTLの音域（o4c～o7b）の外です"},
      {"a track not there", Melody({{125, {N(kC4, 48)}}, {125, {N(kC4, 48)}}}), 2,
       "トラックCはありません（トラックはA～B）"},
      {"a track not there, of one", Melody({{125, {N(kC4, 48)}}}), 1, "トラックBはありません（トラックはAだけ）"},
      {"below octave 4", Melody({{125, {N(kC4, 192), N(kC4, 48), N(kB3, 48)}}}), -1,
       "トラックA 2小節目 2拍目の音符 o3b はRTTTLの音域（o4c～o7b）の外です"},
      {"above octave 7", Melody({{125, {N(kC8, 48)}}}), -1,
       "トラックA 1小節目 1拍目の音符 o8c はRTTTLの音域（o4c～o7b）の外です"},
      {"a tie longer than a dotted whole", Melody({{125, {R(96), N(kC4, 192, true), N(kC4, 48)}}}), -1,
       "トラックA 1小節目 3拍目の音符 o4c の長さ 1&4 はRTTTLの長さ（1、2、4、8、16、32とその付点）になりません"},
      {"a note of no duration", Melody({{125, {N(kA4, 54)}}}), -1,
       "トラックA 1小節目 1拍目の音符 o4a の長さ 4&6ティック はRTTTLの長さ（1、2、4、8、16、32とその付点）になりません"},
      {"a rest of no duration", Melody({{125, {N(kA4, 48), R(15)}}}), -1,
       "トラックA 1小節目 2拍目の休符の長さ 16&3ティック はRTTTLの長さ（1、2、4、8、16、32とその付点）になりません"},
      {"nothing at all in the track", Melody({{125, {}}}), -1, "トラックAには音符も休符もありません"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = "untouched";
    TRtttlRefusal refusal;
    TRtttlOptions options;
    options.voice = c.voice;
    EXPECT_FALSE(RtttlText(c.melody, options, text, refusal));
    EXPECT_EQ(c.error, RtttlRefusalText(refusal));
  }
}

// The tracks with notes besides the one written are said, whichever is
// written; tracks of rests alone lose nothing.
TEST(RtttlLeftOut, NamesTheTracksWithNotesNotWritten) {
  struct Case {
    const char* what;
    TMelody melody;
    int voice;
    std::vector<int> sounding;
    const char* text;
  };
  const TVoice notes{125, {N(kC4, 48)}};
  const TVoice rests{125, {R(48)}};
  const Case cases[] = {
      {"one track", Melody({notes}), -1, {0}, ""},
      {"rests beside it", Melody({rests, notes, rests}), -1, {1}, ""},
      {"none picked", Melody({rests, notes, rests, notes, notes}), -1, {1, 3, 4},
       "RTTTLにはトラックBだけを書き出しました。トラックD、Eは書き出していません"},
      {"the second picked", Melody({notes, notes}), 1, {0, 1},
       "RTTTLにはトラックBだけを書き出しました。トラックAは書き出していません"},
      {"a track of rests picked", Melody({notes, rests}), 1, {0},
       "RTTTLにはトラックBだけを書き出しました。トラックAは書き出していません"},
      {"no notes at all", Melody({rests, rests}), -1, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.sounding, RtttlVoices(c.melody));
    TRtttlOptions options;
    options.voice = c.voice;
    EXPECT_EQ(c.text, RtttlLeftOutText(RtttlLeftOut(c.melody, options)));
  }
}

TEST(RtttlName, TakesTheTitlesAsciiElseTheFilesName) {
  struct Case {
    const char* title;  // CP932
    const char* file;
    const char* name;
  };
  const Case cases[] = {
      {"Star", "x.mml", "Star"},
      {"A very long title", "", "A very lon"},              // ten characters at most
      {"  Go,  go:now ", "", "Go go now"},                    // blanks and the separators RTTTL uses
      {"\x82\x72\x82\x94\x81\x40\x82\x57", "", "St 8"},       // Ｓｔ　８, full width
      {"\x82\xAB\x82\xE7\x82\xAB\x82\xE7\x90\xAF", "songs/kirakira.mml", "kirakira"},  // きらきら星
      {"\xB6\xC0", "/tmp/my-tune.v2.mml", "my tune v2"},     // half-width kana: none
      {"", "\xE6\x9B\xB2.mml", "melody"},                     // 曲.mml: neither has a name
      {"", "\xE3\x81\x82" "a.mml", "a"},                     // あa.mml: UTF-8, not CP932
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.name, RtttlName(c.title, c.file));
  }
}

}  // namespace
