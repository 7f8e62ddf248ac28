/*
 * Checks the Japanese texts made for reader and import faults, the summary lines, and the MML that
 * carries them as comments. Fixture bytes go through Read to a TMidiFile, ImportMidi or
 * ImportMidiMml makes a TImport of that, and the text functions are asked about the result.
 * Messages and summary lines are compared as exact UTF-8, titles and bar comments as CP932 bytes,
 * so a changed word in the catalogue shows up here. Where MML is produced, CompileText also has to
 * accept it.
 */
#include "uMidiImportText.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "uCompileText.h"
#include "uFrontEnd.h"
#include "uMessages.h"
#include "uMidiFixture.h"

namespace {

// A helper that returns a value cannot use ASSERT, so a failed read is recorded with its message
// and the test goes on with whatever file holds.
TMidiFile Read(const std::string& bytes) {
  TMidiFile file;
  TMidiReadError error;
  EXPECT_TRUE(ReadMidi(bytes, file, error)) << MidiReadErrorText(error);
  return file;
}

struct ReadErrorCase {
  TMidiReadError error;
  const char* text;
};

TEST(MidiReadErrorText, NamesTheOffsetAndTheNumbersInTheirPlaces) {
  // The numbers need not appear in the order they are stored: kFileEnds holds 2 and 3, and its
  // text gives the 3 tracks of the header before track 2.
  const ReadErrorCase cases[] = {
      {{TMidiFault::kNoHeader, 4, 0, 0}, "オフセット 4：MIDIファイルの始まりの「MThd」がありません"},
      {{TMidiFault::kChunkTooLong, 22, 100, 4}, "オフセット 22：チャンクが 100 バイトとなっていますが、残りは 4 バイトです"},
      {{TMidiFault::kFileEnds, 26, 2, 3}, "オフセット 26：ヘッダーにある 3 トラックのうち、トラック 2 の前でファイルが終わっています"},
      {{TMidiFault::kUnknownFormat, 14, 3, 0}, "オフセット 14：フォーマットは0、1、2のいずれかのはずが、3 です"},
  };
  for (const ReadErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.text, MidiReadErrorText(c.error));
  }
}

TEST(MidiReadErrorText, EachFaultHasItsOwnWords) {
  std::set<std::string> texts;
  // Equal texts fall together in the set, so its size counts distinct ones. The expected count is
  // the last fault's own value, which fits faults numbered from 1 without gaps; a fault put after
  // kDataTooHigh needs the loop's bound moved.
  for (int f = static_cast<int>(TMidiFault::kTooLarge); f <= static_cast<int>(TMidiFault::kDataTooHigh); ++f) {
    texts.insert(MidiReadErrorText({static_cast<TMidiFault>(f), 0, 1, 2}));
  }
  EXPECT_EQ(static_cast<std::size_t>(TMidiFault::kDataTooHigh), texts.size());
}

TEST(ImportErrorText, EachFaultHasItsOwnWords) {
  std::set<std::string> texts;
  // Counts as the reader's test does, with kBarsPastEnd as the last fault; a new last fault has to
  // replace it both here and in the expected size.
  for (int f = static_cast<int>(TImportFault::kNoNotes); f <= static_cast<int>(TImportFault::kBarsPastEnd); ++f) {
    TImportError error;
    error.fault = static_cast<TImportFault>(f);
    texts.insert(ImportErrorText(error));
  }
  EXPECT_EQ(static_cast<std::size_t>(TImportFault::kBarsPastEnd), texts.size());
}

TEST(ImportErrorText, NamesTheNoteOutOfRangeAndWhere) {
  // Two voices an octave below the phone's range, kept where they are.
  TImportOptions options;
  options.fit = TPitchFit::kNone;
  // Marks the transposition as chosen while leaving transpose at its default; together with kNone
  // this keeps the import from moving the voices into range, which would leave no error to name.
  options.transposeSet = true;
  TImport imported = ImportMidi(Read(TwoVoiceMidi()), options);
  ASSERT_FALSE(imported.ok);
  EXPECT_EQ("トラック 1 チャンネル 1 のティック 0（1 小節 1 拍目）の音 o3c が、音域 o4c から o6b の外です",
            ImportErrorText(imported.error));
  // Moved below MIDI's key 0, a note is still named, from c.
  options.transpose = -50;
  imported = ImportMidi(Read(TwoVoiceMidi()), options);
  // Counting o0c as 0, o3c is 36, and 36 - 50 = -14. The octave has to be rounded down, to -2
  // (o-2c is -24), which leaves 10 semitones above c: a+. Rounding toward zero would give octave
  // -1 and a negative step.
  EXPECT_NE(std::string::npos, ImportErrorText(imported.error).find("o-2a+"))
      << ImportErrorText(imported.error);
  // The options still hold the transposition that failed above, so this also shows that a voice
  // number that does not exist is reported ahead of a note out of range.
  options.voices = {3};
  EXPECT_EQ("声部 3 はありません（このファイルの声部は 2 個です）",
            ImportErrorText(ImportMidi(Read(TwoVoiceMidi()), options).error));
}

TEST(ImportSummaryLines, TellTheImportInJapanese) {
  TImportOptions options;
  options.name = "song.mid";
  const TImport imported = ImportMidiMml(Read(TwoVoiceMidi()), options);
  ASSERT_TRUE(imported.ok);
  // The whole list is compared, so the order of the lines counts as much as their words, and an
  // extra line fails too.
  EXPECT_EQ((std::vector<std::string>{
                "song.mid から：フォーマット 1、2 トラック、四分音符 48 ティック",
                "テンポ：ファイルでは1分間に 125.0、t125 で、MIDIの四分音符を四分音符に",
                "移調：12 半音",
                "声部 1（A）：トラック 1 チャンネル 1、5 音",
                "声部 2（B）：トラック 2 チャンネル 2、3 音",
                "上の音に隠れた音：0、16分音符より短い音：0 をつなぎ 0 を削除、グリッドからずれた音：0、音域へ移した音：0",
            }),
            ImportSummaryLines(imported));
}

TEST(ImportSummaryLines, NameTheCommandsOptionsOnlyAtTheCommandLine) {
  // Five voices, of which the import keeps four.
  TImportOptions options;
  options.name = "five.mid";
  // A tempo asked for differs from the file's 125.0, so the tempo line has to show both.
  options.tempo = 150;
  const TImport imported =
      ImportMidiMml(Read(FiveVoiceMidi()), options);
  ASSERT_TRUE(imported.ok);
  const std::vector<std::string> chooser = ImportSummaryLines(imported);
  const std::vector<std::string> cli = ImportSummaryLines(imported, TSummaryReader::kCommandLine);
  // Fatal, because the loop below uses one index for both lists.
  ASSERT_EQ(chooser.size(), cli.size());
  int differ = 0;
  for (std::size_t i = 0; i < chooser.size(); ++i) {
    SCOPED_TRACE(chooser[i]);
    EXPECT_EQ(std::string::npos, chooser[i].find("--"));
    // Adds one for each line that differs. The total must be 1: only the line on voices left out
    // may change with the reader.
    differ += chooser[i] != cli[i];
  }
  EXPECT_EQ(1, differ);
  EXPECT_NE(cli.end(), std::find(cli.begin(), cli.end(),
                                 "5 声部のうち 1 声部は取り込んでいません（--list で一覧を出し、--voices で選べます）"));
  EXPECT_NE(chooser.end(), std::find(chooser.begin(), chooser.end(), "5 声部のうち 1 声部は取り込んでいません"));
  EXPECT_NE(chooser.end(), std::find(chooser.begin(), chooser.end(),
                                     "テンポ：ファイルでは1分間に 125.0、指定の t150 で、MIDIの四分音符を四分音符に"));

  // The MML's comments are the chooser's lines, in CP932, and it compiles.
  std::string comments;
  for (const std::string& line : chooser) comments += "; " + line + "\n";
  // The MML is CP932 with CRLF line ends; it is turned into UTF-8 and loses its '\r' so that it
  // can be compared with the chooser's lines.
  const std::string mml = Cp932ToUtf8(imported.mml);
  std::string shown;
  for (char c : mml) {
    if (c != '\r') shown += c;
  }
  // Cuts the MML before part A's first line, the + 1 keeping the newline that ends the last
  // comment. Nothing but the title and the summary may stand there, not even a bar number.
  EXPECT_EQ("#TITLE \"five\"\n" + comments, shown.substr(0, shown.find("\nA\t") + 1)) << shown;
  EXPECT_TRUE(CompileText(imported.mml).ok);
}

TEST(ImportSummaryLines, KeepTheReadersWarningsAndTheNamesBytes) {
  // A track named キラキラ in Shift_JIS, whose note sounds on to its end,
  // a text event, with no end-of-track event.
  const std::string track =
      std::string("\0\xFF\x03\x08\x83\x4C\x83\x89\x83\x4C\x83\x89\0\x90\x3C\x40\x60\xFF\x01\0", 20);
  // The zero bytes would end a plain literal, hence the explicit lengths. The track's length is
  // three zero bytes and one byte of size, here 20, so this way of building it holds only for
  // tracks under 256 bytes. The 0x60 is the 96 ticks expected below.
  const std::string file = "MThd" + std::string("\0\0\0\x06\0\0\0\x01\0\x60", 10) + "MTrk" +
                           std::string("\0\0\0", 3) + static_cast<char>(track.size()) + track;
  TImportOptions options;
  const TImport imported = ImportMidiMml(Read(file), options);
  ASSERT_TRUE(imported.ok);
  const std::vector<std::string> lines = ImportSummaryLines(imported);
  // No name was set in the options, so the line opens with a general word for the file.
  EXPECT_EQ("MIDIファイル から：フォーマット 0、1 トラック、四分音符 96 ティック", lines.front());
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "声部 1（A）：トラック 1 チャンネル 1 「キラキラ」、1 音"));
  // The reader's warnings close the summary, so the last two lines are taken from the end whatever
  // comes before them.
  EXPECT_EQ((std::vector<std::string>{"トラック 1：終わりまで鳴っていた音をトラックの終わりで止めました",
                                      "トラック 1：トラックの終わりを示すイベントがありません"}),
            std::vector<std::string>(lines.end() - 2, lines.end()));
  // In the MML the name keeps its Shift_JIS bytes.
  EXPECT_NE(std::string::npos, imported.mml.find("\x81\x75\x83\x4C\x83\x89\x83\x4C\x83\x89\x81\x76"));
}

}  // namespace

namespace {

// The lines of mml that start with prefix.
std::vector<std::string> LinesStarting(const std::string& mml, const std::string& prefix) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < mml.size();) {
    const std::size_t end = mml.find("\r\n", at);
    // With no further line end, end is npos and the count is larger than what remains, so substr
    // takes the rest of the text.
    const std::string line = mml.substr(at, end - at);
    if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
    // Must come before the step: npos + 2 wraps round to 1, and the loop would start over near the
    // beginning without end.
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return lines;
}

struct BarCommentCase {
  int64_t fromBar;
  std::vector<std::string> comments;  // CP932: "; 小節 N"
};

TEST(ImportMidiMml, BarNumbersAsCommentsThatCompileToTheSameBytes) {
  // Twenty bars of quarter notes: a comment every four lines, and before a
  // part's first line.
  const TMidiFile file = Read(MidiOfVoices({std::vector<int>(80, 48)}));
  const std::string bar = "; \x8F\xAC\x90\xDF ";  // 小節
  // Eighty quarter notes make 80 / 4 = 20 bars. Started at bar 6, the part's first line gets a
  // number; started from the beginning, it gets none. Bar 17 keeps its number in both, since bars
  // are counted from the file's start; counted from bar 6 it would be 12.
  const BarCommentCase cases[] = {
      {0, {bar + "17"}},
      {6, {bar + "6", bar + "17"}},
  };
  for (const BarCommentCase& c : cases) {
    SCOPED_TRACE(c.fromBar);
    TImportOptions options;
    options.fromBar = c.fromBar;
    // The same import without comments is the measure: comments may change the MML but not the
    // melody compiled from it.
    const TImport plain = ImportMidi(file, options);
    const TImport commented = ImportMidiMml(file, options);
    ASSERT_TRUE(commented.ok);
    EXPECT_EQ(c.comments, LinesStarting(commented.mml, bar));
    // The bar comment comes right before the line of its bar.
    EXPECT_NE(std::string::npos, commented.mml.find(c.comments.back() + "\r\nA\t"));
    const TCompiled a = CompileText(plain.mml);
    const TCompiled b = CompileText(commented.mml);
    // Both must compile before their bytes are compared, or equal melodies would prove nothing.
    ASSERT_TRUE(a.ok && b.ok) << commented.mml;
    EXPECT_EQ(a.melody, b.melody);
  }
}

}  // namespace

namespace {

struct NameCase {
  const char* name;  // the track's name, bytes
  const char* file;  // the file's name
  const char* title; // CP932
};

TEST(ImportMidiMml, TitleFromTheNameInWhicheverEncodingOrTheFilesName) {
  // The first rows try the encodings. The later ones have a general or blank track name, so the
  // title is the file's name without ".mid", decoded in the same way; a name of nothing but quotes
  // leaves no title, and "MIDI" stands in. The literal "\x81" "ft" is split because f is a hex
  // digit and would be read into the escape.
  const NameCase cases[] = {
      {"\xE3\x81\x8D\xE3\x82\x89\xE6\x98\x9F", "a.mid", "\x82\xAB\x82\xE7\x90\xAF"},  // きら星 in UTF-8
      {"\x82\xAB\x82\xE7\x90\xAF", "a.mid", "\x82\xAB\x82\xE7\x90\xAF"},              // in Shift_JIS
      {"\xB7\xD7 star", "a.mid", "\xB7\xD7 star"},                                      // half-width kana
      {"F\xFCr Elise", "a.mid", "Fur Elise"},                                           // Latin-1: no ü in CP932
      {"F\xC3\xBCr \xC3\x86sop", "a.mid", "Fur AEsop"},                                 // UTF-8
      {"Don\x92t \x93stop\x94", "a.mid", "Don\x81" "ft \x81gstop\x81h"},                  // Windows' quotes, as CP932's
      {"\xC3\x97 \xC2\xB1", "a.mid", "\x81\x7E \x81\x7D"},                              // × ± CP932 has
      {"Control track", "my song.mid", "my song"},
      {"Track 3", "my song.mid", "my song"},
      {"untitled", "F\xC3\xBCr Elise.mid", "Fur Elise"},
      {"  ", "my song.mid", "my song"},
      {"Track 3", "\"\".mid", "MIDI"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.title);
    TImportOptions options;
    options.name = c.file;
    const TImport imported = ImportMidiMml(Read(MidiOfNamedTrack(c.name)), options);
    ASSERT_TRUE(imported.ok);
    EXPECT_EQ(c.title, imported.melody.title);
    // Position 0, not merely found: the title has to be the MML's first line.
    EXPECT_EQ(0u, imported.mml.find("#TITLE \"" + std::string(c.title) + "\"\r\n")) << imported.mml;
    EXPECT_TRUE(CompileText(imported.mml).ok) << imported.mml;
  }
}

}  // namespace
