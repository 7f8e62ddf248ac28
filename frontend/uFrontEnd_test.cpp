#include "uFrontEnd.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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

}  // namespace
