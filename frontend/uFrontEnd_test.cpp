#include "uFrontEnd.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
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

}  // namespace
