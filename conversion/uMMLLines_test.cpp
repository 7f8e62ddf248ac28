#include "uMMLLines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ClassifyCase {
  std::string line;
  uint32_t selectors;
  std::string text;  // from the separator on
};

constexpr uint32_t kA = 1u << 0;
constexpr uint32_t kB = 1u << 1;
constexpr uint32_t kZ = 1u << 25;
constexpr uint32_t kBracket = 1u << 26;

const ClassifyCase kClassifyCases[] = {
    {"A\tc d", kA, "\tc d"},
    {"  AB\tc  \r", kA | kB, "\tc"},  // trimmed at both ends, blanks and CR alike
    {"Z[\x01" "c", kZ | kBracket, "\x01" "c"},  // any byte below 0x20 separates
    {"A x\tc", kA, "\tc"},            // the head runs to the separator
    {"A c d", 0, ""},                 // a blank does not separate
    {"A\t", 0, ""},                   // the TAB is trimmed away
    {"a\tc", 0, ""},                  // upper case only
    {"\x83" "A\tc", kA, "\tc"},       // a trail byte names a track too
    {"#A\tc", 0, ""},
    {" ;A\tc", 0, ""},
    {"", 0, ""},
    {"A\t  \t", 0, ""},             // only blanks after the separator
    {"AB \tc\t ", kA | kB, "\tc"},  // a blank in the head, blanks after the text
    {"A\x1F" "c", kA, "\x1F" "c"},
    {"\tA\tc", kA, "\tc"},          // the first control byte is trimmed away
};

// Where a line's first byte below 0x20 stands, or its size.
std::size_t FirstControl(const std::string& line) {
  std::size_t at = 0;
  while (at < line.size() && static_cast<unsigned char>(line[at]) >= 0x20) ++at;
  return at;
}

TEST(ClassifyLine, FindsTheTracksAndTheText) {
  for (const ClassifyCase& c : kClassifyCases) {
    SCOPED_TRACE(c.line);
    // Told where the first control byte is, as the source list's reader
    // tells it, or not told.
    for (const TTrackLine line : {ClassifyLine(c.line), ClassifyLine(c.line, FirstControl(c.line))}) {
      EXPECT_EQ(c.selectors, line.selectors);
      if (c.selectors != 0) {
        EXPECT_EQ(c.text, c.line.substr(line.offset, line.length));
      }
    }
  }
}

TEST(ReadTitleLine, FindsTheTitleBetweenTheFirstTwoQuotes) {
  const struct {
    std::string line;
    bool word;
    bool quoted;
    std::string title;
  } cases[] = {
      {"#TITLE \"Sample\"", true, true, "Sample"},
      {"#titleS\"a\"b\"", true, true, "a"},
      {"#TITLE \"\"", true, true, ""},
      {"#TITLE \"open", true, false, ""},
      {"#TITL", false, false, ""},
      {" #TITLE \"x\"", false, false, ""},  // read as stored: not trimmed
      {"#T\xC9TLE \"x\"", false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const TTitleLine line = ReadTitleLine(c.line);
    EXPECT_EQ(c.word, line.word);
    EXPECT_EQ(c.quoted, line.quoted);
    if (c.quoted) {
      EXPECT_EQ(c.title, c.line.substr(line.offset, line.length));
    }
  }
}

struct RoleCase {
  const char* line;
  TLineRole role;
};

const RoleCase kRoleCases[] = {
    {"#TITLE \"x\"", TLineRole::kTitle},
    {"#title \"x\" ; and more", TLineRole::kTitle},
    {" #TITLE \"x\"", TLineRole::kComment},  // indented: no title, though warned about
    {"#TITLE x", TLineRole::kComment},       // unclosed
    {"# A\tc", TLineRole::kComment},
    {"; A\tc", TLineRole::kComment},
    {"  ; A\tc", TLineRole::kComment},      // blanks before the ';' change nothing
    {"\t;x", TLineRole::kComment},
    {"A\tc", TLineRole::kTrack},
    {"  AB\tc", TLineRole::kTrack},
    {"A c", TLineRole::kPassedOver},         // no separator
    {"a\tc", TLineRole::kPassedOver},        // no track letter
    {"", TLineRole::kPassedOver},
    {"   ", TLineRole::kPassedOver},
};

TEST(LineRole, DecidesEachLineAsTheCompileReadsIt) {
  for (const RoleCase& c : kRoleCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(static_cast<int>(c.role), static_cast<int>(LineRole(c.line)));
    // The compile reads a track line's tracks, and only a track line's.
    EXPECT_EQ(c.role == TLineRole::kTrack, ClassifyLine(c.line).selectors != 0);
  }
}

}  // namespace
