/*
 * Tries TOutput against real files, links and a pipe in a temporary directory, with a string
 * stream in place of standard output. Refusal is checked as a table of targets and sources; Write
 * and WriteFrom are then run to both kinds of output and their bytes read back. The terminal is
 * just a constructor flag, so no real one is needed.
 */
#include "uOutput.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>

#include "uTestFiles.h"

namespace {

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteBytes(Path("piece.mml"), "mml"));
    // The link's target is relative and so is resolved from the link's own directory, where
    // piece.mml lies.
    ASSERT_EQ(0, symlink("piece.mml", Path("link.qkt").c_str()));
    ASSERT_EQ(0, link(Path("piece.mml").c_str(), Path("hard.qkt").c_str()));
    ASSERT_EQ(0, mkfifo(Path("pipe").c_str(), 0600));
  }
  std::string Path(const std::string& name) const { return dir_.Path(name); }

  TTempDir dir_;
  std::ostringstream out_;
};

TEST_F(OutputTest, RefusesTheSourceATerminalForBinaryBytesAndAPipe) {
  // The terminal flag matters only for "-": the row writing binary bytes to new.qkt has it set and
  // is still allowed.
  const struct {
    std::string target;
    std::string source;
    bool binary;
    bool terminal;
    TOutputRefusal refusal;
  } cases[] = {
      {Path("piece.mml"), Path("piece.mml"), false, false, TOutputRefusal::kIsSource},
      {Path("link.qkt"), Path("piece.mml"), true, false, TOutputRefusal::kIsSource},
      {Path("hard.qkt"), Path("piece.mml"), true, false, TOutputRefusal::kIsSource},
      {Path("new.qkt"), Path("piece.mml"), true, false, TOutputRefusal::kNone},
      {Path("new.qkt"), "-", true, true, TOutputRefusal::kNone},
      {"-", "-", true, true, TOutputRefusal::kTerminal},
      {"-", "-", false, true, TOutputRefusal::kNone},  // text a terminal shows
      {"-", Path("piece.mml"), true, false, TOutputRefusal::kNone},
      {Path("pipe"), Path("piece.mml"), true, false, TOutputRefusal::kNoFile},
      {"/dev/null", Path("piece.mml"), false, false, TOutputRefusal::kNoFile},
      {dir_.path(), Path("piece.mml"), false, false, TOutputRefusal::kNone},  // the save says EISDIR
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + " from " + c.source);
    EXPECT_EQ(c.refusal, TOutput(c.target, out_, c.terminal).Refusal(c.source, c.binary));
  }
  EXPECT_EQ("ファイル x は元のファイルそのものなので書き込みません",
            RefusalText(TOutputRefusal::kIsSource, "x"));
  EXPECT_EQ("ファイル x を作成できません", RefusalText(TOutputRefusal::kNoFile, "x"));
  // The C library's words for EPERM.
  EXPECT_EQ("Operation not permitted", RefusalReason(TOutputRefusal::kNoFile));
}

TEST_F(OutputTest, WritesAFileWholeOrStandardOutput) {
  int error = 0;
  ASSERT_TRUE(TOutput(Path("a.qkt"), out_).Write("melody", error));
  EXPECT_EQ("melody", ReadBytes(Path("a.qkt")));
  ASSERT_TRUE(TOutput("-", out_).Write("bytes", error));
  EXPECT_EQ("bytes", out_.str());
  // ReadBytes answers "<missing>" for a file that is not there: "-" must not become a file's name.
  EXPECT_EQ("<missing>", ReadBytes(Path("-")));
  // The save's own rules stand behind Refusal.
  EXPECT_FALSE(TOutput(Path("pipe"), out_).Write("x", error));
  EXPECT_EQ(EPERM, error);
}

// A writer that seeks back to its start, as a WAV file's header is written
// last: its bytes reach a file and standard output alike.
TEST_F(OutputTest, WriteFromTakesASeekingWriter) {
  const auto fill = [](int fd, std::string&) {
    // Writes eight bytes, then puts "head" over the four dots at offset 0, giving "headbody". A
    // pipe would fail the pwrite, so success on "-" shows the staging file at work.
    return write(fd, "....body", 8) == 8 && pwrite(fd, "head", 4, 0) == 4;
  };
  std::string reason;
  ASSERT_TRUE(TOutput(Path("a.wav"), out_).WriteFrom(fill, reason)) << reason;
  EXPECT_EQ("headbody", ReadBytes(Path("a.wav")));
  ASSERT_TRUE(TOutput("-", out_).WriteFrom(fill, reason)) << reason;
  // The fixture is new for each test, so out_ holds only this write.
  EXPECT_EQ("headbody", out_.str());

  // A writer that fails leaves the old file and says why.
  const auto failing = [](int fd, std::string& why) {
    (void)!write(fd, "half", 4);
    why = "too long";
    return false;
  };
  // Relies on the a.wav written above: the four bytes of "half" must not show in it afterwards.
  EXPECT_FALSE(TOutput(Path("a.wav"), out_).WriteFrom(failing, reason));
  EXPECT_EQ("too long", reason);
  EXPECT_EQ("headbody", ReadBytes(Path("a.wav")));
}

}  // namespace
