#include "uCli.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using namespace std::string_literals;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome RunWith(QStringList args, const std::string& input = "") {
  args.prepend("kestrune-cli");
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const int status = RunCli(args, in, out, err);
  return {status, out.str(), err.str()};
}

std::string ReadBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll().toStdString();
}

void WriteBytes(const QString& path, const std::string& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

const char kSampleLog[] =
    "タイトル : Sample\n"
    "QKTファイルのサイズ：41Bytes\n"
    "QKTファイルの書き込みが終わりました。\n";

// Each test works in a folder of its own holding a copy of the worked example.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    sample_ = ReadBytes(KESTRUNE_TEST_DATA "/sample.mml");
    expected_ = ReadBytes(KESTRUNE_TEST_DATA "/sample.qkt");
    WriteBytes(Path("sample.mml"), sample_);
  }
  QString Path(const QString& name) const { return dir_.filePath(name); }

  QTemporaryDir dir_;
  std::string sample_;
  std::string expected_;
};

TEST_F(CliTest, WritesMelodyFileBesideSourceAndLogsThreeLines) {
  const Outcome r = RunWith({Path("sample.mml")});
  EXPECT_EQ(kExitWritten, r.status);
  EXPECT_EQ(kSampleLog, r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(expected_, ReadBytes(Path("sample.qkt")));
}

TEST_F(CliTest, NothingWrittenWithoutTitleOrOnFailure) {
  struct Case {
    std::string mml;
    const char* err;
  };
  const Case cases[] = {
      {"A\tt150 c\r\n", "警告：タイトルがありません。\n"},
      {"#TITLE \"x\"\nA\tt150 c x\n",
       "Error:(1)不明なコマンドです。\n"
       "エラーが発生しました。QKTファイルは作成されませんでした。\n"},
      {"", "MMLがありません\nエラーが発生しました。QKTファイルは作成されませんでした。\n"},
      // A NUL ends the text, so the title line after it is never seen.
      {"A\tt150 c\n\0#TITLE \"x\"\n"s, "警告：タイトルがありません。\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mml.c_str());
    WriteBytes(Path("piece.mml"), c.mml);
    WriteBytes(Path("piece.qkt"), "old melody");
    const Outcome r = RunWith({Path("piece.mml")});
    EXPECT_EQ(kExitNotWritten, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ("old melody", ReadBytes(Path("piece.qkt")));
  }
}

TEST_F(CliTest, UnreadableSourceIsAFileError) {
  const QString missing = Path("missing.mml");
  Outcome r = RunWith({missing});
  EXPECT_EQ(kExitFileError, r.status);
  EXPECT_EQ("ファイル " + missing.toStdString() + " は開けません\n", r.err);

  r = RunWith({dir_.path()});  // a folder is no file
  EXPECT_EQ(kExitFileError, r.status);
  EXPECT_EQ("ファイル " + dir_.path().toStdString() + " は開けません\n", r.err);
}

TEST_F(CliTest, UncreatableOutputKeepsTitleAndSizeLinesOnly) {
  // The output name is taken by a folder, which no rename can replace.
  ASSERT_TRUE(QDir(dir_.path()).mkdir("sample.qkt"));
  const Outcome r = RunWith({Path("sample.mml")});
  EXPECT_EQ(kExitFileError, r.status);
  EXPECT_EQ("タイトル : Sample\nQKTファイルのサイズ：41Bytes\n", r.out);
  EXPECT_EQ("ファイル " + Path("sample.qkt").toStdString() + " を作成できません\n", r.err);
  // No temporary file is left beside it.
  EXPECT_EQ(QStringList({"sample.mml", "sample.qkt"}),
            QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST_F(CliTest, SeveralFilesArePrefixedAndTheWorstStatusWins) {
  WriteBytes(Path("bad.mml"), "#TITLE \"x\"\nA\tc\n");  // no tempo
  const QString good = Path("sample.mml");
  const QString bad = Path("bad.mml");
  const QString missing = Path("missing.mml");
  const Outcome r = RunWith({good, bad, missing});
  EXPECT_EQ(kExitFileError, r.status);
  const std::string g = good.toStdString() + ": ";
  EXPECT_EQ(g + "タイトル : Sample\n" + g + "QKTファイルのサイズ：41Bytes\n" + g +
                "QKTファイルの書き込みが終わりました。\n",
            r.out);
  const std::string b = bad.toStdString() + ": ";
  EXPECT_EQ(b + "テンポは94,107,125,150のいずれかでなければなりません。\n" + b +
                "エラーが発生しました。QKTファイルは作成されませんでした。\n" +
                missing.toStdString() + ": ファイル " + missing.toStdString() + " は開けません\n",
            r.err);
  EXPECT_EQ(expected_, ReadBytes(Path("sample.qkt")));

  EXPECT_EQ(kExitNotWritten, RunWith({good, bad}).status);
}

TEST_F(CliTest, OutputOptionAndStandardStreams) {
  Outcome r = RunWith({"-o", Path("named.bin"), Path("sample.mml")});
  EXPECT_EQ(kExitWritten, r.status);
  EXPECT_EQ(expected_, ReadBytes(Path("named.bin")));
  EXPECT_EQ("<missing>", ReadBytes(Path("sample.qkt")));

  // Melody bytes on standard output move every log line to standard error.
  r = RunWith({"--output", "-", "-"}, sample_);
  EXPECT_EQ(kExitWritten, r.status);
  EXPECT_EQ(expected_, r.out);
  EXPECT_EQ(kSampleLog, r.err);
}

TEST_F(CliTest, TransposeShiftsEveryNote) {
  WriteBytes(Path("t.mml"), "#TITLE \"t\"\nA\tt125 c\n");
  // c of octave 4 an octave up is the block's own octave: no octave command.
  const Outcome r = RunWith({"-t", "12", "-o", "-", Path("t.mml")});
  EXPECT_EQ(kExitWritten, r.status);
  EXPECT_EQ("t\x1B$D\x36\x0F", r.out);
  EXPECT_EQ(kExitNotWritten, RunWith({"--transpose=-1", Path("t.mml")}).status);  // below the phone
}

TEST(Cli, UsageErrors) {
  const QStringList cases[] = {
      {},
      {"-"},                       // standard input needs --output
      {"-o", "x.qkt", "a.mml", "b.mml"},
      {"-t", "128", "a.mml"},
      {"-t", "-129", "a.mml"},
      {"-t", "two", "a.mml"},
      {"--bogus", "a.mml"},
      {"a.mml", "-o"},
  };
  for (const QStringList& args : cases) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const Outcome r = RunWith(args);
    EXPECT_EQ(kExitFileError, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_NE(std::string::npos, r.err.find("kestrune-cli --help"));
  }
}

TEST(Cli, HelpAndVersion) {
  EXPECT_EQ("kestrune-cli 0.1\n", RunWith({"--version"}).out);
  const Outcome help = RunWith({"-h"});
  EXPECT_EQ(kExitWritten, help.status);
  EXPECT_EQ(0u, help.out.find("Usage: kestrune-cli [OPTIONS] FILE..."));
}

}  // namespace
