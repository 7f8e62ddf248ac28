#include "uFrontEnd.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "uTestFiles.h"

namespace {

// A save replaces the old file whole, fewer bytes or none leaving nothing of
// it behind, and the new file keeps the old one's permissions.
TEST(SaveWholeFile, ReplacesTheOldFileWholeKeepingItsMode) {
  TTempDir dir;
  const std::string path = dir.Path("piece.qkt");
  ASSERT_TRUE(WriteBytes(path, std::string(100, 'o')));
  ASSERT_EQ(0, chmod(path.c_str(), 0640));
  for (const std::string& bytes : {std::string("new"), std::string()}) {
    SCOPED_TRACE(bytes.size());
    ASSERT_TRUE(SaveWholeFile(path, bytes));
    EXPECT_EQ(bytes, ReadBytes(path));
    struct stat info {};
    ASSERT_EQ(0, stat(path.c_str(), &info));
    EXPECT_EQ(0640u, info.st_mode & 07777);
  }
  EXPECT_EQ((std::vector<std::string>{"piece.qkt"}), dir.Names());
}

// What a front end tells the user after the line naming the file.
TEST(WholeFiles, HandBackTheSystemsReason) {
  TTempDir dir;
  ASSERT_TRUE(WriteBytes(dir.Path("plain"), "a file"));
  ASSERT_EQ(0, mkdir(dir.Path("folder").c_str(), 0700));
  const struct {
    const char* label;
    bool save;
    std::string path;
    int error;
  } cases[] = {
      {"no such file", false, dir.Path("missing"), ENOENT},
      {"a folder", false, dir.Path("folder"), EISDIR},
      {"no name", false, "", ENOENT},
      {"a file as a folder", false, dir.Path("plain/x"), ENOTDIR},
      {"into no folder", true, dir.Path("no/x.qkt"), ENOENT},
      {"over a folder", true, dir.Path("folder"), EISDIR},
      {"over a device", true, "/dev/null", EPERM},
      {"into a file as a folder", true, dir.Path("plain/x.qkt"), ENOTDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    int error = 0;
    std::string bytes;
    EXPECT_FALSE(c.save ? SaveWholeFile(c.path, "x", &error) : ReadWholeFile(c.path, bytes, &error));
    EXPECT_EQ(c.error, error);
  }
  EXPECT_EQ((std::vector<std::string>{"folder", "plain"}), dir.Names());  // no temporary file

  int error = -1;
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(dir.Path("plain"), bytes, &error));
  EXPECT_EQ(-1, error);  // a success leaves it alone
  EXPECT_EQ("No such file or directory", SystemErrorText(ENOENT));
  EXPECT_EQ("", SystemErrorText(0));
}

// Runs step in a child process as the user nobody; its exit status, or -1
// when it could not become nobody.
int AsNobody(const std::function<int()>& step) {
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) return -1;
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
        setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0) {
      _exit(255);
    }
    _exit(step());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

// Links are followed, so the file they name is replaced and they stay links;
// a dangling one gets its target made.
TEST(SaveWholeFile, ReplacesWhatALinkNames) {
  TTempDir dir;
  ASSERT_TRUE(WriteBytes(dir.Path("real.qkt"), "old"));
  ASSERT_EQ(0, mkdir(dir.Path("sub").c_str(), 0755));
  const struct {
    const char* link;
    const char* to;
    const char* lands;  // where the bytes go
  } cases[] = {
      {"link.qkt", "real.qkt", "real.qkt"},
      {"dangling.qkt", "new.qkt", "new.qkt"},
      {"chain.qkt", "link.qkt", "real.qkt"},  // a link to a link
      {"sub/up.qkt", "../real.qkt", "real.qkt"},  // relative to the link's folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    ASSERT_EQ(0, symlink(c.to, dir.Path(c.link).c_str()));
    ASSERT_TRUE(SaveWholeFile(dir.Path(c.link), c.link));
    EXPECT_EQ(c.link, ReadBytes(dir.Path(c.lands)));
    struct stat info {};
    ASSERT_EQ(0, lstat(dir.Path(c.link).c_str(), &info));
    EXPECT_TRUE(S_ISLNK(info.st_mode));
  }
  EXPECT_EQ((std::vector<std::string>{"chain.qkt", "dangling.qkt", "link.qkt", "new.qkt",
                                      "real.qkt", "sub"}),
            dir.Names());
  ASSERT_EQ(0, symlink("loop.qkt", dir.Path("loop.qkt").c_str()));
  int error = 0;
  EXPECT_FALSE(SaveWholeFile(dir.Path("loop.qkt"), "x", &error));
  EXPECT_EQ(ELOOP, error);
}

// Root replacing another user's file leaves it theirs, with its mode.
TEST(SaveWholeFile, KeepsTheOwnerOfAnothersFile) {
  if (geteuid() != 0) GTEST_SKIP() << "only root gives a file to another user";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nullptr, nobody);
  TTempDir dir;
  const std::string path = dir.Path("theirs.qkt");
  ASSERT_TRUE(WriteBytes(path, "old"));
  ASSERT_EQ(0, chown(path.c_str(), nobody->pw_uid, nobody->pw_gid));
  ASSERT_EQ(0, chmod(path.c_str(), 0604));
  ASSERT_TRUE(SaveWholeFile(path, "new"));
  struct stat info {};
  ASSERT_EQ(0, stat(path.c_str(), &info));
  EXPECT_EQ(nobody->pw_uid, info.st_uid);
  EXPECT_EQ(nobody->pw_gid, info.st_gid);
  EXPECT_EQ(0604u, info.st_mode & 07777);
  EXPECT_EQ("new", ReadBytes(path));
}

// A file that may be written in a folder that may not (another's folder, a
// sticky one, an append-only one) is written in place once the whole output
// is ready; a file that may not be written either stays as it was. Nothing
// is left beside it.
TEST(SaveWholeFile, WritesInPlaceWhereTheFolderCannotTakeANewFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set up another user's folders";
  const struct {
    const char* label;
    mode_t folder;
    mode_t file;
    bool appendOnly;
    bool asNobody;
    bool saved;
  } cases[] = {
      {"another's folder", 0755, 0666, false, true, true},
      {"sticky folder", 01777, 0666, false, true, true},
      {"another's folder, file read-only", 0755, 0644, false, true, false},
      {"append-only folder", 0755, 0644, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TTempDir dir;
    const std::string path = dir.Path("piece.qkt");
    ASSERT_TRUE(WriteBytes(path, std::string(100, 'o')));
    ASSERT_EQ(0, chmod(path.c_str(), c.file));
    ASSERT_EQ(0, chmod(dir.path().c_str(), c.folder));
    const std::string attribute = "chattr +a " + dir.path() + " 2>/dev/null";
    if (c.appendOnly && std::system(attribute.c_str()) != 0) {
      std::cout << "skipped " << c.label << ": chattr +a does not work here\n";
      continue;
    }
    const auto save = [&path] { return SaveWholeFile(path, "new") ? 0 : 1; };
    const int status = c.asNobody ? AsNobody(save) : save();
    if (c.appendOnly) std::system(("chattr -a " + dir.path()).c_str());
    ASSERT_NE(-1, status) << "cannot run as nobody";
    EXPECT_EQ(c.saved ? 0 : 1, status);
    EXPECT_EQ(c.saved ? "new" : std::string(100, 'o'), ReadBytes(path));
    EXPECT_EQ(std::vector<std::string>{"piece.qkt"}, dir.Names());
  }
}

// A writer ended by a signal before it commits leaves the old file and no
// temporary file, with an unnamed file and, where the system has none, with
// a named one that the signal removes (SIGKILL cannot be caught).
TEST(TSafeSave, SignalBeforeCommitLeavesOnlyTheOldFile) {
  struct Case {
    int signal;
    bool unnamed;
  };
  std::vector<Case> cases = {
      {SIGKILL, true}, {SIGTERM, true}, {SIGINT, true},  {SIGHUP, true},
      {SIGTERM, false}, {SIGINT, false}, {SIGHUP, false},
  };
  // Every other signal whose default ends the program removes the named
  // file too, and still ends it by that signal (but SIGSEGV and SIGBUS,
  // which the sanitizers take for themselves).
  for (int signal : {SIGQUIT, SIGABRT, SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE, SIGXCPU, SIGXFSZ, SIGVTALRM,
                     SIGPROF, SIGSYS, SIGRTMIN, SIGRTMAX}) {
    cases.push_back({signal, false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.signal) + (c.unnamed ? " unnamed" : " named"));
    TTempDir dir;
    const std::string path = dir.Path("out.wav");
    ASSERT_TRUE(WriteBytes(path, "old"));
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const pid_t child = fork();
    if (child == 0) {
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);  // the signals that dump core
      TSafeSave save;
      if (!save.Open(path, nullptr, c.unnamed) || write(save.Fd(), "new bytes", 9) != 9) _exit(1);
      (void)!write(ready[1], "r", 1);
      pause();
      _exit(2);
    }
    ASSERT_GT(child, 0);
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(1, read(ready[0], &byte, 1));
    close(ready[0]);
    const std::vector<std::string> during = dir.Names();
    EXPECT_EQ(c.unnamed ? 1u : 2u, during.size());  // a named file shows, with its writer's pid
    if (!c.unnamed && during.size() == 2) {
      const std::string named = during[0];
      const std::string prefix = ".kestrune-" + std::to_string(child) + "-";
      EXPECT_EQ(prefix, named.substr(0, prefix.size()));
      EXPECT_EQ(".tmp", named.substr(named.size() - 4));
      EXPECT_EQ(prefix.size() + 6 + 4, named.size());
    }
    kill(child, c.signal);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal);
    EXPECT_EQ("old", ReadBytes(path));
    EXPECT_EQ(std::vector<std::string>{"out.wav"}, dir.Names());
  }
}

// The process id of a process that has ended.
pid_t EndedPid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

// What a SIGKILL can leave (a named temporary file, or a whole new file
// linked under its temporary name and not yet renamed) is removed by the
// next save into that folder: only our names, only regular files of this
// user, only where the writer named is no longer running.
TEST(SaveWholeFile, RemovesTheLeftoversOfWritersThatAreGone) {
  TTempDir dir;
  const std::string gone = std::to_string(EndedPid());
  const std::string running = std::to_string(getppid());
  const struct {
    std::string name;
    bool removed;
  } cases[] = {
      {".kestrune-" + gone + "-a1B2c3.tmp", true},
      {".kestrune-" + gone + "-0123456789ab.tmp", true},  // a link's name, as at Commit
      {".kestrune-" + running + "-a1B2c3.tmp", false},    // still being written
      {".kestrune-" + gone + "-a1B2c3.txt", false},       // no name of ours
      {".kestrune-" + gone + ".tmp", false},
      {".kestrune-a1B2c3", false},
      {"kestrune-" + gone + "-a1B2c3.tmp", false},
  };
  ASSERT_TRUE(WriteBytes(dir.Path("piece.qkt"), "old"));
  std::vector<std::string> kept = {"piece.qkt"};
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteBytes(dir.Path(c.name), "left"));
    if (!c.removed) kept.push_back(c.name);
  }
  // Not a regular file, or not ours, though the name is.
  const std::string folder = ".kestrune-" + gone + "-folder.tmp";
  const std::string link = ".kestrune-" + gone + "-link00.tmp";
  const std::string theirs = ".kestrune-" + gone + "-theirs.tmp";
  ASSERT_EQ(0, mkdir(dir.Path(folder).c_str(), 0700));
  ASSERT_EQ(0, symlink("piece.qkt", dir.Path(link).c_str()));
  kept.insert(kept.end(), {folder, link});
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() == 0 && nobody != nullptr) {
    ASSERT_TRUE(WriteBytes(dir.Path(theirs), "theirs"));
    ASSERT_EQ(0, chown(dir.Path(theirs).c_str(), nobody->pw_uid, nobody->pw_gid));
    kept.push_back(theirs);
  }
  std::sort(kept.begin(), kept.end());

  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    TSafeSave save;
    ASSERT_TRUE(save.Open(dir.Path("piece.qkt"), nullptr, unnamed));
    ASSERT_EQ(3, write(save.Fd(), "new", 3));
    ASSERT_TRUE(save.Commit());
    EXPECT_EQ(kept, dir.Names());
    EXPECT_EQ("new", ReadBytes(dir.Path("piece.qkt")));
  }
}

// A file the user may not write is not replaced, nor its mode or owner
// changed, though the folder would take a new file: a read-only one,
// another user's, one that a link names.
TEST(SaveWholeFile, RefusesAFileTheUserMayNotWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set up another user's files";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nullptr, nobody);
  const struct {
    const char* label;
    mode_t mode;
    bool roots;  // the file is root's, not nobody's
    bool link;   // saved through a link to it
  } cases[] = {
      {"read-only", 0444, false, false},
      {"another's, mode 600", 0600, true, false},
      {"another's, mode 644", 0644, true, false},
      {"read-only, through a link", 0444, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TTempDir dir;
    ASSERT_EQ(0, chown(dir.path().c_str(), nobody->pw_uid, nobody->pw_gid));
    const std::string file = dir.Path("piece.qkt");
    ASSERT_TRUE(WriteBytes(file, "old"));
    const uid_t owner = c.roots ? 0 : nobody->pw_uid;
    ASSERT_EQ(0, chown(file.c_str(), owner, c.roots ? 0 : nobody->pw_gid));
    ASSERT_EQ(0, chmod(file.c_str(), c.mode));
    std::vector<std::string> names = {"piece.qkt"};
    std::string path = file;
    if (c.link) {
      path = dir.Path("link.qkt");
      ASSERT_EQ(0, symlink("piece.qkt", path.c_str()));
      names.insert(names.begin(), "link.qkt");
    }
    const int status = AsNobody([&path] {
      int error = 0;
      if (SaveWholeFile(path, "new", &error)) return 0;
      return error == EACCES ? 1 : 2;
    });
    ASSERT_NE(-1, status) << "cannot run as nobody";
    EXPECT_EQ(1, status);  // refused, with EACCES
    EXPECT_EQ("old", ReadBytes(file));
    struct stat info {};
    ASSERT_EQ(0, stat(file.c_str(), &info));
    EXPECT_EQ(owner, info.st_uid);
    EXPECT_EQ(c.mode, info.st_mode & 07777);
    EXPECT_EQ(names, dir.Names());
  }
}

// A source is read up to a limit, and one that goes on past it, or says it
// is larger, is refused rather than read until memory runs out.
TEST(ReadWholeFile, RefusesSourcesPastTheLimit) {
  TTempDir dir;
  ASSERT_TRUE(WriteBytes(dir.Path("ten"), "0123456789"));
  const struct {
    std::string path;
    std::size_t limit;
    int error;  // 0: read
  } cases[] = {
      {dir.Path("ten"), 10, 0},
      {dir.Path("ten"), 9, EFBIG},
      {"/dev/zero", 100000, EFBIG},  // endless, and of no size
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.limit));
    std::string bytes;
    int error = 0;
    EXPECT_EQ(c.error == 0, ReadWholeFile(c.path, bytes, &error, c.limit));
    EXPECT_EQ(c.error, error);
    EXPECT_LE(bytes.capacity(), c.limit + 1 + 65536);
  }
}

TEST(SameFile, ThroughLinksButNotByContent) {
  TTempDir dir;
  ASSERT_TRUE(WriteBytes(dir.Path("a.mml"), "x"));
  ASSERT_TRUE(WriteBytes(dir.Path("copy.mml"), "x"));
  ASSERT_EQ(0, link(dir.Path("a.mml").c_str(), dir.Path("hard.mml").c_str()));
  ASSERT_EQ(0, symlink("a.mml", dir.Path("soft.qkt").c_str()));
  EXPECT_TRUE(SameFile(dir.Path("a.mml"), dir.Path("hard.mml")));
  EXPECT_TRUE(SameFile(dir.Path("a.mml"), dir.Path("soft.qkt")));
  EXPECT_TRUE(SameFile(dir.Path("a.mml"), dir.path() + "/./a.mml"));
  EXPECT_FALSE(SameFile(dir.Path("a.mml"), dir.Path("copy.mml")));
  EXPECT_FALSE(SameFile(dir.Path("a.mml"), dir.Path("missing.qkt")));
}

}  // namespace
