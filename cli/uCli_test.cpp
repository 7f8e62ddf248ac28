#include "uCli.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "uAllocHook.h"
#include "uTestFiles.h"

namespace {

using namespace std::string_literals;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome RunWith(std::vector<std::string> args, const std::string& input = "") {
  args.insert(args.begin(), "kestrune-cli");
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const int status = RunCli(args, in, out, err);
  return {status, out.str(), err.str()};
}

const char kSampleLog[] =
    "タイトル : Sample\n"
    "QKTファイルのサイズ：41Bytes\n"
    "QKTファイルの書き込みが終わりました。\n";

// Each test works in a folder of its own holding a copy of the worked example.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    sample_ = ReadBytes(KESTRUNE_TEST_DATA "/sample.mml");
    expected_ = ReadBytes(KESTRUNE_TEST_DATA "/sample.qkt");
    WriteBytes(Path("sample.mml"), sample_);
  }
  std::string Path(const std::string& name) const { return dir_.Path(name); }

  TTempDir dir_;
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
  const std::string missing = Path("missing.mml");
  Outcome r = RunWith({missing});
  EXPECT_EQ(kExitFileError, r.status);
  EXPECT_EQ("ファイル " + missing + " は開けません\n", r.err);

  r = RunWith({dir_.path()});  // a folder is no file
  EXPECT_EQ(kExitFileError, r.status);
  EXPECT_EQ("ファイル " + dir_.path() + " は開けません\n", r.err);
}

TEST_F(CliTest, UncreatableOutputKeepsTitleAndSizeLinesOnly) {
  // The output name is taken by a folder, which no rename can replace.
  ASSERT_EQ(0, mkdir(Path("sample.qkt").c_str(), 0700));
  const Outcome r = RunWith({Path("sample.mml")});
  EXPECT_EQ(kExitFileError, r.status);
  EXPECT_EQ("タイトル : Sample\nQKTファイルのサイズ：41Bytes\n", r.out);
  EXPECT_EQ("ファイル " + Path("sample.qkt") + " を作成できません\n", r.err);
  // No temporary file is left beside it.
  EXPECT_EQ((std::vector<std::string>{"sample.mml", "sample.qkt"}), dir_.Names());
}

TEST_F(CliTest, SeveralFilesArePrefixedAndTheWorstStatusWins) {
  WriteBytes(Path("bad.mml"), "#TITLE \"x\"\nA\tc\n");  // no tempo
  const std::string good = Path("sample.mml");
  const std::string bad = Path("bad.mml");
  const std::string missing = Path("missing.mml");
  const Outcome r = RunWith({good, bad, missing});
  EXPECT_EQ(kExitFileError, r.status);
  const std::string g = good + ": ";
  EXPECT_EQ(g + "タイトル : Sample\n" + g + "QKTファイルのサイズ：41Bytes\n" + g +
                "QKTファイルの書き込みが終わりました。\n",
            r.out);
  const std::string b = bad + ": ";
  EXPECT_EQ(b + "テンポは94,107,125,150のいずれかでなければなりません。\n" + b +
                "エラーが発生しました。QKTファイルは作成されませんでした。\n" +
                missing + ": ファイル " + missing + " は開けません\n",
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

// What people have on their disks: each gets the piece's own message or its
// file, and the run goes on to the next file.
TEST_F(CliTest, HostileSourcesGetTheirOwnMessage) {
  const std::string digits(1000000, '9');
  const std::string tempoError =
      "テンポは94,107,125,150のいずれかでなければなりません。\n";
  const std::string lengthError = "Error:(1)音長の指定が不正です。\n";
  struct Case {
    const char* label;
    std::string mml;
    int status;
    std::string firstLine;  // of standard error, or of standard output on success
  };
  const Case cases[] = {
      {"a line of ten million notes", "#TITLE \"x\"\nA\tt150 " + std::string(10000000, 'c'),
       kExitWritten, "タイトル : x\n"},
      {"a line of ten million blanks", "#TITLE \"x\"\nA\t" + std::string(10000000, ' '),
       kExitWritten, "タイトル : x\n"},
      {"a million digits after o", "#TITLE \"x\"\nA\tt150 o" + digits, kExitNotWritten,
       "Error:(1)音程が範囲外です。\n"},
      {"after l", "#TITLE \"x\"\nA\tt150 l" + digits, kExitNotWritten, lengthError},
      {"after t", "#TITLE \"x\"\nA\tt" + digits + " c", kExitNotWritten, tempoError},
      {"after a note", "#TITLE \"x\"\nA\tt150 c" + digits, kExitNotWritten, lengthError},
      {"after a rest", "#TITLE \"x\"\nA\tt150 r" + digits, kExitNotWritten, lengthError},
      {"after @", "#TITLE \"x\"\nA\tt150 @" + digits + " c", kExitWritten,
       "タイトル : x\n"},
      {"binary junk", "\x89PNG\r\n\x1A\n\xFF\xFE\x01\x02A\t\x80"s, kExitNotWritten,
       "警告：タイトルがありません。\n"},
      {"a lone lead byte ends the title", "#TITLE \"AB\x82\"\nA\tt150 c", kExitWritten,
       "タイトル : AB\uFFFD\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteBytes(Path("piece.mml"), c.mml);
    const Outcome r = RunWith({Path("piece.mml")});
    EXPECT_EQ(c.status, r.status);
    const std::string& shown = c.status == kExitWritten ? r.out : r.err;
    EXPECT_EQ(c.firstLine, shown.substr(0, shown.find('\n') + 1));
  }

  // The lone lead byte becomes a pair with 0x00 and its mode is closed.
  EXPECT_EQ("AB\x1B$B$\x02\x1B(B\x1B$D!(!#6\x0F", ReadBytes(Path("piece.qkt")));
}

TEST_F(CliTest, NamesWithJapaneseAndBlanksWork) {
  WriteBytes(Path("曲 の 名前.mml"), sample_);
  EXPECT_EQ(kExitWritten, RunWith({Path("曲 の 名前.mml")}).status);
  EXPECT_EQ(expected_, ReadBytes(Path("曲 の 名前.qkt")));
}

TEST_F(CliTest, UnreadableFileIsReportedAndTheRunGoesOn) {
  // Opens, then fails to read: the kernel refuses reads at address 0.
  const std::string unreadable = "/proc/self/mem";
  const Outcome r = RunWith({unreadable, Path("sample.mml")});
  EXPECT_EQ(kExitFileError, r.status);
  EXPECT_EQ(unreadable + ": ファイル " + unreadable + " は開けません\n",
            r.err);
  EXPECT_EQ(expected_, ReadBytes(Path("sample.qkt")));
}

// A disk that fills up half way: the old melody file stays whole and no
// temporary file is left beside it.
TEST_F(CliTest, FullDiskKeepsTheOldMelodyFile) {
  WriteBytes(Path("sample.qkt"), "old melody");
  rlimit saved{};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 16;  // bytes: the 41-byte file cannot be written
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  const Outcome r = RunWith({Path("sample.mml")});
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(kExitFileError, r.status);
  EXPECT_EQ("ファイル " + Path("sample.qkt") + " を作成できません\n", r.err);
  EXPECT_EQ("old melody", ReadBytes(Path("sample.qkt")));
  EXPECT_EQ((std::vector<std::string>{"sample.mml", "sample.qkt"}), dir_.Names());
}

TEST_F(CliTest, OutputFolderThatCannotTakeTheFile) {
  WriteBytes(Path("plain"), "a file, not a folder");
  const std::string targets[] = {Path("no/such/folder/x.qkt"), Path("plain/x.qkt")};
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    const Outcome r = RunWith({"-o", target, Path("sample.mml")});
    EXPECT_EQ(kExitFileError, r.status);
    EXPECT_EQ("ファイル " + target + " を作成できません\n", r.err);
  }
}

TEST_F(CliTest, ReadOnlyFolderKeepsTheOldMelodyFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  WriteBytes(Path("sample.qkt"), "old melody");
  ASSERT_EQ(0, chmod(dir_.path().c_str(), 0500));
  const Outcome r = RunWith({Path("sample.mml")});
  chmod(dir_.path().c_str(), 0700);
  EXPECT_EQ(kExitFileError, r.status);
  EXPECT_EQ("old melody", ReadBytes(Path("sample.qkt")));
}

TEST_F(CliTest, MemoryExhaustedIsReportedAndTheNextFileCompiles) {
  WriteBytes(Path("big.mml"), "#TITLE \"x\"\nA\tt150 " + std::string(4 << 20, 'c'));
  Outcome r;
  {
    TFailLargeAllocations outOfMemory(1 << 20);
    r = RunWith({Path("big.mml"), Path("sample.mml")});
  }
  EXPECT_EQ(kExitFileError, r.status);
  EXPECT_EQ(Path("big.mml") + ": メモリが不足しています。\n", r.err);
  EXPECT_EQ("<missing>", ReadBytes(Path("big.qkt")));
  EXPECT_EQ(expected_, ReadBytes(Path("sample.qkt")));
}

TEST(Cli, UsageErrors) {
  const std::vector<std::string> cases[] = {
      {},
      {"-"},                       // standard input needs --output
      {"-o", "", "a.mml"},
      {"-o", "x.qkt", "a.mml", "b.mml"},
      {"-t", "128", "a.mml"},
      {"-t", "-129", "a.mml"},
      {"-t", "two", "a.mml"},
      {"--bogus", "a.mml"},
      {"a.mml", "-o"},
      {"-x", "a.mml"},
      {"-t", "+", "a.mml"},
      {"--dump", "a.qkt", "b.mml"},
      {"--dump"},
      {"--wav", "a.wav", "a.mml", "b.mml"},
      {"--midi", "a.mid", "-o", "x.qkt", "a.mml"},
      {"--wav", "a.wav"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args.empty() ? "(none)" : args.back());
    const Outcome r = RunWith(args);
    EXPECT_EQ(kExitFileError, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_NE(std::string::npos, r.err.find("kestrune-cli --help"));
  }
}

// The option forms scripts use: attached values, "=", "--" before a FILE
// that starts with "-", and a negative transposition as its own word.
TEST_F(CliTest, OptionForms) {
  WriteBytes(Path("-piece.mml"), sample_);
  const std::vector<std::string> cases[] = {
      {"-o" + Path("a.qkt"), Path("sample.mml")},
      {"--output=" + Path("a.qkt"), Path("sample.mml")},
      {"-o", Path("a.qkt"), "--", Path("sample.mml")},
      {"-t", "-0", "-o", Path("a.qkt"), Path("sample.mml")},
      {"--transpose=+0", "-t0", "-o", Path("a.qkt"), Path("sample.mml")},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args[0]);
    std::remove(Path("a.qkt").c_str());
    EXPECT_EQ(kExitWritten, RunWith(args).status);
    EXPECT_EQ(expected_, ReadBytes(Path("a.qkt")));
  }
  // A relative FILE that starts with "-" once options are over.
  ASSERT_EQ(0, chdir(dir_.path().c_str()));
  EXPECT_EQ(kExitWritten, RunWith({"--", "-piece.mml"}).status);
  EXPECT_EQ(expected_, ReadBytes(Path("-piece.qkt")));
}

TEST_F(CliTest, DumpGivesMmlThatCompilesToTheSameBytes) {
  WriteBytes(Path("sample.qkt"), expected_);
  Outcome r = RunWith({"--dump", Path("sample.qkt")});
  EXPECT_EQ(kExitWritten, r.status);
  EXPECT_EQ("#TITLE \"Sample\"\n"
            "A\tt150 c4 d8 e8 o5 c2. r4 o6 c4 o4 g1\n"
            "B\tt150 r2 o5 e2\n",
            r.out);
  EXPECT_EQ("", r.err);

  // As a Shift_JIS file, ready to compile again.
  r = RunWith({"--dump", Path("sample.qkt"), "-o", Path("back.mml")});
  EXPECT_EQ(kExitWritten, r.status);
  EXPECT_EQ(kExitWritten, RunWith({"-o", Path("again.qkt"), Path("back.mml")}).status);
  EXPECT_EQ(expected_, ReadBytes(Path("again.qkt")));

  WriteBytes(Path("cut.qkt"), expected_.substr(0, 20));
  r = RunWith({"--dump", Path("cut.qkt")});
  EXPECT_EQ(kExitNotWritten, r.status);
  EXPECT_EQ(Path("cut.qkt") + ": offset 20: expected a block body code or SI, found the end of the file\n",
            r.err);
}

TEST_F(CliTest, WavAndMidiFromMmlOrMelodyFile) {
  WriteBytes(Path("sample.qkt"), expected_);
  Outcome r = RunWith({"--wav", Path("a.wav"), "--midi", Path("a.mid"), Path("sample.mml")});
  EXPECT_EQ(kExitWritten, r.status) << r.err;
  EXPECT_EQ("WAVファイルの書き出しが終わりました。\nMIDIファイルの書き出しが終わりました。\n", r.out);
  EXPECT_EQ("RIFF", ReadBytes(Path("a.wav")).substr(0, 4));
  EXPECT_EQ("MThd", ReadBytes(Path("a.mid")).substr(0, 4));
  EXPECT_EQ("<missing>", ReadBytes(Path("sample.qkt.wav")));

  EXPECT_EQ(kExitWritten, RunWith({"--wav", Path("b.wav"), Path("sample.qkt")}).status);
  EXPECT_EQ(ReadBytes(Path("a.wav")), ReadBytes(Path("b.wav")));  // the same melody

  WriteBytes(Path("bad.mml"), "#TITLE \"x\"\nA\tc\n");
  r = RunWith({"--midi", Path("bad.mid"), Path("bad.mml")});
  EXPECT_EQ(kExitNotWritten, r.status);
  EXPECT_EQ("テンポは94,107,125,150のいずれかでなければなりません。\n"
            "エラーが発生しました。QKTファイルは作成されませんでした。\n",
            r.err);
  EXPECT_EQ("<missing>", ReadBytes(Path("bad.mid")));

  for (const char* target : {"no/such/folder/a.wav", "no/such/folder/a.mid"}) {
    const bool wav = std::string(target).back() == 'v';
    r = RunWith({wav ? "--wav" : "--midi", Path(target), Path("sample.mml")});
    EXPECT_EQ(kExitFileError, r.status);
    EXPECT_EQ("ファイル " + Path(target) + " を作成できません\n", r.err);  // and nothing else
  }
}

// 髙 and 﨑 (lead bytes 0xFB and 0xFA) and ① write rows outside JIS X 0208;
// every command that reads the melody file back takes them.
TEST_F(CliTest, TitleOfExtensionCharactersDumpsRecompilesAndPlays) {
  const std::string qkt = ReadBytes(KESTRUNE_TEST_DATA "/title_cp932_extensions.qkt");
  WriteBytes(Path("ext.mml"), ReadBytes(KESTRUNE_TEST_DATA "/title_cp932_extensions.mml"));
  ASSERT_EQ(kExitWritten, RunWith({Path("ext.mml")}).status);
  ASSERT_EQ(qkt, ReadBytes(Path("ext.qkt")));

  Outcome r = RunWith({"--dump", Path("ext.qkt")});
  EXPECT_EQ(kExitWritten, r.status);
  EXPECT_EQ("#TITLE \"髙橋①﨑\"\n"
            "A\tt107 o5 c8 d8 e8 f8 g4 o6 c4\n"
            "B\tt107 c2 g2\n",
            r.out);
  EXPECT_EQ("", r.err);
  r = RunWith({"--dump", Path("ext.qkt"), "-o", Path("back.mml")});
  EXPECT_EQ(kExitWritten, r.status) << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0u, ReadBytes(Path("back.mml")).find("#TITLE \"\xFB\xFC\x8B\xB4\x87\x40\xFA\xB1\"\r\n"));
  EXPECT_EQ(kExitWritten, RunWith({"-o", Path("again.qkt"), Path("back.mml")}).status);
  EXPECT_EQ(qkt, ReadBytes(Path("again.qkt")));

  for (const char* file : {"ext.mml", "ext.qkt"}) {
    SCOPED_TRACE(file);
    const std::string name = file;
    r = RunWith({"--wav", Path(name + ".wav"), "--midi", Path(name + ".mid"), Path(file)});
    EXPECT_EQ(kExitWritten, r.status) << r.err;
    EXPECT_EQ("", r.err);
  }
  EXPECT_EQ("RIFF", ReadBytes(Path("ext.mml.wav")).substr(0, 4));
  EXPECT_EQ(ReadBytes(Path("ext.mml.wav")), ReadBytes(Path("ext.qkt.wav")));
  EXPECT_EQ("MThd", ReadBytes(Path("ext.mml.mid")).substr(0, 4));
  EXPECT_EQ(ReadBytes(Path("ext.mml.mid")), ReadBytes(Path("ext.qkt.mid")));
}

// A title that was no CP932 text still dumps, with a warning, and plays.
TEST_F(CliTest, TitleOfNoCharactersDumpsWithAWarningAndPlays) {
  WriteBytes(Path("cut.mml"), "#TITLE \"A\x82\"\nA\tt125 c\n");  // a lead byte last
  ASSERT_EQ(kExitWritten, RunWith({Path("cut.mml")}).status);
  Outcome r = RunWith({"--dump", Path("cut.qkt"), "-o", Path("back.mml")});
  EXPECT_EQ(kExitWritten, r.status);
  EXPECT_EQ("警告：タイトルの 1 文字は CP932 の文字ではなく、元のバイトに戻せたとは限りません。\n", r.err);
  EXPECT_EQ(kExitWritten, RunWith({"-o", Path("again.qkt"), Path("back.mml")}).status);
  EXPECT_EQ(ReadBytes(Path("cut.qkt")), ReadBytes(Path("again.qkt")));
  r = RunWith({"--wav", Path("cut.wav"), "--midi", Path("cut.mid"), Path("cut.qkt")});
  EXPECT_EQ(kExitWritten, r.status) << r.err;
  EXPECT_EQ("RIFF", ReadBytes(Path("cut.wav")).substr(0, 4));
}

TEST(Cli, HelpAndVersion) {
  EXPECT_EQ("kestrune-cli 0.1\n", RunWith({"--version"}).out);
  const Outcome help = RunWith({"-h"});
  EXPECT_EQ(kExitWritten, help.status);
  EXPECT_EQ(0u, help.out.find("Usage: kestrune-cli [OPTIONS] FILE..."));
}

}  // namespace
