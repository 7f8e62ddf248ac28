#include "uFrontEnd.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "uTestFiles.h"

namespace {

// The command-line front end saves a melody file in the pieces it was
// compiled in: more pieces than one write takes, empty ones among them.
TEST(SaveWholeFile, PiecesGoOutOneAfterAnother) {
  TTempDir dir;
  std::vector<std::string> pieces;
  std::string whole;
  for (int i = 0; i < 300; ++i) {
    pieces.push_back(std::string(static_cast<std::size_t>(i % 7), static_cast<char>('a' + i % 26)));
    if (i == 150) pieces.push_back(std::string(std::size_t{3} << 20, 'z'));
  }
  for (const std::string& piece : pieces) whole += piece;
  const std::string path = dir.Path("pieces.qkt");
  ASSERT_TRUE(SaveWholeFile(path, std::vector<std::string_view>(pieces.begin(), pieces.end())));
  EXPECT_TRUE(whole == ReadBytes(path));

  ASSERT_TRUE(SaveWholeFile(path, std::vector<std::string_view>{}));
  EXPECT_EQ("", ReadBytes(path));
}

}  // namespace
