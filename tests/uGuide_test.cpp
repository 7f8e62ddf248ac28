// The guide to writing MML (docs/guide): what it shows a beginner has to be
// true, so every example in it compiles, and the pieces it offers to open
// are the files beside it, word for word.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "uCompileText.h"
#include "uSourceText.h"
#include "uTestFiles.h"

namespace {

const std::string kGuideDir = KESTRUNE_GUIDE;

// A pre block of the guide, as the reader sees its text.
struct Block {
  std::string kind;   // "mml" or "piece"
  std::string title;  // a piece's file name
  std::string text;   // UTF-8, entities read
};

std::string Unescape(std::string text) {
  const std::pair<const char*, const char*> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};  // &amp; last
  for (const auto& [entity, character] : kEntities) {
    for (std::size_t at = text.find(entity); at != std::string::npos;
         at = text.find(entity, at + 1)) {
      text.replace(at, std::string(entity).size(), character);
    }
  }
  return text;
}

std::string GuideText() { return ReadBytes(kGuideDir + "/mml-guide.html"); }

std::vector<Block> Blocks(const std::string& html) {
  static const std::regex kPre(R"re(<pre class="(mml|piece)"(?: title="([^"]*)")?>([\s\S]*?)</pre>)re");
  std::vector<Block> blocks;
  for (std::sregex_iterator it(html.begin(), html.end(), kPre), end; it != end; ++it) {
    blocks.push_back({(*it)[1], (*it)[2], Unescape((*it)[3])});
  }
  return blocks;
}

std::vector<std::string> Links(const std::string& html) {
  static const std::regex kLink(R"re(href="piece:([^"]*)")re");
  std::vector<std::string> names;
  for (std::sregex_iterator it(html.begin(), html.end(), kLink), end; it != end; ++it) {
    names.push_back((*it)[1]);
  }
  return names;
}

std::vector<std::string> PieceFiles() {
  std::vector<std::string> names;
  if (DIR* dir = opendir(kGuideDir.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".mml") == 0) names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A piece file as the editor shows it: UTF-8, no CR, no last line break.
std::string PieceText(const std::string& name) {
  std::string text = Cp932ToUtf8(ReadBytes(kGuideDir + "/" + name));
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string Messages(const TCompiled& compiled) {
  std::string text;
  for (const std::string& message : compiled.messages) text += Cp932ToUtf8(message) + "\n";
  return text;
}

TEST(Guide, EveryExampleCompiles) {
  const std::vector<Block> blocks = Blocks(GuideText());
  ASSERT_GE(blocks.size(), 10u);
  for (const Block& block : blocks) {
    SCOPED_TRACE(block.text);
    // A fragment gets a title, so that only its MML is judged.
    const bool titled = block.text.rfind("#TITLE", 0) == 0;
    const std::string text = titled ? block.text : "#TITLE \"x\"\n" + block.text;
    const TCompiled compiled = CompileText(Utf8ToCp932(text));
    EXPECT_TRUE(compiled.ok) << Messages(compiled);
    EXPECT_FALSE(compiled.title.empty());
    // The guide teaches the track line's TAB; a blank there would not compile anyway.
    EXPECT_NE(std::string::npos, block.text.find('\t'));
  }
}

TEST(Guide, PiecesCompileWithTheirTitles) {
  const std::vector<std::string> pieces = PieceFiles();
  ASSERT_GE(pieces.size(), 3u);
  for (const std::string& name : pieces) {
    SCOPED_TRACE(name);
    const TCompiled compiled = CompileText(ReadBytes(kGuideDir + "/" + name));
    EXPECT_TRUE(compiled.ok) << Messages(compiled);
    EXPECT_FALSE(compiled.title.empty());
  }
}

TEST(Guide, ShowsEachPieceAsItsFileAndLinksIt) {
  const std::string html = GuideText();
  std::vector<std::string> shown;
  for (const Block& block : Blocks(html)) {
    if (block.kind != "piece") continue;
    SCOPED_TRACE(block.title);
    EXPECT_EQ(PieceText(block.title), block.text);
    shown.push_back(block.title);
  }
  std::vector<std::string> linked = Links(html);
  std::sort(shown.begin(), shown.end());
  std::sort(linked.begin(), linked.end());
  // Every piece beside the guide is shown once and opened by one link.
  EXPECT_EQ(PieceFiles(), shown);
  EXPECT_EQ(PieceFiles(), linked);
}

}  // namespace
