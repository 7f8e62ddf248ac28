#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "uMelodyText.h"
#include "uDecompile.h"
#include "uHenkanJ.h"
#include "uMidiFile.h"
#include "uMMLCnv.h"
#include "uPieceGen.h"
#include "uQktFormat.h"
#include "uQktReader.h"
#include "uRender.h"
#include "uSourceList.h"
#include "uTestFiles.h"

namespace {

using namespace std::string_literals;

// The melody file of an MML text, or "" when it does not compile.
std::string CompileMml(const std::string& mml) {
  const TSourceList source = TSourceList::FromBytes(mml);
  TMMLConv conv;
  conv.FSource = &source;
  std::string output;
  std::string title;
  return conv.Compile(output, title) ? output : std::string();
}

// File -> reader -> decompiler -> compiler must give the file back.
void ExpectRoundTrip(const std::string& qkt) {
  TMelody melody;
  std::string error;
  ASSERT_TRUE(ReadMelodyText(qkt, melody, error)) << error;
  const TDecompiled back = Decompile(melody);
  EXPECT_TRUE(back.lost.empty());
  EXPECT_EQ(qkt, CompileMml(back.mml)) << back.mml;
}

TEST(ReadMelody, TheWorkedExample) {
  TMelody melody;
  std::string error;
  ASSERT_TRUE(ReadMelodyText(ReadBytes(KESTRUNE_TEST_DATA "/sample.qkt"), melody, error)) << error;
  EXPECT_EQ("Sample", melody.title);
  ASSERT_EQ(2u, melody.voices.size());
  struct Event {
    bool rest;
    int note;
    int ticks;
  };
  const Event a[] = {{false, 36, 48}, {false, 38, 24}, {false, 40, 24}, {false, 48, 144},
                     {true, 0, 48},   {false, 60, 48}, {false, 43, 192}};
  ASSERT_EQ(std::size(a), melody.voices[0].events.size());
  for (std::size_t i = 0; i < std::size(a); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a[i].rest, melody.voices[0].events[i].rest);
    EXPECT_EQ(a[i].note, melody.voices[0].events[i].note);
    EXPECT_EQ(a[i].ticks, melody.voices[0].events[i].ticks);
    EXPECT_FALSE(melody.voices[0].events[i].tied);
  }
  EXPECT_EQ(150, melody.voices[0].tempo);
  EXPECT_EQ(150, melody.voices[1].tempo);
  EXPECT_EQ(2u, melody.voices[1].events.size());  // r2, e2
}

TEST(ReadMelody, TitleBackToShiftJis) {
  // A, ｱ and 音 in their three modes, then テスト曲.
  TMelody melody;
  std::string error;
  ASSERT_TRUE(ReadMelodyText("\x41\x0E\x31\x0F\x1B\x24\x42\x32\x3B\x1B\x28\x42", melody, error));
  EXPECT_EQ("A\xB1\x89\xB9", melody.title);
  ASSERT_TRUE(ReadMelodyText("\x1B$B%F%9%H6J\x1B(B", melody, error));
  EXPECT_EQ("\x83\x65\x83\x58\x83\x67\x8B\xC8", melody.title);
  // Each mode's first and last byte: " ~", 0xA0 and ﾟ, then 　 and 0xEFFC.
  ASSERT_TRUE(ReadMelodyText(" ~\x0E\x20\x5F\x0F\x1B$B\x21\x21\x7E\x7E\x1B(B", melody, error))
      << error;
  EXPECT_EQ(" ~\xA0\xDF\x81\x40\xEF\xFC", melody.title);
}

TEST(ReadMelody, NamesTheOffsetOfWhatIsWrong) {
  struct Case {
    std::string bytes;
    TQktFault fault;
    std::size_t offset;
    int found;  // -1: the end of the file
  };
  const Case cases[] = {
      {"T\x1B$D!(6", TQktFault::kBodyCodeOrEnd, 7, -1},
      {"T\x1B$D!x6\x0F", TQktFault::kOctaveCommand, 4, 0x21},
      {"T\x1B$D!+!*6\x0F", TQktFault::kOctaveCommand, 6, 0x21},  // two tempo codes
      {"T\x1B$D%\"\x0F", TQktFault::kContinuation, 5, 0x22},
      {"T\x1B$D6\"\"\x0F", TQktFault::kContinuation, 6, 0x22},
      {"T\x1B$D'\x0F", TQktFault::kBodyByte, 4, 0x27},
      {"T\x1B$D\x0F", TQktFault::kBodyCode, 4, 0x0F},
      {"T\x1B$D6\x0F\x1B$D!+6\x0F", TQktFault::kFirstTempo, 13, -1},
      {"T\x1B$D6\x0Fx", TQktFault::kBlockStart, 6, 0x78},
      {"\x0E\x7F\x0F", TQktFault::kKanaByte, 1, 0x7F},
      {"\x1B$B\x32", TQktFault::kKanjiPair, 4, -1},
      {"\x1B$B\x1B$D6\x0F", TQktFault::kKanjiPair, 3, 0x1B},
      {"\x1B$B\x24\x1B(B", TQktFault::kKanjiPair, 7, -1},
      {"\x1B$B\x19\x21\x1B(B", TQktFault::kKanjiPair, 3, 0x19},  // no row
      {"\x1B$B\x21\x20\x1B(B", TQktFault::kKanjiPair, 4, 0x20},  // no such cell
      {"\x1B$B\x22\x80\x1B(B", TQktFault::kKanjiPair, 4, 0x80},  // the cell, not the row
      {"\x1B$B\x80\x22\x1B(B", TQktFault::kKanjiPair, 3, 0x80},
      {"T\x01", TQktFault::kTitleCharacter, 1, 0x01},
      {"\x1B$D!#!#!#!#!#6\x0F", TQktFault::kOctaveRange, 11, 0x21},
      {"\x1B$D!\"!\"!\"!\"6\x0F", TQktFault::kOctaveRange, 9, 0x21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    TMelody melody;
    TQktReadError error;
    EXPECT_FALSE(ReadMelody(c.bytes, melody, error));
    EXPECT_EQ(static_cast<int>(c.fault), static_cast<int>(error.fault));
    EXPECT_EQ(c.offset, error.offset);
    EXPECT_EQ(c.found, error.found);
  }
}

// Where a title's bytes can be had back: a CP932 lead byte and trail byte.
bool IsCp932Pair(int lead, int trail) {
  return qkt::IsLeadByte(static_cast<unsigned char>(lead)) &&
         qkt::IsTrailByte(static_cast<unsigned char>(trail));
}

TEST(JisToSJis, UndoesSJisToJisOnEveryCp932Character) {
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (!IsCp932Pair(lead, trail)) continue;
      const auto code = static_cast<uint16_t>(lead << 8 | trail);
      uint16_t sjis = 0;
      ASSERT_EQ(TTitlePair::kCharacter, JisToSJis(SJisToJis(code), sjis)) << std::hex << code;
      ASSERT_EQ(code, sjis) << std::hex << code;
    }
  }
}

// Of all 65536 pairs, those and only those the title writer writes read, each
// as bytes that write it again and that a title line holds; a character's
// pair only when no other bytes give it.
TEST(JisToSJis, KnowsExactlyThePairsTheTitleWriterWrites) {
  enum { kNotWritten, kFromOtherBytes, kFromCharacter };
  std::vector<int> written(0x10000, kNotWritten);
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!qkt::IsLeadByte(static_cast<unsigned char>(lead))) continue;
    for (int trail = 0x00; trail <= 0xFF; ++trail) {  // 0x00 also for a lead byte last
      int& w = written[SJisToJis(static_cast<uint16_t>(lead << 8 | trail))];
      w = std::max(w, IsCp932Pair(lead, trail) ? int{kFromCharacter} : int{kFromOtherBytes});
    }
  }
  for (int pair = 0; pair < 0x10000; ++pair) {
    uint16_t sjis = 0;
    const TTitlePair kind = JisToSJis(static_cast<uint16_t>(pair), sjis);
    const int w = written[static_cast<std::size_t>(pair)];
    ASSERT_EQ(w == kNotWritten ? TTitlePair::kNone
              : w == kFromCharacter ? TTitlePair::kCharacter
                                    : TTitlePair::kNoCharacter,
              kind)
        << std::hex << pair;
    if (kind == TTitlePair::kNone) continue;
    ASSERT_EQ(pair, SJisToJis(sjis)) << std::hex << pair;
    const auto trail = static_cast<unsigned char>(sjis & 0xFF);
    ASSERT_TRUE(trail != '"' && trail != '\r' && trail != '\n' && trail != '\0') << std::hex << pair;
  }
}

// The same through the title writer, as a compiled file holds it: every
// lead byte with every byte after it or none, and before other characters.
TEST(ReadMelody, ReadsEveryTitleTheTitleWriterWrites) {
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!qkt::IsLeadByte(static_cast<unsigned char>(lead))) continue;
    for (int trail = -1; trail <= 0xFF; ++trail) {
      std::string title(1, static_cast<char>(lead));
      if (trail >= 0) title += static_cast<char>(trail);
      title += "A\xB1";
      std::string section;
      TMMLConv().EncodeTitle(title, section);
      const std::string file = section + "\x1B$D6\x0F";
      TMelody melody;
      std::string error;
      ASSERT_TRUE(ReadMelodyText(file, melody, error)) << std::hex << lead << " " << trail << ": " << error;
      ASSERT_EQ(1u, melody.voices.size());
      std::string again;
      TMMLConv().EncodeTitle(melody.title, again);
      ASSERT_EQ(section, again) << std::hex << lead << " " << trail;
      if (trail >= 0 && IsCp932Pair(lead, trail)) {
        ASSERT_EQ(title, melody.title) << std::hex << lead << " " << trail;
        ASSERT_EQ(0, melody.titleNonCharacters);
      }
    }
  }
}

TEST(ReadMelody, TitlePairsOutsideJisX0208) {
  struct Case {
    std::string section;
    std::string title;
    int nonCharacters;
  };
  const Case cases[] = {
      // 髙橋①﨑: lead bytes 0xFB and 0xFA give rows 0x16 and 0x14.
      {"\x1B$B\x16\x7E\x36\x36\x2D\x21\x14\x33\x1B(B", "\xFB\xFC\x8B\xB4\x87\x40\xFA\xB1", 0},
      {"\x1B$B\x7F\x21\x00\x21\x18\x7E\x1B(B"s, "\xF0\x40\xF0\x9F\xFC\xFC", 0},  // the rows past 0x7E
      {"\x1B$B\x24\x1B\x1B(B", "\x82\x3A", 1},    // ESC as a cell, not the end
      {"\x1B$B\x24\x1B(B\x1B(B", "\x82\x3A\x84\xC0", 1},  // nor with "(B" after it
      {"\x1B$B\x24\x02\x1B(B", "\x82!", 1},        // a lead byte last, or before '!'
      {"\x1B$B\x24\x03\x24\x00\x24\x7F\x1B(B"s, "\x82\x01\x82\xFE\x82\xFD", 3},
      {"\x1B$B\x21\x60\x1B(B", "\x81\x80", 0},    // 81 7F gives it too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TMelody melody;
    std::string error;
    ASSERT_TRUE(ReadMelodyText(c.section + "\x1B$D6\x0F", melody, error)) << error;
    EXPECT_EQ(c.title, melody.title);
    EXPECT_EQ(c.nonCharacters, melody.titleNonCharacters);
  }
}

TEST(Decompile, RoundTripsTheExamplesAndFixtures) {
  for (const char* file : {KESTRUNE_TEST_DATA "/sample.qkt", KESTRUNE_TEST_DATA "/kanji_title.qkt",
                           KESTRUNE_TEST_DATA "/title_cp932_extensions.qkt"}) {
    SCOPED_TRACE(file);
    ExpectRoundTrip(ReadBytes(file));
  }
  const std::string example = CompileMml(ReadBytes(KESTRUNE_TEST_DATA "/../../examples/kirakira.mml"));
  ASSERT_FALSE(example.empty());
  ExpectRoundTrip(example);
}

// The pieces people try first: each compiles, and its tracks stop together
// on a bar line, so no accompaniment plays on alone or stops mid-bar.
TEST(Examples, CompileAndEndTogetherOnABarLine) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(KESTRUNE_TEST_DATA "/../../examples")) {
    if (entry.path().extension() == ".mml") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::string qkt = CompileMml(ReadBytes(file));
    ASSERT_FALSE(qkt.empty());
    TMelody melody;
    std::string error;
    ASSERT_TRUE(ReadMelodyText(qkt, melody, error)) << error;
    std::vector<int> ends;
    for (const TVoice& voice : melody.voices) {
      int ticks = 0;
      for (const TMelodyEvent& event : voice.events) ticks += event.ticks;
      ends.push_back(ticks);
    }
    ASSERT_FALSE(ends.empty());
    EXPECT_EQ(0, ends.front() % qkt::kWholeNote) << ends.front() << " ticks";
    EXPECT_EQ(std::vector<int>(ends.size(), ends.front()), ends);
  }
}

// Every file the compiler can make, by a sample of generated pieces: ties,
// dots, rests, octaves 4 to 6 and all 27 tracks.
TEST(Decompile, RoundTripsGeneratedPieces) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    const std::string qkt = CompileMml(GeneratePiece(1500 + 50 * seed, seed));
    ASSERT_FALSE(qkt.empty());
    ExpectRoundTrip(qkt);
  }
}

// Lengths no single MML note has become tied notes that give the same pieces.
TEST(Decompile, LongAndTiedNotes) {
  for (const char* mml : {"#TITLE \"t\"\nA\tt94 c1&c1&c4. r1 r2. o5 d2&<b4 c8.&c16&", "#TITLE \"t\"\nA\tt107 o6 b1&b1 r16"}) {
    SCOPED_TRACE(mml);
    const std::string qkt = CompileMml(mml);
    ASSERT_FALSE(qkt.empty());
    ExpectRoundTrip(qkt);
  }
}

// A file written otherwise than the compiler writes, or out of the phone's
// range, still reads; DecompileFile says the MML will not give it back.
TEST(DecompileFile, SaysWhenTheMmlDoesNotGiveTheFileBack) {
  struct Case {
    std::string qkt;
    std::size_t lost;
  };
  const Case cases[] = {
      {ReadBytes(KESTRUNE_TEST_DATA "/sample.qkt"), 0},
      {"T\x1B$D!(!$6\x0F", 1},      // "!$" where the block already is in octave 5
      {"T\x1B$D!(%!\"#\x0F", 1},    // an octave command between two rests
      {"T\x1B$D!(!#!#6\x0F", 1},     // octave 3: the phone does not reach it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qkt);
    TMelody melody;
    std::string error;
    ASSERT_TRUE(ReadMelodyText(c.qkt, melody, error)) << error;
    EXPECT_EQ(c.lost, DecompileFile(c.qkt, melody).lost.size());
  }
}

// A title that was no CP932 text reads as bytes the title writer writes the
// same way: the MML still gives the file back, and says the title may not.
TEST(DecompileFile, TitleOfNoCharactersStillGivesTheFileBack) {
  struct Case {
    std::string title;
    const char* lost;
  };
  const Case cases[] = {
      {"\x82\x3A", "タイトルの 1 文字は CP932 の文字ではなく、元のバイトに戻せたとは限りません。"},
      {"\xFB\xFC\x82", "タイトルの 1 文字は CP932 の文字ではなく、元のバイトに戻せたとは限りません。"},
      // 82 7F writes what 82 80 writes, and reads as that character.
      {"A\x82\x01\x82\tz\x82\x7F", "タイトルの 2 文字は CP932 の文字ではなく、元のバイトに戻せたとは限りません。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string qkt = CompileMml("#TITLE \"" + c.title + "\"\nA\tt125 c\n");
    ASSERT_FALSE(qkt.empty());
    TMelody melody;
    std::string error;
    ASSERT_TRUE(ReadMelodyText(qkt, melody, error)) << error;
    const TDecompiled back = DecompileFile(qkt, melody);
    ASSERT_EQ(1u, back.lost.size());
    EXPECT_EQ(c.lost, LostText(back.lost[0]));
    EXPECT_EQ(qkt, CompileMml(back.mml)) << back.mml;
  }
}

// Blocks after the 27th, which the compiler never writes, are read and
// checked but left out, once, for every use of the melody alike: the MML,
// the sound and the MIDI file have 27 voices and no more, each heard.
// Rests and tied notes longer than an event's int counts go on in further
// events, with every tick kept and nothing after them moved.
TEST(ReadMelody, PiecesPastWhatAnEventHolds) {
  constexpr long kPieces = INT_MAX / qkt::kLongestPiece + 2;
  const struct {
    const char* what;
    std::string piece;  // the longest rest, or a continuation and the longest c
    bool rest;
  } cases[] = {{"rests", "&", true}, {"a tied note", "\"7", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = "\x1B$D7";  // a whole c first, then the pieces
    file.reserve(file.size() + c.piece.size() * kPieces + 2);
    for (long i = 0; i < kPieces; ++i) file += c.piece;
    file += "4\x0F";  // a sixteenth after them
    TMelody melody;
    TQktReadError error;
    ASSERT_TRUE(ReadMelody(file, melody, error)) << QktReadErrorText(error);
    ASSERT_EQ(1u, melody.voices.size());
    const std::vector<TMelodyEvent>& events = melody.voices[0].events;
    ASSERT_GE(events.size(), 3u);
    long long ticks = 0;
    for (const TMelodyEvent& e : events) {
      EXPECT_GT(e.ticks, 0);
      ticks += e.ticks;
    }
    EXPECT_EQ(qkt::kLongestPiece * (kPieces + 1) + 12, ticks);
    EXPECT_EQ(12, events.back().ticks);
    for (std::size_t i = 1; i + 1 < events.size(); ++i) EXPECT_EQ(c.rest, events[i].rest);
    // A note's pieces stay tied together; the last one before the
    // sixteenth is not tied on, as the file has no continuation there.
    for (std::size_t i = 0; !c.rest && i + 1 < events.size(); ++i) {
      EXPECT_EQ(i + 2 < events.size(), events[i].tied) << i;
    }
  }
}

TEST(ReadMelody, LeavesOutBlocksAfterTheLastTrack) {
  const struct {
    int blocks;
    std::size_t voices;
    int dropped;
  } cases[] = {{27, 27, 0}, {28, 27, 1}, {70000, 27, 69973}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocks);
    std::string qkt = "T";
    for (int b = 0; b < c.blocks; ++b) qkt += "\x1B$D6\x0F";
    TMelody melody;
    std::string error;
    ASSERT_TRUE(ReadMelodyText(qkt, melody, error)) << error;
    EXPECT_EQ(c.voices, melody.voices.size());
    EXPECT_EQ(c.dropped, melody.droppedBlocks);
    std::string midi;
    TMidiWriteError midiError;
    ASSERT_TRUE(MidiFileBytes(melody, midi, midiError)) << MidiWriteErrorText(midiError);
    EXPECT_EQ(std::string("\x00\x1B", 2), midi.substr(10, 2));  // 27 tracks
    const std::vector<int16_t> pcm = RenderMelody(melody);
    EXPECT_GT(*std::max_element(pcm.begin(), pcm.end()), 16000);
    const TDecompiled back = DecompileFile(qkt, melody);
    EXPECT_EQ(c.dropped == 0 ? 0u : 1u, back.lost.size());
  }
  // A bad block among the dropped ones is still found.
  std::string qkt = "T";
  for (int b = 0; b < 30; ++b) qkt += "\x1B$D6\x0F";
  qkt += "\x1B$D\x0F";
  TMelody melody;
  std::string error;
  EXPECT_FALSE(ReadMelodyText(qkt, melody, error));
}

TEST(Decompile, SaysWhatTheMmlCannotKeep) {
  TMelody melody;
  melody.title = "a\"b";
  melody.voices.resize(27, TVoice{125, {{false, 48, 48, false}}});
  melody.droppedBlocks = 2;  // as the reader leaves out a 28th and a 29th
  melody.voices[1].events.clear();  // a block of octave commands only
  const TDecompiled back = Decompile(melody);
  EXPECT_EQ(3u, back.lost.size());  // the quote, the dropped blocks, the empty block
  EXPECT_EQ("28 番目からの 2 個のブロックはトラックに入らないため除きました。", LostText(back.lost[1]));
  EXPECT_EQ(0u, back.mml.find("#TITLE \"ab\"\r\n"));
  // The 27th block is track "[", the last; nothing is written for the 28th.
  const std::string last = "[\tt125 >c\r\n";
  EXPECT_EQ(back.mml.size() - last.size(), back.mml.find(last)) << back.mml;
}

}  // namespace
