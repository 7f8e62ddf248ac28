#include "uMelodyText.h"
#include "uExportFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "uCompileText.h"
#include "uQktReader.h"
#include "uTestFiles.h"
#include "uWavFile.h"

namespace {

const char kTwoTracks[] = "#TITLE \"Two\"\nA\tt125 o5 cdef\nB\tt125 o4 c1\n";

// A piece compiled and read back, as the front ends export it.
struct TPiece {
  explicit TPiece(const std::string& mml) {
    const TCompiled compiled = CompileText(mml);
    EXPECT_TRUE(compiled.ok) << mml;
    qkt = compiled.melody;
    std::string error;
    EXPECT_TRUE(ReadMelodyText(qkt, melody, error)) << error;
  }
  TExportInput Input(int voice = -1) const { return TExportInput{qkt, melody, {voice, "two.mml"}}; }
  std::string qkt;
  TMelody melody;
};

TEST(Exporters, EveryRowNamesItsExtensionInItsFilter) {
  ASSERT_EQ(5u, kExporterCount);
  const char* const ids[] = {"qkt", "wav", "midi", "mml", "rtttl"};
  for (std::size_t i = 0; i < kExporterCount; ++i) {
    const TExporter& row = kExporters[i];
    SCOPED_TRACE(row.id);
    EXPECT_STREQ(ids[i], row.id);
    EXPECT_EQ(&row, FindExporter(row.id));
    EXPECT_EQ(std::string(row.name) + "ファイル(*." + row.extension + ")", row.filter);
    // The files the compile and the save write are no export command.
    EXPECT_EQ(row.command == nullptr, i == 0 || i == 3);
  }
  EXPECT_EQ(nullptr, FindExporter("ogg"));
}

// Each row's file is its bytes, saved: the page downloads what the command
// line and the window write. The melody file is the compile's bytes and
// the MML compiles back to them.
TEST(Exporters, SavedFilesAreTheRowsBytes) {
  const TPiece piece(kTwoTracks);
  TTempDir dir;
  for (std::size_t i = 0; i < kExporterCount; ++i) {
    const TExporter& row = kExporters[i];
    SCOPED_TRACE(row.id);
    std::string bytes;
    std::string error;
    ASSERT_TRUE(row.bytes(piece.Input(0), bytes, error)) << error;
    const std::string path = dir.Path(std::string("out.") + row.extension);
    ASSERT_TRUE(SaveExport(row, path, piece.Input(0), error)) << error;
    EXPECT_EQ(bytes, ReadBytes(path));
  }
  EXPECT_EQ(piece.qkt, ReadBytes(dir.Path("out.qkt")));
  EXPECT_EQ(piece.qkt, CompileText(ReadBytes(dir.Path("out.mml"))).melody);
  EXPECT_EQ("Two:d=4,o=5,b=125:c,d,e,f\n", ReadBytes(dir.Path("out.rtttl")));
}

// A failure gives the system's reason, or the format's, and leaves the old
// file and the folder as they were.
TEST(SaveExport, FailsWithTheReasonAndLeavesTheOldFile) {
  const TPiece piece(kTwoTracks);
  TTempDir dir;
  for (std::size_t i = 0; i < kExporterCount; ++i) {
    const TExporter& row = kExporters[i];
    SCOPED_TRACE(row.id);
    std::string reason;
    EXPECT_FALSE(SaveExport(row, dir.Path("missing/out"), piece.Input(0), reason));
    EXPECT_EQ(std::strerror(ENOENT), reason);
    EXPECT_FALSE(SaveExport(row, dir.path(), piece.Input(0), reason));  // a folder in its place
    EXPECT_EQ(std::strerror(EISDIR), reason);
  }
  ASSERT_TRUE(WriteBytes(dir.Path("old.rtttl"), "old"));
  std::string reason;
  EXPECT_FALSE(SaveExport(*FindExporter("rtttl"), dir.Path("old.rtttl"), piece.Input(2), reason));
  EXPECT_EQ(ExportRefusal(*FindExporter("rtttl"), piece.Input(2)), reason);
  EXPECT_EQ("トラックCはありません（トラックはA～B）", reason);
  EXPECT_EQ("old", ReadBytes(dir.Path("old.rtttl")));
  EXPECT_EQ((std::vector<std::string>{"old.rtttl"}), dir.Names());
}

TEST(ExportRefusal, SaysWhyBeforeAnyFile) {
  const TPiece piece(kTwoTracks);
  EXPECT_EQ("", ExportRefusal(*FindExporter("wav"), piece.Input()));
  EXPECT_EQ("", ExportRefusal(*FindExporter("rtttl"), piece.Input(1)));
  TMelody tooLong;
  tooLong.voices.push_back({94, std::vector<TMelodyEvent>(kMaxWavSamples / 20000 + 1, TMelodyEvent{true, 0, 192, false})});
  const TExportInput input{std::string_view(), tooLong, {}};
  EXPECT_EQ(WavRefusalText(tooLong, 22050), ExportRefusal(*FindExporter("wav"), input));
  EXPECT_NE(std::string::npos, ExportRefusal(*FindExporter("wav"), input).find("時間まで")) << ExportRefusal(*FindExporter("wav"), input);
}

// RTTTL alone holds one track: it offers the tracks with notes and says
// which it left out; every other row writes them all and says nothing.
TEST(ExportVoices, OnlyTheFileOfOneTrackOffersAndTellsWhatItLeavesOut) {
  const TPiece piece(kTwoTracks);
  for (std::size_t i = 0; i < kExporterCount; ++i) {
    const TExporter& row = kExporters[i];
    SCOPED_TRACE(row.id);
    const bool one = row.id == std::string("rtttl");
    EXPECT_EQ(one ? std::vector<int>({0, 1}) : std::vector<int>(), ExportVoices(row, piece.Input()));
    EXPECT_EQ(one ? "RTTTLにはトラックAだけを書き出しました。トラックBは書き出していません" : "",
              ExportNote(row, piece.Input()));
  }
  EXPECT_EQ("RTTTLにはトラックBだけを書き出しました。トラックAは書き出していません",
            ExportNote(*FindExporter("rtttl"), piece.Input(1)));
  const TPiece single("#TITLE \"One\"\nA\tt125 o5 c\n");
  EXPECT_EQ(std::vector<int>({0}), ExportVoices(*FindExporter("rtttl"), single.Input()));
  EXPECT_EQ("", ExportNote(*FindExporter("rtttl"), single.Input()));
}

}  // namespace
