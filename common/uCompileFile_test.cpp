#include "uCompileFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "uConverterMessages.h"
#include "uMessages.h"
#include "uTestFiles.h"

namespace {

using Lines = std::vector<std::string>;

struct FlowCase {
  const char* label;
  bool exists;             // false: there is no MML file
  std::string mml;
  bool targetIsFolder;     // the melody file's name is taken by a folder
  TCompileOutcome outcome;
  Lines log;
  std::string title;
  std::string melody;      // what comes back
  std::string onDisk;      // what the target holds afterwards; a folder reads as "<missing>"
  int error;               // the errno handed back
  std::vector<int> codes;  // of the diagnostics
};

// Every way the compile command on one file ends, as a front end gets it
// back, with an older melody file in the target's place.
TEST(CompileFile, EachOutcomeWithItsLogAndFile) {
  const std::string sample = ReadBytes(KESTRUNE_TEST_DATA "/sample.mml");
  const std::string qkt = ReadBytes(KESTRUNE_TEST_DATA "/sample.qkt");
  const std::string untitled = sample.substr(sample.find('\n') + 1);
  const std::string blocks = qkt.substr(6);  // past the title "Sample"
  const std::string old = "old melody";
  const std::string titleLine = kLogTitle + std::string("Sample");
  const FlowCase cases[] = {
      {"unreadable", false, "", false, TCompileOutcome::kCannotRead, {}, "", "", old, ENOENT, {}},
      {"failing", true, sample + "C\tt150 x\r\n", false, TCompileOutcome::kFailed,
       {"Error:(3)" + kUnknownCommandText, kLogFailed}, "", "", old, 0, {kUnknownCommand}},
      {"no title", true, untitled, false, TCompileOutcome::kNoTitle, {kLogNoTitle}, "", blocks, old, 0, {}},
      {"written", true, sample, false, TCompileOutcome::kWritten,
       {titleLine, SizeLine(qkt.size()), kLogWritten}, "Sample", qkt, qkt, 0, {}},
      {"unwritable", true, sample, true, TCompileOutcome::kCannotWrite,
       {titleLine, SizeLine(qkt.size())}, "Sample", qkt, "<missing>", EISDIR, {}},
      {"warned", true, "X t150 c\n" + sample, false, TCompileOutcome::kWritten,
       {titleLine, SizeLine(qkt.size()), kLogWritten}, "Sample", qkt, qkt, 0, {kNoSeparator}},
  };
  for (const FlowCase& c : cases) {
    SCOPED_TRACE(c.label);
    TTempDir dir;
    const std::string path = dir.Path("piece.mml");
    if (c.exists) {
      ASSERT_TRUE(WriteBytes(path, c.mml));
    }
    if (c.targetIsFolder) {
      ASSERT_EQ(0, mkdir(dir.Path("piece.qkt").c_str(), 0700));
    } else {
      ASSERT_TRUE(WriteBytes(dir.Path("piece.qkt"), old));
    }
    const TCompileFileResult result = CompileFile(path, 0);
    EXPECT_EQ(c.outcome, result.outcome);
    EXPECT_EQ(c.log, result.log);
    EXPECT_EQ(c.title, result.title);
    EXPECT_EQ(c.melody, result.melody);
    EXPECT_EQ(dir.Path("piece.qkt"), result.target);
    EXPECT_EQ(c.onDisk, ReadBytes(result.target));
    EXPECT_EQ(c.error, result.error);
    std::vector<int> codes;
    for (const TDiagnostic& d : result.diagnostics) {
      codes.push_back(d.code);
      // Each points into the lines the result holds.
      EXPECT_LT(d.line, static_cast<int>(result.source.size()));
    }
    EXPECT_EQ(c.codes, codes);
    const Lines names = c.exists ? Lines{"piece.mml", "piece.qkt"} : Lines{"piece.qkt"};
    EXPECT_EQ(names, dir.Names());  // and no temporary file
  }
}

struct NameCase {
  const char* path;
  const char* qkt;
};

// UTF-8: 曲 is E6 9B B2, 音楽 is E9 9F B3 E6 A5 BD.
const NameCase kNameCases[] = {
    {"/home/u/song.mml", "/home/u/song.qkt"},
    {"song.mml", "song.qkt"},
    {"/home/u/song.MML", "/home/u/song.qkt"},
    {"/home/u/song", "/home/u/song.qkt"},           // no extension: appended
    {"/home/u/a.b.mml", "/home/u/a.b.qkt"},         // only the last dot counts
    {"/home/u.d/song", "/home/u.d/song.qkt"},       // dot in the folder only
    {"/home/u.d/song.mml", "/home/u.d/song.qkt"},
    {"/home/u/song.", "/home/u/song.qkt"},
    {"/home/u/\xE6\x9B\xB2.mml", "/home/u/\xE6\x9B\xB2.qkt"},  // 曲.mml
    {"/\xE9\x9F\xB3\xE6\xA5\xBD.d/\xE6\x9B\xB2",                // 音楽.d/曲
     "/\xE9\x9F\xB3\xE6\xA5\xBD.d/\xE6\x9B\xB2.qkt"},
#ifdef _WIN32
    {"C:\\music\\song.mml", "C:\\music\\song.qkt"},
    {"C:\\music.d\\song", "C:\\music.d\\song.qkt"},  // "\" ends the folder
    {"C:song", "C:song.qkt"},                        // so does ":"
    {"C:\\m.d/song", "C:\\m.d/song.qkt"},
#endif
};

TEST(QktFileName, ReplacesTheLastPartsExtension) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(std::string(c.qkt), QktFileName(c.path));
  }
}

TEST(SizeLine, FillsInTheByteCount) {
  // QKTファイルのサイズ：41Bytes
  EXPECT_EQ(std::string("QKT\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x83\x54"
                        "\x83\x43\x83\x59\x81\x46" "41Bytes"),
            SizeLine(41));
  // QKTファイルのサイズ：0Bytes
  EXPECT_EQ(std::string("QKT\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x83\x54"
                        "\x83\x43\x83\x59\x81\x46" "0Bytes"),
            SizeLine(0));
}

// The front ends show these bytes as they are, so the wording is fixed here.
TEST(LogTexts, AreTheCp932Texts) {
  // タイトル : 
  EXPECT_EQ(std::string("\x83\x5E\x83\x43\x83\x67\x83\x8B : "), kLogTitle);
  // QKTファイルのサイズ：%1Bytes
  EXPECT_EQ(std::string("QKT\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x83\x54"
                        "\x83\x43\x83\x59\x81\x46%1Bytes"),
            MessageCp932(TMessage::kLogSize));
  // QKTファイルの書き込みが終わりました。
  EXPECT_EQ(std::string("QKT\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x8F\x91"
                        "\x82\xAB\x8D\x9E\x82\xDD\x82\xAA\x8F\x49\x82\xED\x82"
                        "\xE8\x82\xDC\x82\xB5\x82\xBD\x81\x42"),
            kLogWritten);
  // エラーが発生しました。QKTファイルは作成されませんでした。
  EXPECT_EQ(std::string("\x83\x47\x83\x89\x81\x5B\x82\xAA\x94\xAD\x90\xB6\x82"
                        "\xB5\x82\xDC\x82\xB5\x82\xBD\x81\x42QKT\x83\x74\x83"
                        "\x40\x83\x43\x83\x8B\x82\xCD\x8D\xEC\x90\xAC\x82\xB3"
                        "\x82\xEA\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82"
                        "\xBD\x81\x42"),
            kLogFailed);
  // 警告：タイトルがありません。
  EXPECT_EQ(std::string("\x8C\x78\x8D\x90\x81\x46\x83\x5E\x83\x43\x83\x67\x83"
                        "\x8B\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1"
                        "\x81\x42"),
            kLogNoTitle);
}

}  // namespace

namespace {

struct LogCase {
  const char* label;
  std::string mml;  // CP932
  TLogEnd end;
  std::string lines;  // "kind:diagnostic:text" a line, text UTF-8, joined by "|"
};

const LogCase kLogCases[] = {
    {"a warning before the error stays before it; the failure line last",
     "#TITLE \"x\"\nA t125 c\nA\tc x", TLogEnd::kWritten,
     "warning:0:警告：トラック名の後がタブでないため、この行はどのトラックにも入りません。"
     "トラック名の後にはタブを入れてください。|error:1:Error:(2)不明なコマンドです。|"
     "error:-1:エラーが発生しました。QKTファイルは作成されませんでした。"},
    {"the note under a failure is no line of its own", "#TITLE \"x\"\nA\to7 c", TLogEnd::kWritten,
     "error:0:Error:(1)音程が携帯電話でサポートされている範囲を越えました。|"
     "error:-1:エラーが発生しました。QKTファイルは作成されませんでした。"},
    {"no title: its line first, then the warnings", "A\tt125 c\n #TITLE \"x\"", TLogEnd::kWritten,
     "warning:-1:警告：タイトルがありません。|"
     "warning:0:警告：行頭に空白があるため、この#TITLE行は無視されます。"},
    {"written: the warnings, then the title, the size and the written line",
     "#TITLE \"ab\"\nA\tt125 c\n#TITLE \"y\"", TLogEnd::kWritten,
     "warning:0:警告：#TITLE行は最初の1行だけが使われます。この行は無視されます。|info:-1:タイトル : ab|"
     "info:-1:QKTファイルのサイズ：9Bytes|info:-1:QKTファイルの書き込みが終わりました。"},
    {"not saved: no written line", "#TITLE \"ab\"\nA\tt125 c", TLogEnd::kSized,
     "info:-1:タイトル : ab|info:-1:QKTファイルのサイズ：9Bytes"},
    {"findings only, even without a title", "A\tt125 c\n#TITLE \"y\"", TLogEnd::kFindings, ""},
};

TEST(CompileLog, GivesTheCommandLinesLinesInItsOrderWithTheirKinds) {
  for (const LogCase& c : kLogCases) {
    SCOPED_TRACE(c.label);
    const TChecked checked = Check(c.mml);
    std::string lines;
    for (const TLogLine& line : CompileLog(checked, c.end)) {
      if (!lines.empty()) lines += '|';
      lines += std::string(LogKindName(line.kind)) + ":" + std::to_string(line.diagnostic) + ":" +
               Cp932ToUtf8(line.text);
      // What a report without a place says leaves the lead out.
      if (line.lead > 0) {
        EXPECT_EQ(Utf8ToCp932("警告："), line.text.substr(0, line.lead));
      }
    }
    EXPECT_EQ(c.lines, lines);
  }
}

}  // namespace
