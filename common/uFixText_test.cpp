#include "uFixText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uCheck.h"

namespace {

std::string Made(const TFixedText& fixed) {
  std::string s;
  for (const TMadeFix& m : fixed.made) {
    s += (s.empty() ? "" : "; ") + std::to_string(m.line) + ":" + std::to_string(m.column) + " " + m.text;
  }
  return s;
}

struct FixTextCase {
  const char* label;
  std::string mml;
  bool suggested;
  std::string fixed;
  int rounds;
  bool undone;
  std::string made;
};

const FixTextCase kFixTextCases[] = {
    {"every safe fix of a round", "#TITLE \"x\"\nA t125 c\nA\tt125 C d#\n", false,
     "#TITLE \"x\"\nA\tt125 c\nA\tt125 c d+\n", 1, false,
     "2:2 トラック名の後の空白をタブにする。; 3:8 「c」に置き換える。; 3:11 「+」に置き換える。"},
    // Unindented, the title line is found unclosed, and quoted in a round of its own.
    {"an indented title left unclosed", "  #TITLE x\nA\tt125 c\n", false, "#TITLE \"x\"\nA\tt125 c\n", 2, false,
     "1:3 行頭の空白を取り除く。; 1:1 タイトルを二重引用符で囲む。"},
    {"suggested fixes not asked for", "A\tt120 c3\n", false, "A\tt120 c3\n", 0, false, ""},
    // A track whose notes fail writes no block, so its tempo is judged once they play.
    {"suggested fixes asked for", "A\tt120 c3\n", true, "A\tt125 c4.\n", 2, false,
     "1:8 音長を最も近い4.にする。; 1:3 曲全体のテンポを125にする。"},
    // The TAB would make a track line of an unknown command: that round is undone.
    {"a round making more errors", "A t125 c x y\n", false, "A t125 c x y\n", 0, true, ""},
    {"nothing to fix", "A\tt125 c\n", true, "A\tt125 c\n", 0, false, ""},
};

TEST(FixText, FixesRoundByRoundAndUndoesARoundThatMakesMoreErrors) {
  for (const FixTextCase& c : kFixTextCases) {
    SCOPED_TRACE(c.label);
    const TFixedText fixed = FixText(c.mml, c.suggested);
    EXPECT_EQ(c.fixed, fixed.bytes);
    EXPECT_EQ(c.rounds, fixed.rounds);
    EXPECT_EQ(c.undone, fixed.undone);
    EXPECT_EQ(c.made, Made(fixed));
    EXPECT_LE(fixed.errorsAfter, fixed.errorsBefore);
    // Fixed once, there is nothing more to fix.
    if (!c.undone) {
      const TFixedText again = FixText(fixed.bytes, c.suggested);
      EXPECT_EQ(fixed.bytes, again.bytes);
      EXPECT_TRUE(again.made.empty());
    }
  }
}

// A round whose text has more errors is undone whole, even its fixes that
// would have done no harm: the first round's lower-case fix goes with it.
TEST(FixText, UndoesAWholeRound) {
  const TFixedText fixed = FixText("A t125 c x\na\tt125 c\n", false);
  EXPECT_TRUE(fixed.undone);
  EXPECT_EQ("A t125 c x\na\tt125 c\n", fixed.bytes);
  EXPECT_EQ(0u, fixed.errorsAfter);
}

TEST(FixText, SavesAUtf8FileAsShiftJis) {
  const TFixedText fixed = FixText("\xEF\xBB\xBF#TITLE \"\xE3\x81\x82\"\nA\tt125 c\n", false);
  EXPECT_EQ("#TITLE \"\x82\xA0\"\nA\tt125 c\n", fixed.bytes);
  EXPECT_EQ("0:0 Shift_JISで保存し直す。", Made(fixed));
  EXPECT_TRUE(Check(fixed.bytes).diagnostics.empty());
}

TEST(ErrorCount, CountsTheErrorsAMoreErrorsNoteStandsFor) {
  TDiagnostic more;
  more.code = kMoreErrors;
  more.severity = TSeverity::kNote;
  more.argument = 7;
  const std::vector<TDiagnostic> diagnostics = {
      {kNoSeparator, TSeverity::kWarning}, {kUnknownCommand, TSeverity::kError}, more,
      {kInvalidLength, TSeverity::kError}};
  EXPECT_EQ(9u, ErrorCount(diagnostics));
}

struct DiffCase {
  const char* label;
  std::string before;
  std::string after;
  std::string diff;
};

const DiffCase kDiffCases[] = {
    {"the same lines", "a\r\nb\n", "a\nb\r\n", ""},
    {"one line in the middle", "1\n2\n3\n4\n5\n6\n7\n8\n9\n", "1\n2\n3\n4\nV\n6\n7\n8\n9\n",
     "--- f.mml\n+++ f.mml\n@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+V\n 6\n 7\n 8\n"},
    {"at the first line", "1\n2\n", "X\n2\n", "--- f.mml\n+++ f.mml\n@@ -1,2 +1,2 @@\n-1\n+X\n 2\n"},
    // Six same lines between two changes make one hunk; seven, two.
    {"two changes near", "a\n1\n2\n3\n4\n5\n6\nb\n", "A\n1\n2\n3\n4\n5\n6\nB\n",
     "--- f.mml\n+++ f.mml\n@@ -1,8 +1,8 @@\n-a\n+A\n 1\n 2\n 3\n 4\n 5\n 6\n-b\n+B\n"},
    {"two changes apart", "a\n1\n2\n3\n4\n5\n6\n7\nb\n", "A\n1\n2\n3\n4\n5\n6\n7\nB\n",
     "--- f.mml\n+++ f.mml\n@@ -1,4 +1,4 @@\n-a\n+A\n 1\n 2\n 3\n@@ -6,4 +6,4 @@\n 5\n 6\n 7\n-b\n+B\n"},
    {"two lines changed together", "1\n2\n3\n", "1\nX\nY\n", "--- f.mml\n+++ f.mml\n@@ -1,3 +1,3 @@\n 1\n-2\n-3\n+X\n+Y\n"},
    {"a line more", "1\n2\n", "1\n2\n3\n", "--- f.mml\n+++ f.mml\n@@ -1,2 +1,3 @@\n 1\n 2\n+3\n"},
    {"from nothing", "", "1\n", "--- f.mml\n+++ f.mml\n@@ -0,0 +1,1 @@\n+1\n"},
};

TEST(UnifiedDiff, ShowsChangedLinesWithThreeOfContext) {
  for (const DiffCase& c : kDiffCases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.diff, UnifiedDiff("f.mml", c.before, c.after));
  }
}

}  // namespace
