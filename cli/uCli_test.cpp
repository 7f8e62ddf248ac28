#include "uCli.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <stdio_ext.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "uAllocHook.h"
#include "uFrontEnd.h"
#include "uMMLCnv.h"
#include "uMidiFixture.h"
#include "uTestFiles.h"

namespace {

using namespace std::string_literals;

// The names in folder, hidden ones included, sorted.
std::vector<std::string> TTempDirNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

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

// The lines of old in a stream, as a script reads them: without the lines
// of an excerpt, which begin with a blank.
std::string OldLines(const std::string& text) {
  std::istringstream lines(text);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] != ' ') kept += line + '\n';
  }
  return kept;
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
    EXPECT_EQ(c.err, OldLines(r.err));
    EXPECT_EQ("old melody", ReadBytes(Path("piece.qkt")));
  }
}

TEST_F(CliTest, UnreadableSourceIsAFileError) {
  const std::string missing = Path("missing.mml");
  Outcome r = RunWith({missing});
  EXPECT_EQ(kExitFileError, r.status);
  EXPECT_EQ("ファイル " + missing + " は開けません\n", OldLines(r.err));

  r = RunWith({dir_.path()});  // a folder is no file
  EXPECT_EQ(kExitFileError, r.status);
  EXPECT_EQ("ファイル " + dir_.path() + " は開けません\n", OldLines(r.err));
}

TEST_F(CliTest, UncreatableOutputKeepsTitleAndSizeLinesOnly) {
  // The output name is taken by a folder, which no rename can replace.
  ASSERT_EQ(0, mkdir(Path("sample.qkt").c_str(), 0700));
  const Outcome r = RunWith({Path("sample.mml")});
  EXPECT_EQ(kExitFileError, r.status);
  EXPECT_EQ("タイトル : Sample\nQKTファイルのサイズ：41Bytes\n", r.out);
  EXPECT_EQ("ファイル " + Path("sample.qkt") + " を作成できません\n", OldLines(r.err));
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
            OldLines(r.err));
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
            OldLines(r.err));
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
  EXPECT_EQ("ファイル " + Path("sample.qkt") + " を作成できません\n", OldLines(r.err));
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
    EXPECT_EQ("ファイル " + target + " を作成できません\n", OldLines(r.err));
  }
}

// A writable file in a read-only folder is written in place (see
// SaveWholeFile's tests); a read-only one is kept.
TEST_F(CliTest, ReadOnlyFolderKeepsTheOldMelodyFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  WriteBytes(Path("sample.qkt"), "old melody");
  ASSERT_EQ(0, chmod(Path("sample.qkt").c_str(), 0444));
  ASSERT_EQ(0, chmod(dir_.path().c_str(), 0500));
  const Outcome r = RunWith({Path("sample.mml")});
  chmod(dir_.path().c_str(), 0700);
  EXPECT_EQ(kExitFileError, r.status);
  EXPECT_EQ("ファイル " + Path("sample.qkt") + " を作成できません\n Permission denied\n", r.err);
  EXPECT_EQ("old melody", ReadBytes(Path("sample.qkt")));
}

// A stream that takes nothing, as standard output on a full disk does.
class TFullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type) override {
    errno = ENOSPC;
    return traits_type::eof();
  }
  std::streamsize xsputn(const char*, std::streamsize) override {
    errno = ENOSPC;
    return 0;
  }
};

// A shell command's success, its output thrown away.
bool Shell(const std::string& command) {
  return std::system(("{ " + command + "; } >/dev/null 2>&1").c_str()) == 0;
}

// Every writer (melody file, WAV, MIDI, MML, RTTTL) under every fault of the disk
// it writes to: each fails with exit 2, the old file is left as it was and
// nothing is left beside it.
TEST_F(CliTest, EveryWriterUnderEveryFaultKeepsTheOldFile) {
  WriteBytes(Path("sample.qkt"), expected_);
  struct Writer {
    const char* name;
    std::vector<std::string> args;  // before the target
    std::vector<std::string> after;  // after it
  };
  const Writer writers[] = {
      {"melody", {"-o"}, {Path("sample.mml")}},
      {"WAV", {"--wav"}, {Path("sample.mml")}},
      {"MIDI", {"--midi"}, {Path("sample.qkt")}},
      {"MML", {"--dump", Path("sample.qkt"), "-o"}, {}},
      {"RTTTL", {"--rtttl-voice", "B", "--rtttl"}, {Path("sample.mml")}},
  };
  struct Fault {
    const char* name;
    // Turns the folder where the old file is into the fault; false when it
    // cannot be had here.
    std::function<bool(const std::string& folder)> make;
    std::function<void(const std::string& folder)> undo;
  };
  const std::string image = Path("small.img");
  const Fault faults[] = {
      {"file size limit",
       [](const std::string&) {
         rlimit small{};
         getrlimit(RLIMIT_FSIZE, &small);
         small.rlim_cur = 16;  // bytes: no output is that small
         std::signal(SIGXFSZ, SIG_IGN);
         return setrlimit(RLIMIT_FSIZE, &small) == 0;
       },
       [](const std::string&) {
         rlimit all{};
         getrlimit(RLIMIT_FSIZE, &all);
         all.rlim_cur = all.rlim_max;
         setrlimit(RLIMIT_FSIZE, &all);
         std::signal(SIGXFSZ, SIG_DFL);
       }},
      {"full file system",
       [&image](const std::string& folder) {
         // Its old files made first, then every block taken.
         const std::string keep = folder + ".keep";
         return Shell("mkdir " + keep + " && cp -a " + folder + "/. " + keep + " && truncate -s 2M " +
                      image + " && mkfs.ext4 -q -m 0 -O ^has_journal " + image +
                      " && mount -o loop,nodelalloc " + image + " " +
                      folder + " && cp -a " + keep + "/. " + folder + " && rm -rf " + keep +
                      " && rmdir " + folder + "/lost+found") &&
                // A block at a time, without delayed allocation, so that no
                // block is left held back.
                (Shell("dd if=/dev/zero of=" + folder + "/.fill bs=1k") || true);
       },
       [](const std::string& folder) { Shell("umount " + folder); }},
      {"read-only folder",
       [](const std::string& folder) {
         // The files too: a writable one would be written in place.
         if (geteuid() != 0) return Shell("chmod 0444 " + folder + "/* && chmod 0500 " + folder);
         return Shell("mount --bind " + folder + " " + folder + " && mount -o remount,bind,ro " +
                      folder + " " + folder);
       },
       [](const std::string& folder) {
         if (geteuid() != 0) chmod(folder.c_str(), 0700);
         else Shell("umount " + folder);
       }},
  };
  for (const Fault& fault : faults) {
    const std::string folder = Path("out");
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    const char* olds[] = {"out.qkt", "out.wav", "out.mid", "out.mml", "out.rtttl"};
    for (const char* old : olds) WriteBytes(folder + "/" + old, std::string("old ") + old);
    if (!fault.make(folder)) {
      std::cout << "skipped " << fault.name << ": not to be had here\n";
      fault.undo(folder);
      Shell("rm -rf " + folder);
      continue;
    }
    std::vector<std::string> names = TTempDirNames(folder);
    for (std::size_t w = 0; w < std::size(writers); ++w) {
      const Writer& writer = writers[w];
      SCOPED_TRACE(std::string(fault.name) + ", " + writer.name);
      const std::string target = folder + "/" + olds[w];
      std::vector<std::string> args = writer.args;
      args.push_back(target);
      args.insert(args.end(), writer.after.begin(), writer.after.end());
      const Outcome r = RunWith(args);
      EXPECT_EQ(kExitFileError, r.status) << r.err;
      EXPECT_NE(std::string::npos, r.err.find("ファイル " + target + " を作成できません")) << r.err;
      EXPECT_EQ(std::string("old ") + olds[w], ReadBytes(target));
      EXPECT_EQ(names, TTempDirNames(folder));
    }
    fault.undo(folder);
    Shell("rm -rf " + folder);
  }
}

// RunWith in a child process as the user nobody, who has no privilege to
// override a file's mode; a status of -1 when it could not become nobody.
Outcome RunAsNobody(const std::vector<std::string>& args) {
  const passwd* nobody = getpwnam("nobody");
  int channel[2];
  if (nobody == nullptr || pipe(channel) != 0) return {-1, "", ""};
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    if (setgroups(0, nullptr) != 0 || setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
        setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0) {
      _exit(1);
    }
    const Outcome r = RunWith(args);
    const std::string report = std::to_string(r.status) + '\n' + r.err;
    _exit(write(channel[1], report.data(), report.size()) == static_cast<ssize_t>(report.size()) ? 0 : 1);
  }
  close(channel[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
  close(channel[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      report.find('\n') == std::string::npos) {
    return {-1, "", ""};
  }
  const std::size_t line = report.find('\n');
  return {std::stoi(report.substr(0, line)), "", report.substr(line + 1)};
}

// Every writer, run by a user without privilege, replaces only a file that
// user may write: a read-only file or another user's is refused with the
// system's reason, left as it was and nothing left beside it, while a
// writable file in a read-only folder is written in place.
TEST_F(CliTest, EveryWriterReplacesOnlyAFileItMayWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set up files of another user";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nullptr, nobody);
  // The sources where nobody may read them.
  ASSERT_EQ(0, chmod(dir_.path().c_str(), 0755));
  const std::string src = Path("src");
  ASSERT_EQ(0, mkdir(src.c_str(), 0755));
  ASSERT_TRUE(WriteBytes(src + "/sample.mml", sample_));
  ASSERT_TRUE(WriteBytes(src + "/sample.qkt", expected_));
  ASSERT_EQ(kExitWritten, RunWith({"--midi", src + "/song.mid", src + "/sample.mml"}).status);
  ASSERT_EQ(0, chmod((src + "/song.mid").c_str(), 0644));
  struct Writer {
    const char* name;
    std::vector<std::string> args;   // before the target
    std::vector<std::string> after;  // after it
  };
  const Writer writers[] = {
      {"melody", {"-o"}, {src + "/sample.mml"}},
      {"WAV", {"--wav"}, {src + "/sample.mml"}},
      {"MIDI", {"--midi"}, {src + "/sample.qkt"}},
      {"MML", {"--dump", src + "/sample.qkt", "-o"}, {}},
      {"RTTTL", {"--rtttl-voice", "B", "--rtttl"}, {src + "/sample.mml"}},
      {"imported MML", {"--import-midi", src + "/song.mid", "-o"}, {}},
  };
  const auto argsFor = [](const Writer& writer, const std::string& target) {
    std::vector<std::string> args = writer.args;
    args.push_back(target);
    args.insert(args.end(), writer.after.begin(), writer.after.end());
    return args;
  };
  // What each writes, made by root beside the sources.
  std::vector<std::string> made;
  for (const Writer& writer : writers) {
    const std::string target = src + "/made";
    EXPECT_EQ(kExitWritten, RunWith(argsFor(writer, target)).status) << writer.name;
    made.push_back(ReadBytes(target));
    std::remove(target.c_str());
  }
  const struct {
    const char* label;
    mode_t folder;  // nobody's folder
    mode_t file;
    bool rootsFile;  // the old file is root's, not nobody's
    bool written;
  } rights[] = {
      {"read-only file", 0755, 0444, false, false},
      {"another user's file of mode 600", 0755, 0600, true, false},
      {"writable file in a read-only folder", 0555, 0644, false, true},
      {"read-only file in a read-only folder", 0555, 0444, false, false},
  };
  for (const auto& right : rights) {
    for (std::size_t w = 0; w < std::size(writers); ++w) {
      SCOPED_TRACE(std::string(right.label) + ", " + writers[w].name);
      const std::string folder = Path("out");
      const std::string target = folder + "/old";
      ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
      ASSERT_TRUE(WriteBytes(target, "old file"));
      const uid_t owner = right.rootsFile ? 0 : nobody->pw_uid;
      const gid_t group = right.rootsFile ? 0 : nobody->pw_gid;
      ASSERT_EQ(0, chown(target.c_str(), owner, group));
      ASSERT_EQ(0, chmod(target.c_str(), right.file));
      ASSERT_EQ(0, chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid));
      ASSERT_EQ(0, chmod(folder.c_str(), right.folder));

      const Outcome r = RunAsNobody(argsFor(writers[w], target));
      ASSERT_NE(-1, r.status) << "cannot run as nobody";
      if (right.written) {
        EXPECT_EQ(kExitWritten, r.status) << r.err;
        EXPECT_EQ(made[w], ReadBytes(target));
      } else {
        EXPECT_EQ(kExitFileError, r.status);
        // The last lines: the importer tells what it read before it writes.
        const std::string refusal = "ファイル " + target + " を作成できません\n Permission denied\n";
        EXPECT_EQ(refusal, r.err.substr(r.err.size() - std::min(r.err.size(), refusal.size()))) << r.err;
        EXPECT_EQ("old file", ReadBytes(target));
      }
      struct stat info {};
      ASSERT_EQ(0, stat(target.c_str(), &info));
      EXPECT_EQ(owner, info.st_uid);
      EXPECT_EQ(right.file, info.st_mode & 07777);
      EXPECT_EQ(std::vector<std::string>{"old"}, TTempDirNames(folder));
      Shell("rm -rf " + folder);
    }
  }
}

// A writer never replaces the file it reads, whatever names it (the same
// name, a link, a hard link, piece.qkt holding MML), and every writer
// refuses a pipe rather than wait on it; each is exit 2 with one line.
TEST_F(CliTest, RefusesToWriteOverItsSourceOrIntoAPipe) {
  WriteBytes(Path("piece.qkt"), sample_);  // MML under a melody file's name
  WriteBytes(Path("melody.qkt"), expected_);
  ASSERT_EQ(0, symlink("sample.mml", Path("link.qkt").c_str()));
  ASSERT_EQ(0, link(Path("sample.mml").c_str(), Path("hard.qkt").c_str()));
  ASSERT_EQ(0, mkfifo(Path("pipe").c_str(), 0600));
  ASSERT_EQ(kExitWritten, RunWith({"--midi", Path("song.mid"), Path("sample.mml")}).status);
  const std::string song = ReadBytes(Path("song.mid"));
  const std::string same = " は元のファイルそのものなので書き込みません\n";
  const std::string pipe = " を作成できません\n Operation not permitted\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-o", Path("sample.mml"), Path("sample.mml")}, Path("sample.mml") + same},
      {{Path("piece.qkt")}, Path("piece.qkt") + same},
      {{"-o", Path("link.qkt"), Path("sample.mml")}, Path("link.qkt") + same},
      {{"-o", Path("hard.qkt"), Path("sample.mml")}, Path("hard.qkt") + same},
      {{"--dump", Path("melody.qkt"), "-o", Path("melody.qkt")}, Path("melody.qkt") + same},
      {{"--wav", Path("sample.mml"), Path("sample.mml")}, Path("sample.mml") + same},
      {{"--midi", Path("melody.qkt"), Path("melody.qkt")}, Path("melody.qkt") + same},
      {{"-o", Path("pipe"), Path("sample.mml")}, Path("pipe") + pipe},
      {{"--wav", Path("pipe"), Path("sample.mml")}, Path("pipe") + pipe},
      {{"--midi", Path("pipe"), Path("sample.mml")}, Path("pipe") + pipe},
      {{"--dump", Path("melody.qkt"), "-o", Path("pipe")}, Path("pipe") + pipe},
      {{"--import-midi", Path("song.mid"), "-o", Path("song.mid")}, Path("song.mid") + same},
      {{"--import-midi", Path("song.mid"), "-o", Path("pipe")}, Path("pipe") + pipe},
      {{"-o", Path("song.mid"), Path("song.mid")}, Path("song.mid") + same},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    const Outcome r = RunWith(c.args);
    EXPECT_EQ(kExitFileError, r.status);
    EXPECT_EQ("ファイル " + c.err, r.err);
  }
  EXPECT_EQ(sample_, ReadBytes(Path("sample.mml")));
  EXPECT_EQ(sample_, ReadBytes(Path("piece.qkt")));
  EXPECT_EQ(expected_, ReadBytes(Path("melody.qkt")));
  EXPECT_EQ(song, ReadBytes(Path("song.mid")));
  // --check writes nothing, so piece.qkt may be checked.
  EXPECT_EQ(kExitWritten, RunWith({"--check", Path("piece.qkt")}).status);
}

// Whatever is printed on standard output and lost there makes the run fail.
TEST_F(CliTest, LostStandardOutputIsAFailure) {
  WriteBytes(Path("melody.qkt"), expected_);
  const std::vector<std::string> cases[] = {
      {"--dump", Path("melody.qkt")},
      {"--help"},
      {"--version"},
      {Path("sample.mml")},  // the log's lines
  };
  for (const std::vector<std::string>& c : cases) {
    SCOPED_TRACE(c.front());
    std::vector<std::string> args = {"kestrune-cli"};
    args.insert(args.end(), c.begin(), c.end());
    std::istringstream in;
    TFullBuffer full;
    std::ostream out(&full);
    std::ostringstream err;
    EXPECT_EQ(kExitFileError, RunCli(args, in, out, err));
    EXPECT_EQ("kestrune-cli: 標準出力に書き込めません\n No space left on device\n",
              err.str().substr(err.str().find("kestrune-cli: ")));
  }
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
      {"--rtttl", "a.rtttl", "a.mml", "b.mml"},
      {"--rtttl-voice", "A", "a.mml"},
      {"--rtttl", "a.rtttl", "--rtttl-voice", "AB", "a.mml"},
      {"--rtttl", "a.rtttl", "--rtttl-voice", "28", "a.mml"},
      {"--rtttl", "a.rtttl", "--rtttl-voice", "a", "a.mml"},
      {"--import-midi", "a.mid", "b.mml"},
      {"--import-midi", "a.mid", "--check"},
      {"--import-midi", "a.mid", "--list", "-o", "x.mml"},
      {"--list", "a.mml"},
      {"--max-voices", "28", "a.mid"},
      {"--max-voices", "0", "a.mid"},
      {"--voices", "1,,2", "a.mid"},
      {"--voices", "", "a.mid"},
      {"--fit", "up", "a.mid"},
      {"--tempo", "120", "a.mid"},  // the phone's tempos only
      {"--scale", "48", "a.mid"},
      {"--bars", "x", "a.mid"},
      {"--bars", "2-x", "a.mid"},
      {"--bars", "-4", "a.mid"},
      {"--bars", "1--2", "a.mid"},
      {"--import-midi", "a.mid", "--list", "--tempo", "125"},
      // Options that mean nothing in the mode the others choose.
      {"--dump", "a.qkt", "-t", "2"},
      {"--dump", "a.qkt", "--voices", "1"},
      {"--import-midi", "a.mid", "--list", "--voices", "1"},
      {"--import-midi", "a.mid", "--list", "-t", "1"},
      {"--import-midi", "a.mid", "--dump", "a.qkt"},
      {"--wav", "a.wav", "--dump", "a.qkt"},
      {"--check", "--dump", "a.qkt"},
      {"--wav", "-", "--midi", "-", "a.mml"},  // two files on one stream
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args.empty() ? "(none)" : args.back());
    const Outcome r = RunWith(args);
    EXPECT_EQ(kExitFileError, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_NE(std::string::npos, r.err.find("kestrune-cli --help"));
  }
}

// A usage error's reason is the catalogue's, in Japanese like every other
// line; the pointer to --help stays as GNU programs write it.
TEST(Cli, UsageErrorsSayWhyInJapanese) {
  const struct {
    std::vector<std::string> args;
    const char* why;
  } cases[] = {
      {{}, "FILE がありません"},
      {{"--list", "a.mml"}, "--list は --import-midi と使います"},
      {{"--dump", "a.qkt", "-t", "2"}, "--transpose は --dump には使えません"},
      {{"--import-midi", "a.mid", "b.mml"}, "FILE は --import-midi には使えません"},
      {{"--check", "--wav", "a.wav", "a.mml"}, "--check は --wav には使えません"},
      {{"-t", "2", "--dump", "a.qkt", "--split-chords"}, "--transpose は --dump には使えません"},
      {{"-"}, "標準入力から読むには --output が要ります"},
      {{"--wav", "a.wav", "a.mml", "b.mml"}, "--wav、--midi と --rtttl は FILE を一つだけとります"},
      {{"--wav", "-", "--midi", "-", "a.mml"}, "標準出力に書き出せるのは --wav、--midi と --rtttl のうち一つだけです"},
      {{"--bogus", "a.mml"}, "不明なオプション '--bogus'"},
      {{"-x", "a.mml"}, "不明なオプション '-x'"},
      {{"--check=1", "a.mml"}, "オプション '--check' は値をとりません"},
      {{"a.mml", "-o"}, "'-o' の後に値がありません"},
      {{"-o", "", "a.mml"}, "--output には PATH を指定してください"},
      {{"-t", "128", "a.mml"}, "--transpose には -128 から 127 の整数を指定してください"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(std::string("kestrune-cli: ") + c.why + "\nTry 'kestrune-cli --help' for more information.\n",
              RunWith(c.args).err);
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
            "A\tt150 cd8e8>c2.r>co4g1\n"
            "B\tt150 r2>e2\n",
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
  EXPECT_EQ(Path("cut.qkt") + ": オフセット 20：ブロックの本体のコードか SIのはずが、ファイルが終わっています\n",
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
            OldLines(r.err));
  EXPECT_EQ("<missing>", ReadBytes(Path("bad.mid")));

  for (const char* target : {"no/such/folder/a.wav", "no/such/folder/a.mid"}) {
    const bool wav = std::string(target).back() == 'v';
    r = RunWith({wav ? "--wav" : "--midi", Path(target), Path("sample.mml")});
    EXPECT_EQ(kExitFileError, r.status);
    // and nothing else but the writer's reason under it
    EXPECT_EQ("ファイル " + Path(target) + " を作成できません\n", OldLines(r.err));
  }
}

using JsonObject = std::map<std::string, std::string>;
bool ParseJsonArray(const std::string& json, std::vector<JsonObject>& objects);

// One track as RTTTL, picked by letter or number, from MML or a melody
// file, by default the first with notes; the tracks with notes it leaves out
// are a warning in every format; a piece RTTTL cannot hold is refused with
// the reason, nothing written.
TEST_F(CliTest, RtttlOfOneTrackOrTheReasonItCannotBe) {
  WriteBytes(Path("sample.qkt"), expected_);
  const std::string leftOutA = "RTTTLにはトラックBだけを書き出しました。トラックAは書き出していません";
  Outcome r = RunWith({"--rtttl", Path("a.rtttl"), "--rtttl-voice", "B", Path("sample.mml")});
  EXPECT_EQ(kExitWritten, r.status) << r.err;
  EXPECT_EQ("RTTTLファイルの書き出しが終わりました。\n", r.out);
  EXPECT_EQ("警告：" + leftOutA + "\n", r.err);
  EXPECT_EQ("Sample:d=2,o=5,b=150:p,e\n", ReadBytes(Path("a.rtttl")));
  EXPECT_EQ(kExitWritten, RunWith({"--rtttl=" + Path("b.rtttl"), "--rtttl-voice=2", Path("sample.qkt")}).status);
  EXPECT_EQ(ReadBytes(Path("a.rtttl")), ReadBytes(Path("b.rtttl")));

  // Two tracks with notes and none picked: the first, and the other said.
  const std::string leftOutB = "RTTTLにはトラックAだけを書き出しました。トラックBは書き出していません";
  r = RunWith({"--rtttl", Path("c.rtttl"), Path("sample.mml")});
  EXPECT_EQ(kExitWritten, r.status) << r.err;
  EXPECT_EQ("RTTTLファイルの書き出しが終わりました。\n", r.out);
  EXPECT_EQ("警告：" + leftOutB + "\n", r.err);
  EXPECT_EQ("Sample:d=4,o=4,b=150:c,8d,8e,2c.5,p,c6,1g\n", ReadBytes(Path("c.rtttl")));
  r = RunWith({"--diagnostics-format", "gnu", "--rtttl", Path("d.rtttl"), Path("sample.qkt")});
  EXPECT_EQ(kExitWritten, r.status) << r.err;
  EXPECT_EQ(Path("sample.qkt") + ": warning: " + leftOutB + "\n", r.err);
  EXPECT_EQ(ReadBytes(Path("c.rtttl")), ReadBytes(Path("d.rtttl")));
  r = RunWith({"--diagnostics-format=json", "--rtttl", Path("e.rtttl"), Path("sample.qkt")});
  EXPECT_EQ(kExitWritten, r.status) << r.err;
  std::vector<JsonObject> objects;
  ASSERT_TRUE(ParseJsonArray(r.err, objects)) << r.err;
  ASSERT_EQ(1u, objects.size()) << r.err;
  EXPECT_EQ("warning", objects[0]["severity"]);
  EXPECT_EQ(leftOutB, objects[0]["message"]);
  // A track of one kind of note alone, or only rests beside it, leaves nothing out.
  WriteBytes(Path("rests.mml"), "#TITLE \"R\"\nA\tt125 r1\nB\tt125 o5 e\n");
  r = RunWith({"--rtttl", Path("f.rtttl"), Path("rests.mml")});
  EXPECT_EQ(kExitWritten, r.status) << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_EQ("R:d=4,o=5,b=125:e\n", ReadBytes(Path("f.rtttl")));

  WriteBytes(Path("c.rtttl"), "old");
  r = RunWith({"--rtttl", Path("c.rtttl"), "--rtttl-voice", "[", Path("sample.mml")});
  EXPECT_EQ(kExitFileError, r.status);
  EXPECT_NE(std::string::npos, r.err.find(" トラック[はありません（トラックはA～B）\n")) << r.err;
  EXPECT_EQ("old", ReadBytes(Path("c.rtttl")));
}

// The worked example as MIDI, through --midi: imported again it is the same
// melody, as MML, as voices, and compiled from the MIDI file itself.
TEST_F(CliTest, ImportMidiAsMmlVoicesOrMelodyFile) {
  ASSERT_EQ(kExitWritten, RunWith({"--midi", Path("Sample.mid"), Path("sample.mml")}).status);

  Outcome r = RunWith({"--import-midi", Path("Sample.mid")});
  EXPECT_EQ(kExitWritten, r.status) << r.err;
  EXPECT_EQ(0u, r.out.find("#TITLE \"Sample\"\n; Sample.mid から：")) << r.out;
  EXPECT_NE(std::string::npos, r.err.find("テンポ：")) << r.err;

  r = RunWith({"--import-midi", Path("Sample.mid"), "-o", Path("back.mml")});
  EXPECT_EQ(kExitWritten, r.status) << r.err;
  EXPECT_EQ("", r.out);
  EXPECT_NE(std::string::npos, ReadBytes(Path("back.mml")).find("\r\nA\t"));
  EXPECT_EQ(kExitWritten, RunWith({Path("back.mml")}).status);
  EXPECT_EQ(expected_, ReadBytes(Path("back.qkt")));

  r = RunWith({"--import-midi", Path("Sample.mid"), "--list"});
  EXPECT_EQ(kExitWritten, r.status);
  EXPECT_EQ(0u, r.out.find(" 声部  トラック  チャンネル  順位  理由                          音数  音域          同時  名前\n")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("\n    1         1           1")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("     6  o4c–o6c        1  \n")) << r.out;  // a range as MML names it
  // Each voice's rank and why: the busy voice, on top at most of its starts,
  // is the melody; a single higher note does not make the other one.
  EXPECT_NE(std::string::npos, r.out.find("     1  旋律：83% の時間いちばん上       6  o4c")) << r.out;

  // The tempo and the scale asked: t150 with a MIDI quarter as a half.
  r = RunWith({"--import-midi", Path("Sample.mid"), "--tempo", "150", "--scale", "half"});
  EXPECT_EQ(kExitWritten, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("\nA\tt150 ")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("指定の t150 で、MIDIの四分音符を二分音符に")) << r.out;

  // Bars 2 to the end (of 2¾ bars): the summary says which; bar 4 is past the end.
  r = RunWith({"--import-midi", Path("Sample.mid"), "--bars", "2-"});
  EXPECT_EQ(kExitWritten, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("; 取り込んだ小節：2～3\n")) << r.out;
  r = RunWith({"--import-midi", Path("Sample.mid"), "--bars", "4-5"});
  EXPECT_EQ(kExitFileError, r.status);
  EXPECT_NE(std::string::npos, r.err.find("小節 4 はありません（この曲は 3 小節までです）")) << r.err;

  // A MIDI file to compile: imported, and its melody file beside it.
  r = RunWith({Path("Sample.mid")});
  EXPECT_EQ(kExitWritten, r.status) << r.err;
  EXPECT_EQ(kSampleLog, r.out);
  EXPECT_EQ(expected_, ReadBytes(Path("Sample.qkt")));
  // -t moves the notes once, in the import.
  ASSERT_EQ(kExitWritten, RunWith({"-t", "2", "-o", Path("up.qkt"), Path("Sample.mid")}).status);
  ASSERT_EQ(kExitWritten, RunWith({"-t", "2", "-o", Path("up-mml.qkt"), Path("sample.mml")}).status);
  EXPECT_EQ(ReadBytes(Path("up-mml.qkt")), ReadBytes(Path("up.qkt")));

  // A file that is not MIDI, and one the import refuses: one line, status 2.
  WriteBytes(Path("bad.mid"), "MThd\x00\x00"s);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--import-midi", Path("bad.mid")}, {Path("bad.mid")},
        {"--import-midi", Path("Sample.mid"), "--voices", "3"}, {"--import-midi", Path("sample.mml")}}) {
    SCOPED_TRACE(args.back());
    r = RunWith(args);
    EXPECT_EQ(kExitFileError, r.status);
    EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
  }
  EXPECT_EQ("<missing>", ReadBytes(Path("bad.qkt")));
}

// The two bars of rest before the first note reach the MML only when asked,
// in every track, and so the melody file compiled from the MIDI file.
TEST_F(CliTest, KeepSilenceKeepsTheBarsBeforeTheFirstNote) {
  WriteBytes(Path("late.mml"), "#TITLE \"late\"\r\nA\tt125 r1 r1 o5 c4 d4 e4 f4\r\nB\tr1 r1 o4 e4 g4 c4 d4\r\n");
  ASSERT_EQ(kExitWritten, RunWith({"--midi", Path("late.mid"), Path("late.mml")}).status);
  Outcome r = RunWith({"--import-midi", Path("late.mid")});
  EXPECT_EQ(kExitWritten, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("\nA\tt125 >cdef\nB\tegcd\n")) << r.out;
  r = RunWith({"--import-midi", Path("late.mid"), "--keep-silence"});
  EXPECT_EQ(kExitWritten, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("\nA\tt125 r1 r1 >cdef\nB\tr1 r1 egcd\n")) << r.out;
  ASSERT_EQ(kExitWritten, RunWith({Path("late.mml")}).status);
  ASSERT_EQ(kExitWritten, RunWith({"--keep-silence", "-o", Path("back.qkt"), Path("late.mid")}).status);
  EXPECT_EQ(ReadBytes(Path("late.qkt")), ReadBytes(Path("back.qkt")));
}

// A MIDI file on standard input is imported once: -t moves its notes once,
// and its title, with no file name to take, is the import's own.
TEST_F(CliTest, MidiOnStandardInputIsImportedOnce) {
  ASSERT_EQ(kExitWritten, RunWith({"--midi", Path("MIDI.mid"), Path("sample.mml")}).status);
  ASSERT_EQ(kExitWritten, RunWith({"-t", "2", "-o", Path("named.qkt"), Path("MIDI.mid")}).status);
  const Outcome r = RunWith({"-t", "2", "-o", "-", "-"}, ReadBytes(Path("MIDI.mid")));
  EXPECT_EQ(kExitWritten, r.status) << r.err;
  EXPECT_EQ(ReadBytes(Path("named.qkt")), r.out);
  EXPECT_NE(std::string::npos, r.err.find("タイトル : MIDI\n")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("MIDIファイル から：")) << r.err;
}

// Sources that give their bytes once: each is read once, whatever it holds,
// by every mode that reads a source.
TEST_F(CliTest, PipesAndFifosAreReadOnce) {
  const std::string fifo = Path("fifo");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  // A reader that gave up early must not end the test.
  const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
  struct Case {
    const char* label;
    std::function<std::string(const std::string&)> open;  // the source's path, its writer started
    std::function<void()> close;
  };
  int fds[2] = {-1, -1};
  std::atomic<bool> done{false};
  std::atomic<bool> ended{false};
  std::thread writer;
  const Case cases[] = {
      // As the shell's <(cat piece.mml) gives it.
      {"a pipe as /dev/fd/N",
       [&](const std::string& bytes) {
         EXPECT_EQ(0, pipe(fds));
         EXPECT_EQ(static_cast<ssize_t>(bytes.size()), write(fds[1], bytes.data(), bytes.size()));
         close(fds[1]);
         return "/dev/fd/" + std::to_string(fds[0]);
       },
       [&] { close(fds[0]); }},
      // A writer in the background; a second opening would get an empty
      // writer, not hang.
      {"a named pipe",
       [&](const std::string& bytes) {
         done = false;
         ended = false;
         writer = std::thread([&, bytes] {
           for (bool first = true; !done; first = false) {
             const int fd = open(fifo.c_str(), O_WRONLY);
             if (fd < 0) break;
             if (first) (void)!write(fd, bytes.data(), bytes.size());
             close(fd);
           }
           ended = true;
         });
         return fifo;
       },
       [&] {
         done = true;
         // Frees a writer waiting to open, until it has ended: one that had
         // looked at done just before would open again after a single try.
         while (!ended) {
           close(open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
           std::this_thread::sleep_for(std::chrono::milliseconds(1));
         }
         writer.join();
       }},
  };
  const std::string midi = TwoVoiceMidi();
  struct Mode {
    const char* label;
    const std::string* bytes;  // what the source gives
    std::function<std::vector<std::string>(const std::string&)> args;  // for the source's path
    std::function<void(const Outcome&)> check;
  };
  const Mode modes[] = {
      {"a compile", &sample_,
       [&](const std::string& source) { return std::vector<std::string>{"-o", Path("out.qkt"), source}; },
       [&](const Outcome& r) {
         EXPECT_EQ(kSampleLog, r.out);
         EXPECT_EQ(expected_, ReadBytes(Path("out.qkt")));
       }},
      {"--dump", &expected_, [](const std::string& source) { return std::vector<std::string>{"--dump", source}; },
       [](const Outcome& r) { EXPECT_EQ(0u, r.out.find("#TITLE \"Sample\"\n")) << r.out; }},
      {"--wav", &sample_,
       [&](const std::string& source) { return std::vector<std::string>{"--wav", Path("out.wav"), source}; },
       [&](const Outcome&) { EXPECT_EQ(0u, ReadBytes(Path("out.wav")).find("RIFF")); }},
      {"--import-midi", &midi,
       [](const std::string& source) { return std::vector<std::string>{"--import-midi", source}; },
       [](const Outcome& r) { EXPECT_NE(std::string::npos, r.out.find("\nA\t")) << r.out; }},
      {"--list", &midi,
       [](const std::string& source) { return std::vector<std::string>{"--import-midi", source, "--list"}; },
       [](const Outcome& r) { EXPECT_NE(std::string::npos, r.out.find("\n    2         2")) << r.out; }},
  };
  for (const Mode& mode : modes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(mode.label) + ", " + c.label);
      std::remove(Path("out.qkt").c_str());
      std::remove(Path("out.wav").c_str());
      const std::string source = c.open(*mode.bytes);
      const Outcome r = RunWith(mode.args(source));
      c.close();
      EXPECT_EQ(kExitWritten, r.status) << r.err;
      mode.check(r);
    }
  }
  std::signal(SIGPIPE, oldPipe);
}

// A track name, a title or a file name that holds what a terminal obeys (a
// window title set, the screen cleared) is printed as cat -v shows it,
// wherever it is printed; melody bytes on standard output are data.
TEST_F(CliTest, NamesAndTitlesAreShownNotObeyed) {
  const std::string shown = "^[]0;PWNED^G^[[2J";
  WriteBytes(Path("esc.mid"), MidiOfNamedTrack("\x1B]0;PWNED\a\x1B[2J"));
  WriteBytes(Path("c1.mid"), MidiOfNamedTrack("\xC2\x9B" "2J"));  // CSI, a C1 control in UTF-8
  const std::string mml = "#TITLE \"\x1B[2J\"\r\nA\tt150 c\r\n";  // ESC is no title character: a warning
  WriteBytes(Path("esc.mml"), mml);
  const std::string named = Path("\x1B]0;PWNED\a.mml");
  WriteBytes(named, mml);
  const std::string name = Path("^[]0;PWNED^G.mml");
  struct Case {
    std::vector<std::string> args;
    int status;
    bool onOut;  // where it is shown: standard output, or else standard error
    std::string line;
  };
  const Case cases[] = {
      {{"--import-midi", Path("esc.mid"), "--list"}, kExitWritten, true, "  " + shown + "\n"},
      {{"--import-midi", Path("c1.mid"), "--list"}, kExitWritten, true, "  M-^[2J\n"},
      {{Path("esc.mml")}, kExitWritten, true, "タイトル : ^[[2J\n"},
      {{"-o", "-", Path("esc.mml")}, kExitWritten, false, "タイトル : ^[[2J\n"},
      {{named, Path("sample.mml")}, kExitWritten, true, name + ": タイトル : ^[[2J\n"},
      {{named}, kExitWritten, false, " " + name + ":1:9\n"},  // the excerpt's place
      {{"-o", Path("no/x.qkt"), named}, kExitFileError, false, " " + name + ":1:9\n"},
      {{"--dump", named}, kExitNotWritten, false, name + ": "},
      {{"--diagnostics-format=gnu", "--check", named}, kExitWritten, false, name + ":1:9: warning: "},
      {{"--diagnostics-format=json", "--check", named}, kExitWritten, false, "\\u001b]0;PWNED\\u0007.mml\""},
      {{"--\x1B[2J"}, kExitFileError, false, "kestrune-cli: 不明なオプション '--^[[2J'\n"},
      // The import keeps no control byte of a name in the MML or its summary.
      {{"--import-midi", Path("esc.mid")}, kExitWritten, false, "「]0;PWNED[2J」、1 音\n"},
      {{"--import-midi", Path("esc.mid")}, kExitWritten, true, "#TITLE \"]0;PWNED[2J\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    const Outcome r = RunWith(c.args);
    EXPECT_EQ(c.status, r.status) << r.err;
    EXPECT_NE(std::string::npos, (c.onOut ? r.out : r.err).find(c.line)) << r.out << r.err;
    EXPECT_EQ(std::string::npos, r.err.find_first_of("\x1B\a")) << r.err;
    if (c.args.front() != "-o") {
      EXPECT_EQ(std::string::npos, r.out.find_first_of("\x1B\a")) << r.out;
    }
    EXPECT_EQ(std::string::npos, (r.out + r.err).find("\xC2\x9B"));
  }
}

// The import's options mean something for a MIDI FILE only: on an MML file
// they are refused, and nothing is written.
TEST_F(CliTest, ImportOptionsOnAnMmlFileAreRefused) {
  ASSERT_EQ(kExitWritten, RunWith({"--midi", Path("song.mid"), Path("sample.mml")}).status);
  const struct {
    std::vector<std::string> args;
    const char* option;
  } cases[] = {
      {{"--voices", "1"}, "--voices"},
      {{"--max-voices", "2"}, "--max-voices"},
      {{"--split-chords"}, "--split-chords"},
      {{"--fit", "fold"}, "--fit"},
      {{"--fit", "none", "--voices", "1"}, "--fit"},
      {{"--tempo", "125"}, "--tempo"},
      {{"--scale", "half"}, "--scale"},
      {{"--bars", "1-2"}, "--bars"},
      {{"--keep-silence"}, "--keep-silence"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    std::vector<std::string> args = c.args;
    args.push_back(Path("sample.mml"));
    Outcome r = RunWith(args);
    EXPECT_EQ(kExitFileError, r.status);
    EXPECT_EQ(Path("sample.mml") + ": " + c.option + " はMIDIファイルに使うオプションですが、これはMIDIファイルではありません\n",
              r.err);
    EXPECT_EQ("<missing>", ReadBytes(Path("sample.qkt")));

    args.back() = Path("song.mid");  // where they mean something
    std::remove(Path("song.qkt").c_str());
    r = RunWith(args);
    EXPECT_EQ(kExitWritten, r.status) << r.err;
    EXPECT_EQ(0u, ReadBytes(Path("song.qkt")).find("song\x1B$D"));
  }
}

// "-" as a sound's target is standard output, and the log goes to standard
// error; a terminal takes no binary bytes.
TEST_F(CliTest, SoundsToStandardOutput) {
  ASSERT_EQ(kExitWritten, RunWith({"--wav", Path("a.wav"), "--midi", Path("a.mid"), Path("sample.mml")}).status);
  Outcome r = RunWith({"--wav", "-", "--midi", Path("b.mid"), Path("sample.mml")});
  EXPECT_EQ(kExitWritten, r.status) << r.err;
  EXPECT_EQ(ReadBytes(Path("a.wav")), r.out);
  EXPECT_EQ("WAVファイルの書き出しが終わりました。\nMIDIファイルの書き出しが終わりました。\n", r.err);
  r = RunWith({"--midi", "-", Path("sample.mml")});
  EXPECT_EQ(kExitWritten, r.status) << r.err;
  EXPECT_EQ(ReadBytes(Path("a.mid")), r.out);
  EXPECT_EQ("<missing>", ReadBytes(Path("-")));
  // A MIDI FILE is imported and compiled first, as for a compile.
  r = RunWith({"--wav", "-", Path("a.mid")});
  EXPECT_EQ(kExitWritten, r.status) << r.err;
  EXPECT_EQ(ReadBytes(Path("a.wav")), r.out);
}

// Standard output on a terminal takes text, not the bytes of a melody or a
// sound: those are refused before anything is read or written.
TEST_F(CliTest, BinaryBytesAreNotWrittenToATerminal) {
  WriteBytes(Path("melody.qkt"), expected_);
  int master = -1, terminal = -1;
  ASSERT_EQ(0, openpty(&master, &terminal, nullptr, nullptr, nullptr));
  // What reaches the terminal is read away, so that no write waits on it.
  std::thread drain([master] {
    char buffer[4096];
    while (read(master, buffer, sizeof buffer) > 0) {
    }
  });
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"-o", "-", Path("sample.mml")}, kExitFileError},
      {{"--wav", "-", Path("sample.mml")}, kExitFileError},
      {{"--midi", "-", Path("melody.qkt")}, kExitFileError},
      {{"--dump", Path("melody.qkt"), "-o", "-"}, kExitWritten},  // MML is text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::vector<std::string> args = {"kestrune-cli"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::istringstream in;
    std::ostringstream err;
    std::cout.flush();
    const int saved = dup(STDOUT_FILENO);
    ASSERT_EQ(STDOUT_FILENO, dup2(terminal, STDOUT_FILENO));
    const int status = RunCli(args, in, std::cout, err);
    std::cout.flush();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    EXPECT_EQ(c.status, status);
    if (c.status == kExitFileError) {
      EXPECT_EQ("標準出力は端末なので、バイナリのデータは書き出しません\n", err.str());
    }
  }
  close(terminal);  // the drain's read ends
  drain.join();
  close(master);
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
            "A\tt107 >c8d8e8f8g>c\n"
            "B\tt107 c2g2\n",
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
    // Compiled from the MML, 髙 and 﨑 are warned about: the phone may not
    // show them. The melody file has no such word to say.
    const std::size_t warned = r.err.find("警告：この文字はJIS X 0208にない");
    EXPECT_EQ(name == "ext.mml", warned != std::string::npos) << r.err;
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
  // Every option is told of, and an option's text that holds a second
  // sentence finishes it.
  for (const char* name : {"--output", "--check", "--diagnostics-format", "--dump", "--wav", "--midi",
                           "--import-midi", "--list", "--voices", "--max-voices", "--split-chords", "--fit", "--tempo", "--scale",
                           "--bars", "--keep-silence", "--transpose", "--help", "--version"}) {
    EXPECT_NE(std::string::npos, help.out.find(std::string(name) + " ")) << name;
  }
  const std::size_t from = help.out.find("Options:\n") + 9;
  const std::string block = help.out.substr(from, help.out.find("\n\n", from) - from);
  std::istringstream lines(block);
  std::vector<std::string> texts;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t text = line.find_first_not_of(' ');
    if (line.compare(text, 1, "-") == 0) texts.emplace_back();  // the next option
    texts.back() += (texts.back().empty() ? "" : " ") + line.substr(text);
  }
  for (const std::string& text : texts) {
    bool second = false;  // ". " and a capital letter
    for (std::size_t at = text.find(". "); at != std::string::npos; at = text.find(". ", at + 1)) {
      second = second || (at + 2 < text.size() && text[at + 2] >= 'A' && text[at + 2] <= 'Z');
    }
    if (second) {
      EXPECT_EQ('.', text.back()) << text;
    }
  }
}

}  // namespace

namespace {

// ------------------------------------------------- Diagnostics, formats

// A code's text as the gnu and json formats give it.
std::string Text(int code, int argument = 0) {
  TDiagnostic d;
  d.code = code;
  d.argument = argument;
  return Cp932ToUtf8(DiagnosticText(d));
}

// A gnu line about standard input; place is "LINE:COLUMN", or "" for none.
std::string Gnu(const std::string& place, const char* severity, const std::string& text) {
  return "<stdin>" + (place.empty() ? "" : ":" + place) + ": " + severity + ": " + text + "\n";
}
std::string Error(const std::string& place, int code) { return Gnu(place, "error", Text(code)); }
std::string Warning(const std::string& place, int code) { return Gnu(place, "warning", Text(code)); }
// A fix-it line under a gnu line about standard input: place is
// "LINE:COLUMN-LINE:COLUMN", text as it is escaped.
std::string FixIt(const std::string& place, const std::string& text) {
  return "fix-it:\"<stdin>\":{" + place + "}:\"" + text + "\"\n";
}

const std::string kNoTitleWarning = Gnu("", "warning", "タイトルがありません。");

struct GnuCase {
  const char* label;
  std::string mml;
  int status;
  std::string err;
};

// Every finding a piece can earn, with its place as an editor counts it:
// lines from 1, columns in characters, a kanji being one.
const GnuCase kGnuCases[] = {
    // Each error a line's commands can give; 129 and 130 are out of reach
    // of the phone's lengths, which refuse their notes first.
    {"unknown command", "#TITLE \"x\"\nA\tt150 c x\n", 1, Error("2:10", kUnknownCommand)},
    {"invalid length", "#TITLE \"x\"\nA\tt150 c r c1.\n", 1, Error("2:12", kInvalidLength)},
    {"octave out of range", "#TITLE \"x\"\nA\tt150 o9 c\n", 1, Error("2:8", kPitchOutOfRange)},
    {"length not played", "#TITLE \"x\"\nA\tt150 c9\n", 1, Error("2:8", kLengthNotSupported) + FixIt("2:9-2:10", "8")},
    {"pitch not played, and the transposition that fits",
     "#TITLE \"x\"\nA\tt150 o6 b >c\n", 1,
     Error("2:14", kPitchNotSupported) + FixIt("2:9-2:10", "5") +
         Gnu("2:14", "note", Text(kTransposeHint, -12))},
    {"a piece wider than the phone", "#TITLE \"x\"\nA\tt150 o3 c o6 b\n", 1,
     Error("2:11", kPitchNotSupported) + Gnu("2:11", "note", Text(kPieceTooWide, 48))},
    {"the encoder's error, at its note", "#TITLE \"x\"\nA\tt150 c d6 e\n", 1,
     Error("2:10", kTripletNotSupported) + FixIt("2:11-2:12", "8.")},
    // Tempo errors point at the last "t" read, in track order.
    {"tempo not allowed", "#TITLE \"x\"\nA\tt120 c\n", 1, Error("2:3", kTempoNotAllowed) + FixIt("2:3-2:7", "t125")},
    {"tempo of an earlier track, on a later line", "#TITLE \"x\"\nB\tc\nA\tt99\n", 1,
     Error("3:3", kTempoNotAllowed) + FixIt("3:3-3:6", "t94")},
    {"tempo differs", "#TITLE \"x\"\nA\tt150 c\nB\tt94 c\n", 1, Error("3:3", kTempoDiffers) + FixIt("3:3-3:6", "t150")},
    {"no tempo at all: the track's first line", "#TITLE \"x\"\n; x\nB\tc\n", 1,
     Error("3:1", kTempoNotAllowed) + FixIt("3:3-3:3", "t94 ")},
    // Columns count characters, untrimmed and without the line break.
    {"a kanji before the error", "#TITLE \"x\"\nA\x89\xB9\tt150 x\n", 1, Error("2:9", kUnknownCommand)},
    {"leading blanks", "#TITLE \"x\"\n  AB\tt150 c9\n", 1, Error("2:11", kLengthNotSupported) + FixIt("2:12-2:13", "8")},
    {"CR LF", "#TITLE \"x\"\r\nA\tt150 c x\r\n", 1, Error("2:10", kUnknownCommand)},
    {"no place", "", 1, Error("", kNoSource)},
    // Warnings, which change no status.
    {"no TAB", "#TITLE \"x\"\nA t125 c\nA\tt150 c\n", 0, Warning("2:2", kNoSeparator) + FixIt("2:2-2:3", "\\t")},
    {"lower case", "#TITLE \"x\"\na\tt150 c\nA\tt150 c\n", 0, Warning("2:1", kLowerCaseTracks) + FixIt("2:1-2:2", "A")},
    {"a later title", "#TITLE \"x\"\n#title \"y\"\nA\tt150 c\n", 0, Warning("2:1", kLaterTitle)},
    {"an indented title", " #TITLE \"x\"\nA\tt150 c\n", 1,
     kNoTitleWarning + Warning("1:2", kIndentedTitle) + FixIt("1:1-1:2", "")},
    {"an unclosed title", "#TITLE x\nA\tt150 c\n", 1, kNoTitleWarning + Warning("1:1", kUnclosedTitle) + FixIt("1:8-1:8", "\\\"") +
         FixIt("1:9-1:9", "\\\"")},
    {"a title character outside JIS", "#TITLE \"a\xFB\xFC\"\nA\tt150 c\n", 0,
     Warning("1:10", kTitleNotJis)},
    {"a title character dropped", "#TITLE \"a\tb\"\nA\tt150 c\n", 0, Warning("1:10", kTitleDropped)},
    {"saved as UTF-8", "#TITLE \"x\"\n; \xE3\x81\x8D\xE3\x82\x89\nA\tt150 c\n", 0,
     Warning("", kLooksLikeUtf8) + FixIt("2:1-2:6", "; きら")},  // its line as Shift_JIS
    {"no note", "#TITLE \"x\"\nA\tt150 l8\n", 0, Warning("", kEmptyMelody)},
    {"a warning before the error", "#TITLE \"x\"\nA t150 c\nA\tt150 x\n", 1,
     Warning("2:2", kNoSeparator) + FixIt("2:2-2:3", "\\t") + Error("3:8", kUnknownCommand)},
};

TEST(CliDiagnostics, GnuFormatGivesEachFindingItsPlace) {
  for (const GnuCase& c : kGnuCases) {
    SCOPED_TRACE(c.label);
    const Outcome r = RunWith({"--check", "--diagnostics-format=gnu", "-"}, c.mml);
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(c.err, r.err);
  }
}

// The text format: the lines of old, each finding's excerpt under it.
TEST_F(CliTest, TextFormatShowsTheSourceUnderTheMessage) {
  struct Case {
    const char* label;
    std::string mml;
    std::string err;  // with FILE for the piece's name
  };
  const char* const kFailed = "エラーが発生しました。QKTファイルは作成されませんでした。\n";
  const Case cases[] = {
      // The TAB to column 8, the caret under the command's first character.
      {"unknown command", "#TITLE \"x\"\nA\tt150 c x\n",
       "Error:(1)不明なコマンドです。\n"
       " FILE:2:10\n"
       "    2 | A       t150 c x\n"
       "      |                ^\n"s + kFailed},
      // A kanji is one character for the column and two for the caret.
      {"kanji", "#TITLE \"x\"\nA\x89\xB9\tt150 c \x89\xB9\n",
       "Error:(1)不明なコマンドです。\n"
       " FILE:2:11\n"
       "    2 | A音     t150 c 音\n"
       "      |                ^~\n"s + kFailed},
      // Two letters and three kanji fill a tab stop: the TAB goes on to the next.
      {"a TAB right at a stop", "#TITLE \"x\"\nAB\x89\xB9\x89\xB9\x89\xB9\tt150 c9\n",
       "Error:(1)この音長は携帯電話でサポートされていません。\n"
       " FILE:2:12\n"
       "    2 | AB音音音        t150 c9\n"
       "      |                      ^~\n"
       "      | AB音音音        t150 c8\n"s + kFailed},  // the nearest length the phone plays
      {"a tempo in an earlier track", "#TITLE \"x\"\nB\tc\nA\tt120\n",
       "テンポは94,107,125,150のいずれかでなければなりません。\n"
       " FILE:3:3\n"
       "    3 | A       t120\n"
       "      |         ^~~~\n"
       "      | A       t125\n"s + kFailed},
      {"a warning, the error and the hint", "#TITLE \"x\"\nA t150\nA\tt150 o6 b >c\n",
       "警告：トラック名の後がタブでないため、この行はどのトラックにも入りません。"
       "トラック名の後にはタブを入れてください。\n"
       " FILE:2:2\n"
       "    2 | A t150\n"
       "      |  ^\n"
       "      | A       t150\n"
       "Error:(2)音程が携帯電話でサポートされている範囲を越えました。\n"
       " FILE:3:14\n"
       "    3 | A       t150 o6 b >c\n"
       "      |                    ^\n"
       "      | A       t150 o5 b >c\n"
       " 備考：-t -12 で移調すると、すべての音が携帯電話の範囲（o4c～o6b）に入ります。\n"s +
           kFailed},
      {"no place, no excerpt", "", "MMLがありません\n"s + kFailed},
      {"a warning without a title", "#TITLE x\nA\tt150 c\n",
       "警告：タイトルがありません。\n"
       "警告：タイトルが二重引用符で囲まれていないため、この#TITLE行は無視されます。\n"
       " FILE:1:1\n"
       "    1 | #TITLE x\n"
       "      | ^~~~~~\n"
       "      | #TITLE \"x\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteBytes(Path("piece.mml"), c.mml);
    const Outcome r = RunWith({Path("piece.mml")});
    std::string err = c.err;
    for (std::size_t at; (at = err.find("FILE")) != std::string::npos;) err.replace(at, 4, Path("piece.mml"));
    EXPECT_EQ(err, r.err);
    EXPECT_EQ(kExitNotWritten, r.status);
  }

  // Warnings of a piece that is written stand on standard error; the lines
  // of old keep standard output, and the melody file is the same.
  WriteBytes(Path("warned.mml"), "; sample with a stray line\nX t150 c\n" + sample_);
  const Outcome r = RunWith({Path("warned.mml")});
  EXPECT_EQ(kExitWritten, r.status);
  EXPECT_EQ(kSampleLog, r.out);
  EXPECT_EQ(0u, r.err.find("警告：トラック名の後がタブでないため"));
  EXPECT_EQ(expected_, ReadBytes(Path("warned.qkt")));
}

TEST_F(CliTest, SeveralFilesPrefixTheLinesOfOldButNotTheExcerpts) {
  WriteBytes(Path("bad.mml"), "#TITLE \"x\"\nA\tt150 x\n");
  const Outcome r = RunWith({Path("sample.mml"), Path("bad.mml")});
  const std::string b = Path("bad.mml");
  EXPECT_EQ(b + ": Error:(1)不明なコマンドです。\n" +
                " " + b + ":2:8\n"
                "    2 | A       t150 x\n"
                "      |              ^\n" +
                b + ": エラーが発生しました。QKTファイルは作成されませんでした。\n",
            r.err);
}

TEST_F(CliTest, GnuFormatNamesEachFileAndPrintsNoLinesOfOld) {
  WriteBytes(Path("bad.mml"), "#TITLE \"x\"\nA\tt150 x\n");
  const std::string good = Path("sample.mml");
  const std::string bad = Path("bad.mml");
  const std::string missing = Path("missing.mml");
  Outcome r = RunWith({"--diagnostics-format", "gnu", good, bad, missing});
  EXPECT_EQ(kExitFileError, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ(bad + ":2:8: error: 不明なコマンドです。\n" +
                missing + ": error: ファイル " + missing + " は開けません: No such file or directory\n",
            r.err);
  EXPECT_EQ(expected_, ReadBytes(Path("sample.qkt")));

  // The melody bytes on standard output are the same in every format.
  for (const char* format : {"text", "gnu", "json"}) {
    r = RunWith({"--diagnostics-format", format, "-o", "-", good});
    EXPECT_EQ(kExitWritten, r.status);
    EXPECT_EQ(expected_, r.out);
  }
}

// A JSON value as the tests read it: a string decoded, a number or null as
// written.
using JsonObject = std::map<std::string, std::string>;

// Reads the one array of flat objects the json format gives; false at
// anything else.
bool ParseJsonArray(const std::string& json, std::vector<JsonObject>& objects) {
  std::size_t i = 0;
  auto blanks = [&] {
    while (i < json.size() && (json[i] == ' ' || json[i] == '\n')) ++i;
  };
  auto string = [&](std::string& value) {
    if (json[i++] != '"') return false;
    for (; i < json.size() && json[i] != '"'; ++i) {
      if (json[i] != '\\') {
        if (static_cast<unsigned char>(json[i]) < 0x20) return false;
        value += json[i];
        continue;
      }
      const char e = json[++i];
      if (e == 'u') {
        const unsigned long c = std::stoul(json.substr(i + 1, 4), nullptr, 16);
        i += 4;
        if (c < 0x80) {
          value += static_cast<char>(c);
        } else {  // all these tests meet: U+FFFD
          value += c == 0xFFFD ? "\uFFFD" : "?";
        }
      } else {
        value += e == 'n' ? '\n' : e == 't' ? '\t' : e;
      }
    }
    return json[i++] == '"';
  };
  blanks();
  if (json[i++] != '[') return false;
  for (blanks(); json[i] != ']'; blanks()) {
    if (json[i] == ',') ++i, blanks();
    if (json[i++] != '{') return false;
    JsonObject object;
    for (blanks(); json[i] != '}'; blanks()) {
      if (json[i] == ',') ++i, blanks();
      std::string key;
      if (!string(key)) return false;
      blanks();
      if (json[i++] != ':') return false;
      blanks();
      std::string value;
      if (json[i] == '"') {
        if (!string(value)) return false;
      } else if (json[i] == '[') {  // kept as written, brackets and all
        const std::size_t from = i;
        int depth = 0;
        bool quoted = false;
        for (; i < json.size(); ++i) {
          if (quoted && json[i] == '\\') {
            ++i;
          } else if (json[i] == '"') {
            quoted = !quoted;
          } else if (!quoted && (json[i] == '[' || json[i] == '{')) {
            ++depth;
          } else if (!quoted && (json[i] == ']' || json[i] == '}') && --depth == 0) {
            break;
          }
        }
        if (i == json.size()) return false;
        value = json.substr(from, ++i - from);
      } else {
        while (i < json.size() && json[i] != ',' && json[i] != '}') value += json[i++];
      }
      object[key] = value;
    }
    ++i;
    objects.push_back(object);
  }
  ++i;
  blanks();
  return i == json.size();
}

TEST_F(CliTest, JsonFormatIsOneArrayForTheRun) {
  // A name a JSON string has to escape.
  const std::string odd = Path("a \"quoted\" \\name.mml");
  WriteBytes(odd, "#TITLE \"x\"\nA t150\nA\x89\xB9\tt150 c \x89\xB9\n");
  const Outcome r = RunWith({"--diagnostics-format=json", Path("sample.mml"), odd, Path("missing.mml")});
  EXPECT_EQ(kExitFileError, r.status);
  EXPECT_EQ("", r.out);
  std::vector<JsonObject> objects;
  ASSERT_TRUE(ParseJsonArray(r.err, objects)) << r.err;
  const std::vector<JsonObject> expected = {
      {{"file", odd}, {"line", "2"}, {"column", "2"}, {"endColumn", "3"}, {"severity", "warning"},
       {"code", "512"}, {"message", Text(kNoSeparator)},
       {"fixes", "[{\"kind\": \"safe\", \"message\": \"トラック名の後の空白をタブにする。\", \"edits\": [{\"line\": 2, "
                 "\"column\": 2, \"endLine\": 2, \"endColumn\": 3, \"text\": \"\\t\"}]}]"}},
      // The kanji: one character wide.
      {{"file", odd}, {"line", "3"}, {"column", "11"}, {"endColumn", "12"}, {"severity", "error"},
       {"code", "1"}, {"message", "不明なコマンドです。"}},
      {{"file", Path("missing.mml")}, {"line", "null"}, {"column", "null"}, {"endColumn", "null"},
       {"severity", "error"}, {"code", "null"},
       {"message", "ファイル " + Path("missing.mml") + " は開けません: No such file or directory"}},
  };
  EXPECT_EQ(expected, objects);

  // A run with nothing to say still gives its array.
  EXPECT_EQ("[]\n", RunWith({"--diagnostics-format=json", Path("sample.mml")}).err);
}

// --check: every finding and status of a compile, and nothing written.
TEST_F(CliTest, CheckWritesNothing) {
  WriteBytes(Path("sample.qkt"), "old melody");
  WriteBytes(Path("untitled.mml"), "A\tt150 c\n");
  WriteBytes(Path("bad.mml"), "#TITLE \"x\"\nA\tc\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // the title and size lines; nothing says it was written
  };
  const Case cases[] = {
      {{"--check", Path("sample.mml")}, kExitWritten,
       "タイトル : Sample\nQKTファイルのサイズ：41Bytes\n"},
      {{"--check", Path("untitled.mml")}, kExitNotWritten, ""},
      {{"--check", Path("bad.mml")}, kExitNotWritten, ""},
      {{"--check", Path("missing.mml")}, kExitFileError, ""},
      {{"--check", Path("sample.mml"), Path("bad.mml")}, kExitNotWritten,
       Path("sample.mml") + ": タイトル : Sample\n" + Path("sample.mml") +
           ": QKTファイルのサイズ：41Bytes\n"},
      {{"--check", "--diagnostics-format=gnu", Path("sample.mml")}, kExitWritten, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Outcome r = RunWith(c.args);
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(c.out, r.out);
  }
  EXPECT_EQ("old melody", ReadBytes(Path("sample.qkt")));
  EXPECT_EQ((std::vector<std::string>{"bad.mml", "sample.mml", "sample.qkt", "untitled.mml"}),
            dir_.Names());

  // Standard input needs no --output, since nothing is written.
  const Outcome r = RunWith({"--check", "-"}, sample_);
  EXPECT_EQ(kExitWritten, r.status);
  EXPECT_EQ("タイトル : Sample\nQKTファイルのサイズ：41Bytes\n", r.out);
}

// The reason the system gives, under the line that names the file.
TEST_F(CliTest, FileErrorsGiveTheSystemsReason) {
  WriteBytes(Path("plain"), "a file, not a folder");
  ASSERT_EQ(0, mkdir(Path("folder.mml").c_str(), 0700));
  ASSERT_EQ(0, mkdir(Path("taken.qkt").c_str(), 0700));
  struct Case {
    std::vector<std::string> args;
    std::string named;  // the file the line of old names
    std::string reason;
  };
  const Case cases[] = {
      {{Path("missing.mml")}, Path("missing.mml"), "No such file or directory"},
      {{Path("folder.mml")}, Path("folder.mml"), "Is a directory"},
      {{"-o", Path("taken.qkt"), Path("sample.mml")}, Path("taken.qkt"), "Is a directory"},
      {{"-o", Path("no/x.qkt"), Path("sample.mml")}, Path("no/x.qkt"), "No such file or directory"},
      {{"-o", Path("plain/x.qkt"), Path("sample.mml")}, Path("plain/x.qkt"), "Not a directory"},
      {{"-o", "/dev/null", Path("sample.mml")}, "/dev/null", "Operation not permitted"},
      {{"--dump", Path("missing.qkt")}, Path("missing.qkt"), "No such file or directory"},
      {{"--wav", Path("no/a.wav"), Path("sample.mml")}, Path("no/a.wav"),
       "No such file or directory"},
      {{"--midi", Path("no/a.mid"), Path("sample.mml")}, Path("no/a.mid"),
       "No such file or directory"},
      {{"--rtttl", Path("no/a.rtttl"), "--rtttl-voice", "1", Path("sample.mml")}, Path("no/a.rtttl"),
       "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back() + " " + c.args.front());
    const Outcome r = RunWith(c.args);
    EXPECT_EQ(kExitFileError, r.status);
    const std::string line = r.err.substr(0, r.err.find('\n'));
    EXPECT_NE(std::string::npos, line.find("ファイル " + c.named + " "));
    EXPECT_EQ(" " + c.reason + "\n", r.err.substr(line.size() + 1));
  }
}

TEST_F(CliTest, FullStandardOutputGivesItsReason) {
  std::vector<std::string> args = {"kestrune-cli", "-o", "-", Path("sample.mml")};
  std::istringstream in;
  TFullBuffer full;
  std::ostream out(&full);
  std::ostringstream err;
  EXPECT_EQ(kExitFileError, RunCli(args, in, out, err));
  EXPECT_EQ("タイトル : Sample\nQKTファイルのサイズ：41Bytes\n"
            "ファイル - を作成できません\n No space left on device\n",
            err.str());
}

// Every mode that writes to standard output, run with it on /dev/full as a
// shell's "> /dev/full" puts it: exit 2, and the system's reason last on
// standard error.
TEST_F(CliTest, EveryModeSaysWhyStandardOutputFailed) {
  const int full = open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  WriteBytes(Path("melody.qkt"), expected_);
  WriteBytes(Path("song.mid"), TwoVoiceMidi());
  const std::string stdoutLine = "kestrune-cli: 標準出力に書き込めません\n";
  const std::string dashLine = "ファイル - を作成できません\n";
  const struct {
    std::vector<std::string> args;
    std::string line;  // the line above the reason
  } cases[] = {
      {{Path("sample.mml")}, stdoutLine},  // the log's lines
      {{"--check", Path("sample.mml")}, stdoutLine},
      {{"-o", "-", Path("sample.mml")}, dashLine},
      {{"--dump", Path("melody.qkt")}, stdoutLine},
      {{"--dump", Path("melody.qkt"), "-o", "-"}, dashLine},
      {{"--import-midi", Path("song.mid")}, stdoutLine},
      {{"--import-midi", Path("song.mid"), "-o", "-"}, dashLine},
      {{"--import-midi", Path("song.mid"), "--list"}, stdoutLine},
      {{"--wav", "-", Path("sample.mml")}, dashLine},
      {{"--midi", "-", Path("melody.qkt")}, dashLine},
      {{"--rtttl", "-", "--rtttl-voice", "1", Path("sample.mml")}, dashLine},
      {{"--help"}, stdoutLine},
      {{"--version"}, stdoutLine},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    std::vector<std::string> args = {"kestrune-cli"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::istringstream in;
    std::ostringstream err;
    std::cout.flush();
    const int saved = dup(STDOUT_FILENO);
    ASSERT_EQ(STDOUT_FILENO, dup2(full, STDOUT_FILENO));
    const int status = RunCli(args, in, std::cout, err);
    __fpurge(stdout);  // what /dev/full did not take must not reach the real one
    clearerr(stdout);
    std::cout.clear();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    EXPECT_EQ(kExitFileError, status);
    const std::string expected = c.line + " No space left on device\n";
    EXPECT_EQ(expected, err.str().substr(err.str().size() - std::min(err.str().size(), expected.size())))
        << err.str();
  }
  close(full);
}

// A reader that has gone ("| head") ends a run by SIGPIPE, as it does every
// Unix program; where SIGPIPE is ignored the write fails, and the run says
// why with exit 2.
TEST_F(CliTest, ClosedPipeEndsBySigpipeOrSaysWhy) {
  WriteBytes(Path("melody.qkt"), expected_);
  WriteBytes(Path("song.mid"), TwoVoiceMidi());
  const std::vector<std::string> modes[] = {
      {"--dump", Path("melody.qkt")},
      {"--dump", Path("melody.qkt"), "-o", "-"},
      {"-o", "-", Path("sample.mml")},
      {"--wav", "-", Path("sample.mml")},
      {"--import-midi", Path("song.mid")},
      {"--import-midi", Path("song.mid"), "-o", "-"},
      {"--import-midi", Path("song.mid"), "--list"},
  };
  for (const std::vector<std::string>& mode : modes) {
    for (const bool ignored : {false, true}) {
      SCOPED_TRACE(mode.front() + " " + mode.back() + (ignored ? ", SIGPIPE ignored" : ""));
      std::cout.flush();
      std::fflush(stdout);
      const pid_t child = fork();
      ASSERT_NE(-1, child);
      if (child == 0) {
        int fds[2];
        if (pipe(fds) != 0) _exit(100);
        close(fds[0]);  // the reader is gone before the first byte
        dup2(fds[1], STDOUT_FILENO);
        std::signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL);
        std::vector<std::string> args = {"kestrune-cli"};
        args.insert(args.end(), mode.begin(), mode.end());
        std::istringstream in;
        std::ostringstream err;
        const int status = RunCli(args, in, std::cout, err);
        WriteBytes(Path("err.txt"), err.str());
        _exit(status);
      }
      int status = 0;
      ASSERT_EQ(child, waitpid(child, &status, 0));
      if (!ignored) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
        continue;
      }
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(kExitFileError, WEXITSTATUS(status));
      const std::string err = ReadBytes(Path("err.txt"));
      EXPECT_NE(std::string::npos, err.find("\n Broken pipe\n")) << err;
      std::remove(Path("err.txt").c_str());
    }
  }
}

// The option forms of every GNU program, which getopt_long gives.
TEST_F(CliTest, GetoptForms) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* written;  // "a.qkt" when it gets the melody, else ""
  };
  const Case cases[] = {
      {{"--out=" + Path("a.qkt"), Path("sample.mml")}, kExitWritten, "a.qkt"},  // abbreviated
      {{"--trans", "0", "--outp", Path("a.qkt"), Path("sample.mml")}, kExitWritten, "a.qkt"},
      {{"--diag=gnu", "--ch", Path("sample.mml")}, kExitWritten, ""},
      {{Path("sample.mml"), "-o", Path("a.qkt")}, kExitWritten, "a.qkt"},  // options after a FILE
      {{"-t0o" + Path("a.qkt"), Path("sample.mml")}, kExitFileError, ""},   // "0o..." is no number
      {{"-ht0"}, kExitWritten, ""},                                         // -h, then -t 0
      {{"--d", "gnu", Path("sample.mml")}, kExitFileError, ""},             // --dump or --diagnostics-format
      {{"--help=yes"}, kExitFileError, ""},
      {{"--check=yes", Path("sample.mml")}, kExitFileError, ""},
      {{"--diagnostics-format=xml", Path("sample.mml")}, kExitFileError, ""},
      {{"--check", "-o", Path("a.qkt"), Path("sample.mml")}, kExitFileError, ""},
      {{"--check", "--wav", Path("a.wav"), Path("sample.mml")}, kExitFileError, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::remove(Path("a.qkt").c_str());
    std::remove(Path("sample.qkt").c_str());
    const Outcome r = RunWith(c.args);
    EXPECT_EQ(c.status, r.status);
    if (c.status == kExitFileError) {
      EXPECT_EQ(0u, r.err.find("kestrune-cli: ")) << r.err;
      EXPECT_NE(std::string::npos, r.err.find("Try 'kestrune-cli --help'"));
    }
    EXPECT_EQ(*c.written != '\0' ? expected_ : "<missing>", ReadBytes(Path("a.qkt")));
    EXPECT_EQ("<missing>", ReadBytes(Path("sample.qkt")));
  }
  EXPECT_EQ("kestrune-cli: オプション '--d' はあいまいです。候補： '--diff' '--diagnostics-format' '--dump'\n"
            "Try 'kestrune-cli --help' for more information.\n",
            RunWith({"--d", "gnu", "x.mml"}).err);

  // POSIXLY_CORRECT: the options end at the first FILE, as in every GNU program.
  ASSERT_EQ(0, setenv("POSIXLY_CORRECT", "1", 1));
  const Outcome posix = RunWith({Path("sample.mml"), "-o", Path("a.qkt")});
  unsetenv("POSIXLY_CORRECT");
  EXPECT_EQ(kExitFileError, posix.status);  // "-o" is a FILE, and cannot be opened
  EXPECT_NE(std::string::npos, posix.err.find("-o: ファイル -o は開けません"));
  EXPECT_EQ("<missing>", ReadBytes(Path("a.qkt")));
  EXPECT_EQ(expected_, ReadBytes(Path("sample.qkt")));
}

}  // namespace

namespace {

// Two mistakes of track A, one of B; A's first is Compile's one error.
const char kThreeMistakes[] = "#TITLE \"x\"\nA\tt150 l3 c d C\nB\tt150 o9 e\n";

TEST_F(CliTest, AllErrorsFollowTheLinesOfOldInEveryFormat) {
  WriteBytes(Path("bad.mml"), kThreeMistakes);
  const std::string file = Path("bad.mml");
  const char* const kFailed = "エラーが発生しました。QKTファイルは作成されませんでした。\n";
  const Outcome plain = RunWith({"--check", file});
  const Outcome all = RunWith({"--check", "--all-errors", file});
  EXPECT_EQ(kExitNotWritten, all.status);
  EXPECT_EQ(plain.out, all.out);
  // What was printed before comes first, as it was; then the first error's
  // related place and notes, as blank-led lines, and the other errors.
  EXPECT_EQ(OldLines(plain.err) + "Error:(1)不明なコマンドです。\nError:(2)音程が範囲外です。\n", OldLines(all.err));
  EXPECT_EQ("Error:(1)この音長は携帯電話でサポートされていません。\n"
            " " + file + ":2:11\n"
            "    2 | A       t150 l3 c d C\n"
            "      |                 ^\n"
            "      | A       t150 l4. c d C\n"s + kFailed +
            " 備考：音長はここで指定されています。\n"
            " " + file + ":2:8\n"
            "    2 | A       t150 l3 c d C\n"
            "      |              ^~\n"
            " 備考：携帯電話で使える音長は 1, 2, 4, 8, 16 と付点の 2., 4., 8. です。\n"
            " 備考：3 は3連符の音長です。携帯電話は3連符を鳴らせません。\n"
            "Error:(1)不明なコマンドです。\n"
            " " + file + ":2:15\n"
            "    2 | A       t150 l3 c d C\n"
            "      |                     ^\n"
            "      | A       t150 l3 c d c\n"
            " 備考：「c」のことですか？\n"
            "Error:(2)音程が範囲外です。\n"
            " " + file + ":3:8\n"
            "    3 | B       t150 o9 e\n"
            "      |              ^~\n"
            " 備考：o の値は 1～8 です（携帯電話で使える音域は o4c～o6b）。\n",
            all.err);

  const Outcome gnu = RunWith({"--check", "--all-errors", "--diagnostics-format=gnu", file});
  const std::string fixIt = "fix-it:\"" + file + "\":";
  EXPECT_EQ(file + ":2:11: error: この音長は携帯電話でサポートされていません。\n" + fixIt + "{2:9-2:10}:\"4.\"\n" +
            file + ":2:8: note: 音長はここで指定されています。\n" +
            file + ":2:11: note: 携帯電話で使える音長は 1, 2, 4, 8, 16 と付点の 2., 4., 8. です。\n" +
            file + ":2:11: note: 3 は3連符の音長です。携帯電話は3連符を鳴らせません。\n" +
            file + ":2:15: error: 不明なコマンドです。\n" + fixIt + "{2:15-2:16}:\"c\"\n" +
            file + ":2:15: note: 「c」のことですか？\n" +
            file + ":3:8: error: 音程が範囲外です。\n" +
            file + ":3:8: note: o の値は 1～8 です（携帯電話で使える音域は o4c～o6b）。\n",
            gnu.err);
  // Without the option, gnu gives Compile's one error alone.
  EXPECT_EQ(file + ":2:11: error: この音長は携帯電話でサポートされていません。\n" + fixIt + "{2:9-2:10}:\"4.\"\n",
            RunWith({"--check", "--diagnostics-format=gnu", file}).err);

  const Outcome json = RunWith({"--check", "--all-errors", "--diagnostics-format=json", file});
  std::vector<std::string> codes;
  for (std::size_t at = json.err.find("\"code\": "); at != std::string::npos;
       at = json.err.find("\"code\": ", at + 1)) {
    codes.push_back(json.err.substr(at + 8, json.err.find(',', at) - at - 8));
  }
  EXPECT_EQ((std::vector<std::string>{"64", "768", "523", "528", "1", "527", "3", "525"}), codes);
  EXPECT_NE(std::string::npos, json.err.find("\"line\": 3, \"column\": 8, \"endColumn\": 10, \"severity\": \"error\""));
}

TEST_F(CliTest, AllErrorsGoWithACompileOnly) {
  WriteBytes(Path("bad.mml"), kThreeMistakes);
  // A piece that compiles prints what it always did.
  EXPECT_EQ(RunWith({Path("sample.mml")}).out, RunWith({"--all-errors", Path("sample.mml")}).out);
  const Outcome dump = RunWith({"--all-errors", "--dump", Path("sample.qkt")});
  EXPECT_EQ(kExitFileError, dump.status);
  EXPECT_NE(std::string::npos, dump.err.find("--all-errors"));
}

}  // namespace

namespace {

// ------------------------------------------------------------ --fix, --diff

// Two safe mistakes and two that change the music.
const char kFixable[] = "#TITLE \"x\"\nA t125 c\nA\tt120 C d# c3\n";

TEST_F(CliTest, FixRewritesTheFileWithItsSafeFixesAndSaysWhat) {
  const std::string file = Path("piece.mml");
  WriteBytes(file, kFixable);
  const Outcome r = RunWith({"--fix", file});
  EXPECT_EQ(kExitNotWritten, r.status);  // the length and the tempo are left to a person
  EXPECT_EQ("#TITLE \"x\"\nA\tt125 c\nA\tt120 c d+ c3\n", ReadBytes(file));
  EXPECT_EQ(file + ":2:2: 修正：トラック名の後の空白をタブにする。\n" +
                file + ":3:8: 修正：「c」に置き換える。\n" +
                file + ":3:11: 修正：「+」に置き換える。\n" +
                file + " を修正しました（3 か所）。\n",
            r.out);
  // What is left, as --check shows it, with the suggested fix under it.
  EXPECT_EQ("Error:(2)この音長は携帯電話でサポートされていません。\n"
            " " + file + ":3:13\n"
            "    3 | A       t120 c d+ c3\n"
            "      |                   ^~\n"
            "      | A       t120 c d+ c4.\n",
            r.err);
  EXPECT_EQ("<missing>", ReadBytes(Path("piece.qkt")));

  // A second run finds nothing more to fix and leaves the file alone.
  const Outcome again = RunWith({"--fix", file});
  EXPECT_EQ(kExitNotWritten, again.status);
  EXPECT_EQ(file + " に直せるところはありません。\n", again.out);
  EXPECT_EQ("#TITLE \"x\"\nA\tt125 c\nA\tt120 c d+ c3\n", ReadBytes(file));

  // The suggested ones too: then it compiles, and a third run changes nothing.
  const Outcome suggested = RunWith({"--fix=suggested", file});
  EXPECT_EQ(kExitWritten, suggested.status);
  EXPECT_EQ("#TITLE \"x\"\nA\tt125 c\nA\tt125 c d+ c4.\n", ReadBytes(file));
  EXPECT_EQ("", suggested.err);
  const Outcome last = RunWith({"--fix=suggested", file});
  EXPECT_EQ(kExitWritten, last.status);
  EXPECT_EQ(file + " に直せるところはありません。\n", last.out);
  EXPECT_EQ("#TITLE \"x\"\nA\tt125 c\nA\tt125 c d+ c4.\n", ReadBytes(file));
}

TEST_F(CliTest, DiffShowsTheFixesAndWritesNothing) {
  const std::string file = Path("piece.mml");
  WriteBytes(file, kFixable);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--diff", file},
                                               std::vector<std::string>{"--fix", "--diff", file}}) {
    const Outcome r = RunWith(args);
    EXPECT_EQ(kExitNotWritten, r.status);
    EXPECT_EQ("--- " + file + "\n+++ " + file + "\n@@ -1,3 +1,3 @@\n #TITLE \"x\"\n-A t125 c\n-A\tt120 C d# c3\n"
                  "+A\tt125 c\n+A\tt120 c d+ c3\n",
              r.out);
    // What it would do goes to standard error, beside the diff.
    EXPECT_NE(std::string::npos, r.err.find(file + " は 3 か所を修正できます（書き込みはしていません）。\n")) << r.err;
    EXPECT_EQ(kFixable, ReadBytes(file));
  }
  const Outcome suggested = RunWith({"--fix=suggested", "--diff", file});
  EXPECT_EQ(kExitWritten, suggested.status);  // as it would compile once fixed
  EXPECT_NE(std::string::npos, suggested.out.find("+A\tt125 c d+ c4.\n")) << suggested.out;
  EXPECT_EQ(kFixable, ReadBytes(file));
  // Standard input can be shown, never rewritten.
  EXPECT_EQ(kExitNotWritten, RunWith({"--diff", "-"}, kFixable).status);
  EXPECT_EQ(kExitFileError, RunWith({"--fix", "-"}, kFixable).status);
}

// Of several files, a line that names its file is not prefixed with it
// again; what is left of each, as --check shows it, is.
TEST_F(CliTest, FixOfSeveralFilesNamesEachOnce) {
  const std::string fixable = Path("piece.mml");
  const std::string fine = Path("fine.mml");
  WriteBytes(fixable, kFixable);
  WriteBytes(fine, "#TITLE \"x\"\nA\tt125 c\n");
  const Outcome r = RunWith({"--fix", fixable, fine});
  EXPECT_EQ(kExitNotWritten, r.status);
  EXPECT_EQ(fixable + ":2:2: 修正：トラック名の後の空白をタブにする。\n" +
                fixable + ":3:8: 修正：「c」に置き換える。\n" +
                fixable + ":3:11: 修正：「+」に置き換える。\n" +
                fixable + " を修正しました（3 か所）。\n" +
                fine + " に直せるところはありません。\n",
            r.out);
  EXPECT_EQ(0u, r.err.find(fixable + ": Error:(2)この音長は携帯電話でサポートされていません。\n")) << r.err;
}

TEST_F(CliTest, FixUndoesARoundThatMakesMoreErrors) {
  const std::string file = Path("piece.mml");
  // With its TAB the line would be read, and its unknown commands refused.
  WriteBytes(file, "#TITLE \"x\"\nA t125 c x y\nA\tt125 c\n");
  const Outcome r = RunWith({"--fix", file});
  EXPECT_EQ(kExitWritten, r.status);  // it compiles as it is
  EXPECT_EQ("#TITLE \"x\"\nA t125 c x y\nA\tt125 c\n", ReadBytes(file));
  EXPECT_NE(std::string::npos, r.err.find("警告：1 回目の修正でエラーが増えるため、その修正は取りやめました。\n")) << r.err;
  EXPECT_EQ(file + " に直せるところはありません。\n", r.out);
}

TEST_F(CliTest, FixLeavesWhatIsNoMmlFileAlone) {
  ASSERT_EQ(kExitWritten, RunWith({Path("sample.mml")}).status);
  const Outcome melody = RunWith({"--fix", Path("sample.qkt")});
  EXPECT_EQ(kExitFileError, melody.status);
  EXPECT_EQ(Path("sample.qkt") + " はMMLファイルではないため、修正しません。\n", melody.err);
  EXPECT_EQ(expected_, ReadBytes(Path("sample.qkt")));
  EXPECT_EQ(kExitFileError, RunWith({"--fix", Path("missing.mml")}).status);
  const Outcome usage = RunWith({"--fix=all", Path("sample.mml")});
  EXPECT_EQ(kExitFileError, usage.status);
  EXPECT_EQ(0u, usage.err.find("kestrune-cli: --fix の値は suggested だけです")) << usage.err;
  // --fix FILE: the word after --fix is a FILE, not its value.
  EXPECT_EQ(kExitWritten, RunWith({"--fix", Path("sample.mml")}).status);
  EXPECT_EQ(sample_, ReadBytes(Path("sample.mml")));
  EXPECT_EQ(kExitFileError, RunWith({"--fix", "-t", "2", Path("sample.mml")}).status);
}

// The gnu format of --fix: what is left, with its fix-it lines; nothing on
// standard output.
TEST_F(CliTest, FixInGnuFormatReportsWhatIsLeft) {
  const std::string file = Path("piece.mml");
  WriteBytes(file, kFixable);
  const Outcome r = RunWith({"--fix", "--diagnostics-format=gnu", file});
  EXPECT_EQ(kExitNotWritten, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ(file + ":3:13: error: この音長は携帯電話でサポートされていません。\nfix-it:\"" + file +
                "\":{3:14-3:15}:\"4.\"\n",
            r.err);
}

}  // namespace
