#include "uMMLFixes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uCompileText.h"
#include "uMMLCnv.h"
#include "uSourceList.h"

namespace {

// Edits as "0:7+1'c4'", joined by ", ".
std::string Shown(const std::vector<TEdit>& edits) {
  std::string s;
  for (const TEdit& e : edits) {
    s += (s.empty() ? "" : ", ") + std::to_string(e.line) + ":" + std::to_string(e.offset) + "+" +
         std::to_string(e.length) + "'" + e.text + "'";
  }
  return s;
}

// The fixes of one kind of every diagnostic, in their order.
std::vector<TFix> FixesOf(const std::vector<TDiagnostic>& diagnostics, TFixKind kind) {
  std::vector<TFix> fixes;
  for (const TDiagnostic& d : diagnostics) {
    for (const TFix& f : d.fixes) {
      if (f.kind == kind) fixes.push_back(f);
    }
  }
  return fixes;
}

std::string Melody(const std::string& mml, int8_t transpose = 0) {
  const TCompiled compiled = CompileText(mml, transpose);
  EXPECT_TRUE(compiled.ok) << mml;
  return compiled.melody;
}

struct FixCase {
  const char* mml;
  TFixKind kind;
  int code;             // of the first fix of that kind
  const char* edits;    // of every fix of that kind, in the order of their diagnostics
  const char* intended;  // what the fixes mean; its melody is the fixed text's
  int8_t transpose;     // for a move by octaves: the -t that plays the same, with mml
};

const FixCase kFixCases[] = {
    {"A t125 c\n", TFixKind::kSafe, kFixSeparator, "0:1+1'\t'", "A\tt125 c\n", 0},
    {"AB   t125 c\n", TFixKind::kSafe, kFixSeparator, "0:2+3'\t'", "AB\tt125 c\n", 0},
    {"ab\tt125 c\n", TFixKind::kSafe, kFixUpperCaseTracks, "0:0+2'AB'", "AB\tt125 c\n", 0},
    {"ab t125 c\n", TFixKind::kSafe, kFixUpperCaseTracks, "0:0+2'AB', 0:2+1'\t'", "AB\tt125 c\n", 0},
    {"  #TITLE \"x\"\nA\tt125 c\n", TFixKind::kSafe, kFixUnindentTitle, "0:0+2''", "#TITLE \"x\"\nA\tt125 c\n", 0},
    {"#TITLE x y \nA\tt125 c\n", TFixKind::kSafe, kFixQuoteTitle, "0:7+0'\"', 0:10+0'\"'",
     "#TITLE \"x y\"\nA\tt125 c\n", 0},
    {"#TITLE \"x y\nA\tt125 c\n", TFixKind::kSafe, kFixQuoteTitle, "0:11+0'\"'", "#TITLE \"x y\"\nA\tt125 c\n", 0},
    // A slip's likely meaning, each run of a line fixed at once.
    {"A\tt125 c#d\n", TFixKind::kSafe, kFixMeant, "0:8+1'+'", "A\tt125 c+d\n", 0},
    {"A\tt125 C4 D\n", TFixKind::kSafe, kFixMeant, "0:7+2'c4', 0:10+1'd'", "A\tt125 c4 d\n", 0},
    {"A\tt125 \x82\x83\x82\x53\x81\x40" "e\n", TFixKind::kSafe, kFixMeant, "0:7+6'c4 '", "A\tt125 c4 e\n", 0},
    {"A\tT125 c\n", TFixKind::kSafe, kFixMeant, "0:2+4't125'", "A\tt125 c\n", 0},
    // Changes of the music.
    {"A\tt125 o3 c d o2 e\n", TFixKind::kSuggested, kFixOctavesUp, "0:8+1'5', 0:15+1'4'", nullptr, 24},
    {"A\tt125 >c o7\nA\tc\n", TFixKind::kSuggested, kFixOctavesDown, "0:2+0'o3 ', 0:11+1'6'", nullptr, -12},
    {"A\tt125 o7 c\nB\t>>>d\n", TFixKind::kSuggested, kFixOctavesDown, "0:8+1'6', 1:2+0'o3 '", nullptr, -12},
    {"A\tt125 c3 d\n", TFixKind::kSuggested, kFixLength, "0:8+1'4.'", "A\tt125 c4. d\n", 0},
    {"A\tt125 r3 c\n", TFixKind::kSuggested, kFixLength, "0:8+1'4.'", "A\tt125 r4. c\n", 0},
    {"A\tt125 c+3\n", TFixKind::kSuggested, kFixLength, "0:9+1'4.'", "A\tt125 c+4.\n", 0},
    {"A\tt125 l3 c d\n", TFixKind::kSuggested, kFixLength, "0:8+1'4.'", "A\tt125 l4. c d\n", 0},
    {"A\tt125 l16 c.\n", TFixKind::kSuggested, kFixLength, "0:12+1'8'", "A\tt125 l16 c8\n", 0},  // 18 ticks: the longer
    {"A\tt120 c\nB\tt120 d\n", TFixKind::kSuggested, kFixTempo, "0:2+4't125', 1:2+4't125', 0:2+4't125', 1:2+4't125'",
     "A\tt125 c\nB\tt125 d\n", 0},
    {"A\tc\n", TFixKind::kSuggested, kFixTempo, "0:2+0't94 '", "A\tt94 c\n", 0},
    {"A\tt125 c\nB\tt150 d\nC\tt94 e\n", TFixKind::kSuggested, kFixTempo, "1:2+4't125', 2:2+3't125', 1:2+4't125', 2:2+3't125'",
     "A\tt125 c\nB\tt125 d\nC\tt125 e\n", 0},
};

TEST(AddFixes, FixesEachMistakeAndTheFixedTextPlaysAsMeant) {
  for (const FixCase& c : kFixCases) {
    SCOPED_TRACE(c.mml);
    const TSourceList source = TSourceList::FromBytes(c.mml);
    const std::vector<TDiagnostic> all = AllErrorsDiagnostics(source, 0);
    const std::vector<TFix> fixes = FixesOf(all, c.kind);
    ASSERT_FALSE(fixes.empty());
    EXPECT_EQ(c.code, fixes.front().code);
    std::vector<TEdit> edits;
    for (const TFix& f : fixes) {
      edits.insert(edits.end(), f.edits.begin(), f.edits.end());
      const std::string text = FixText(f);
      EXPECT_FALSE(text.empty());
      EXPECT_EQ(std::string::npos, text.find('%')) << text;
    }
    EXPECT_EQ(c.edits, Shown(edits));

    // Compile alone gives its failure the fixes the check gives it.
    const TCompiled compiled = CompileText(c.mml);
    for (std::size_t i = 0; i < compiled.diagnostics.size(); ++i) {
      const TDiagnostic& d = compiled.diagnostics[i];
      if (d.severity != TSeverity::kError) continue;
      ASSERT_EQ(d.fixes.size(), all[i].fixes.size());
      for (std::size_t f = 0; f < d.fixes.size(); ++f) EXPECT_EQ(Shown(d.fixes[f].edits), Shown(all[i].fixes[f].edits));
    }

    std::vector<std::size_t> applied;
    const std::string fixed = ApplyFixes(c.mml, source, fixes, &applied);
    EXPECT_TRUE(CompileText(fixed).ok) << fixed;
    if (c.intended != nullptr) {
      EXPECT_EQ(Melody(c.intended), Melody(fixed));
    }
    if (c.transpose != 0) {
      EXPECT_EQ(Melody(c.mml, c.transpose), Melody(fixed));
    }
  }
}

// Where the piece cannot be moved by octaves as written, no fix claims to.
TEST(AddFixes, MovesNoPieceWhoseOctavesWouldNotMoveAlike) {
  const char* const kCases[] = {
      "A\tt125 o3 c\nAB\td\n",  // B starts in the middle of A: no place for its "o"
      "A\tt125 o1 < c\n",       // the "<" stops at octave 1, and would not after the move
      "A\tt125 o8 > c\n",       // pitch out of range, at an end of the octaves
  };
  for (const char* mml : kCases) {
    SCOPED_TRACE(mml);
    for (const TDiagnostic& d : CompileText(mml).diagnostics) {
      for (const TFix& f : d.fixes) {
        EXPECT_NE(kFixOctavesUp, f.code);
        EXPECT_NE(kFixOctavesDown, f.code);
      }
    }
  }
}

// "t94" before "4c" would make "t944c".
TEST(AddFixes, InsertsATempoApartFromADigit) {
  std::string edits;
  for (const TFix& f : FixesOf(AllErrorsDiagnostics(TSourceList::FromBytes("A\t4c\n"), 0), TFixKind::kSuggested)) {
    edits += Shown(f.edits);
  }
  EXPECT_EQ("0:2+0't94 '", edits);
}

// A -t given moves the notes itself: the text is not moved too.
TEST(AddFixes, LeavesTheOctavesToATransposeGiven) {
  const TCompiled compiled = CompileText("A\tt125 o2 c\n", 12);
  ASSERT_FALSE(compiled.ok);
  for (const TDiagnostic& d : compiled.diagnostics) EXPECT_TRUE(d.fixes.empty()) << d.code;
}

TEST(AddFixes, LooksLikeUtf8GetsAFixForTheSharedLayerToFill) {
  const TCompiled compiled = CompileText("#TITLE \"\xE3\x81\x82\"\nA\tt125 c\n");
  ASSERT_FALSE(compiled.diagnostics.empty());
  const TDiagnostic& d = compiled.diagnostics.front();
  EXPECT_EQ(kLooksLikeUtf8, d.code);
  ASSERT_EQ(1u, d.fixes.size());
  EXPECT_EQ(kFixShiftJis, d.fixes.front().code);
  EXPECT_EQ(TFixKind::kSafe, d.fixes.front().kind);
  EXPECT_TRUE(d.fixes.front().edits.empty());
}

TEST(ApplyFixes, TakesFixesInOrderDroppingThoseThatOverlap) {
  const std::string bytes = "A\tabc\r\nB\tdef\n";
  const TSourceList source = TSourceList::FromBytes(bytes);
  const auto Of = [](std::vector<TEdit> edits) {
    TFix fix;
    fix.edits = std::move(edits);
    return fix;
  };
  const std::vector<TFix> fixes = {
      Of({{1, 2, 1, "D"}}),                 // 0
      Of({{0, 3, 1, "X"}, {1, 3, 1, "E"}}),  // 1: its second edit overlaps none, its first 3's
      Of({{0, 2, 2, "YY"}}),                // 2: before 1's, so taken first
      Of({{1, 2, 1, "D"}}),                 // 3: the same edit as 0's, taken once
      Of({{0, 2, 0, "!"}}),                 // 4: an insertion where 2 starts
      Of({{0, 4, 5, "long"}}),              // 5: past its line's end
      Of({}),                               // 6: no edits, no fix
      Of({{1, 5, 0, "."}}),                 // 7: at the line's end
  };
  std::vector<std::size_t> applied;
  EXPECT_EQ("A\tYYc\r\nB\tDef.\n", ApplyFixes(bytes, source, fixes, &applied));
  EXPECT_EQ((std::vector<std::size_t>{0, 2, 3, 7}), applied);
}

TEST(ApplyFixes, KeepsWhatFollowsANulByte) {
  const std::string bytes = std::string("A\tc#\n") + '\0' + "tail";
  const TSourceList source = TSourceList::FromBytes(bytes);
  TFix fix;
  fix.edits = {{0, 3, 1, "+"}};
  EXPECT_EQ(std::string("A\tc+\n") + '\0' + "tail", ApplyFixes(bytes, source, {fix}));
}

TEST(ReadUnknownRun, EndsAtACommandAndKnowsOnlyWholeMeanings) {
  struct RunCase {
    const char* text;
    std::size_t start;
    std::size_t end;
    const char* meant;
  };
  const RunCase kRuns[] = {
      {"c#4 d", 1, 3, "+4"},
      {"#4 d", 0, 2, ""},       // no note before: no sharp
      {"C4 D", 0, 2, "c4"},
      {"X4 d", 0, 2, ""},       // "X" means nothing
      {"\x82\x83 d", 0, 2, "c"},  // full-width
  };
  for (const RunCase& r : kRuns) {
    SCOPED_TRACE(r.text);
    const TUnknownRun run = ReadUnknownRun(r.text, r.start);
    EXPECT_EQ(r.end, run.end);
    EXPECT_EQ(r.meant, run.meant);
  }
}

}  // namespace
