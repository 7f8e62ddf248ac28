#include "uMMLAllErrors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uCompileText.h"
#include "uMMLCnv.h"
#include "uSourceList.h"

namespace {

// A diagnostic as "E1@0:7+1", its related places in <>, its number after
// '#' and its replacement in quotes: a whole list is read at a glance.
std::string Shown(const TDiagnostic& d) {
  const char severity = d.severity == TSeverity::kError ? 'E' : d.severity == TSeverity::kWarning ? 'W' : 'N';
  std::string s = severity + std::to_string(d.code) + "@" + std::to_string(d.line) + ":" +
                  std::to_string(d.offset) + "+" + std::to_string(d.length);
  for (const TDiagnostic::TRelated& r : d.related) {
    s += " <" + std::to_string(r.code) + "@" + std::to_string(r.line) + ":" + std::to_string(r.offset) + "+" +
         std::to_string(r.length) + ">";
  }
  if (d.argument != 0) s += " #" + std::to_string(d.argument);
  if (!d.replacement.empty()) s += " '" + d.replacement + "'";
  return s;
}

std::string Shown(const std::vector<TDiagnostic>& list) {
  std::string s;
  for (const TDiagnostic& d : list) s += (s.empty() ? "" : ", ") + Shown(d);
  return s;
}

struct TRun {
  bool ok = false;
  std::string output;
  std::string title;
  std::vector<std::string> errors;
  std::vector<TDiagnostic> diagnostics;
};

TRun Compiled(const TSourceList& source, bool allErrors) {
  TMMLConv conv;
  conv.FSource = &source;
  conv.FAllErrors = allErrors;
  TRun run;
  run.ok = conv.Compile(run.output, run.title);
  run.errors = conv.GetErrors();
  run.diagnostics = conv.GetDiagnostics();
  return run;
}

// What every case must keep: all errors on, Compile's result, bytes and
// message are its own, and its diagnostics come first, unchanged but for
// the related places of its error; the check's first is Compile's error.
void ExpectCompileUnchanged(const TSourceList& source, const TRun& all) {
  const TRun plain = Compiled(source, false);
  EXPECT_EQ(plain.ok, all.ok);
  EXPECT_EQ(plain.output, all.output);
  EXPECT_EQ(plain.title, all.title);
  EXPECT_EQ(plain.errors, all.errors);
  ASSERT_LE(plain.diagnostics.size(), all.diagnostics.size());
  for (std::size_t i = 0; i < plain.diagnostics.size(); ++i) {
    TDiagnostic d = all.diagnostics[i];
    d.related.clear();
    EXPECT_EQ(Shown(plain.diagnostics[i]), Shown(d)) << i;
  }
  TMMLConv conv;
  conv.FSource = &source;
  std::string output;
  std::string title;
  conv.Compile(output, title);
  const TAllErrors check = CheckAllErrors(conv, source);
  for (const TDiagnostic& d : plain.diagnostics) {
    if (d.severity != TSeverity::kError) continue;
    TDiagnostic first = check.first;
    first.related.clear();
    EXPECT_EQ(Shown(d), Shown(first));
  }
}

struct TMistakesCase {
  const char* label;
  std::vector<std::string> lines;
  const char* diagnostics;  // all of them, Shown
};

const TMistakesCase kMistakesCases[] = {
    {"five mistakes on one line, each once",
     {"A\tt150 C x c9 o9 c#4 l3 c d"},
     "E1@0:7+1, N527@0:7+1 'c', E1@0:9+1, E64@0:11+2, N523@0:11+2, E3@0:14+2, N525@0:14+2, "
     "E1@0:18+1, N527@0:18+2 '+4', E64@0:24+1 <768@0:21+2>, N523@0:24+1, N528@0:24+1 #3"},
    // A skipped o9 leaves octave 4, where c d e are fine.
    {"a skipped octave changes nothing", {"A\tt150 o9 c d e"}, "E3@0:7+2, N525@0:7+2"},
    // The notes after one that failed for its octave fail for it too: one
    // error until an octave command comes.
    {"one error for each octave that is out of range",
     {"A\tt150 o7 c d e o4 c o7 f"},
     "E65@0:10+1 <769@0:7+2>, N522@0:10+1 #42, N524@0:10+1, E65@0:24+1 <769@0:21+2>, N524@0:24+1"},
    {"one error for each default length refused",
     {"A\tt150 l3", "A\tc d", "A\tl16 r. c."},
     "E64@1:2+1 <768@0:7+2>, N523@1:2+1, N528@1:2+1 #3, E64@2:6+2 <768@2:2+3>, N523@2:6+2"},
    // The rest fails in the parser, before the encoder meets the note.
    {"the parser's error first, the encoder's echo of it dropped", {"A\tt150 l6 c r"},
     "E64@0:12+1 <768@0:7+2>, N523@0:12+1, N528@0:12+1 #6"},
    {"an encoder error before the parser's is listed after it", {"A\tt150 c6 x"},
     "E1@0:10+1, E128@0:7+2, N523@0:7+2"},
    {"runs of unknown characters, digits and all, are one error each", {"A\tt150 T120 q8 H3 C4."},
     "E1@0:7+1, N527@0:7+4 't120', E1@0:12+1, N527@0:12+2 'Q8', E1@0:15+1, E1@0:18+1, N527@0:18+3 'c4.'"},
    {"full-width letters and digits",
     {"A\tt150 \x82\x83\x82\x84\x82\x54"},  // ｃｄ５
     "E1@0:7+2, N527@0:7+6 'cd5'"},
    {"tracks in their order, the others in file order", {"B\tt150 x", "A\tt150 c y", "C\tt150 z"},
     "E1@1:9+1, E1@0:7+1, E1@2:7+1"},
    {"one line of two tracks, one error", {"AB\tt150 x"}, "E1@0:8+1"},
    {"a tempo conflict names both t commands", {"A\tt150 c", "B\tt94 d", "C\te", "D\tt100 f"},
     "E258@1:2+3 <770@0:2+4>, E258@3:2+4 <770@0:2+4>"},
    {"a tempo refused once, with the nearest", {"A\tt120 c", "B\td"},
     "E257@0:2+4, N527@0:2+4 't125', N526@0:2+4"},
    {"no tempo, refused once", {"A\tc", "B\td"}, "E257@0:0+0, N526@0:0+0"},
    // B writes no codes, so its tempo is not judged.
    {"a tempo error first, a later track's line error after", {"A\tc", "B\tt150 x"},
     "E257@0:0+0, N526@0:0+0, E1@1:7+1"},
    {"a track of errors only writes no codes", {"A\tt150 c", "B\tt94 x"}, "E1@1:6+1"},
    {"warnings stay before the error", {"#TITLE \"T\"", "#TITLE \"U\"", "A\tt150 x y"},
     "W514@1:0+6, E1@2:7+1, E1@2:9+1"},
};

TEST(CheckAllErrors, ListsEveryMistakeOnceAfterCompilesOwn) {
  for (const TMistakesCase& c : kMistakesCases) {
    SCOPED_TRACE(c.label);
    const TSourceList source(c.lines);
    const TRun all = Compiled(source, true);
    EXPECT_FALSE(all.ok);
    EXPECT_EQ(c.diagnostics, Shown(all.diagnostics));
    ExpectCompileUnchanged(source, all);
  }
}

// A line read after a longer one: what the longer one left past the end of
// the shorter is not read as more of it.
const TMistakesCase kLineEndCases[] = {
    {"an octave without its number", {"A\tt150 o4 o4 l16", "A\tc o"}, "E3@1:4+1, N525@1:4+1"},
    {"a length that ends the line", {"A\tt150 l16 c16 c16", "A\tc3"},
     "E64@1:2+2, N523@1:2+2, N528@1:2+2 #3"},
    {"a lead byte that ends the line", {"A\tt150 c4 c4 c4 c4", "A\tc \x82"}, "E1@1:4+1"},
};

TEST(CheckAllErrors, ReadsEachLineToItsEndAndNoFurther) {
  for (const TMistakesCase& c : kLineEndCases) {
    SCOPED_TRACE(c.label);
    const TSourceList source(c.lines);
    const TRun all = Compiled(source, true);
    EXPECT_EQ(c.diagnostics, Shown(all.diagnostics));
    ExpectCompileUnchanged(source, all);
  }
}

TEST(CheckAllErrors, FindsEveryMistakeOfALineLongerThanItCopies) {
  // 80,000 bytes of notes between the mistakes, and one of them in another
  // track, so that the long line is not the first error.
  std::string line = "A\tt150 x";
  for (int i = 0; i < 40000; ++i) line += " c";
  line += " o9 c3 q";
  const TSourceList source = {"B\tt150 y", line};
  const TRun all = Compiled(source, true);
  EXPECT_EQ("E1@1:7+1, E1@0:7+1, E3@1:80009+2, N525@1:80009+2, E64@1:80012+2, N523@1:80012+2, N528@1:80012+2 #3, "
            "E1@1:80015+1, N527@1:80015+1 'Q'",
            Shown(all.diagnostics));
  ExpectCompileUnchanged(source, all);
}

TEST(CheckAllErrors, AddsNothingToACompileThatSucceeds) {
  const TSourceList source = {"#TITLE \"T\"", "A\tt150 c d e", "B\to5 c"};
  const TRun all = Compiled(source, true);
  EXPECT_TRUE(all.ok);
  EXPECT_EQ(Shown(Compiled(source, false).diagnostics), Shown(all.diagnostics));
  ExpectCompileUnchanged(source, all);
}

TEST(CheckAllErrors, StopsAtAHundredAndSaysHowManyMore) {
  std::vector<std::string> lines = {"A\tt150 c"};
  for (int i = 0; i < 150; ++i) lines.push_back("A\tx");
  const TSourceList source(lines);
  const TRun all = Compiled(source, true);
  std::size_t errors = 0;
  for (const TDiagnostic& d : all.diagnostics) errors += d.severity == TSeverity::kError ? 1 : 0;
  EXPECT_EQ(kMaxListedErrors, errors);
  EXPECT_EQ("N529@-1:0+0 #50", Shown(all.diagnostics.back()));
  EXPECT_EQ("E1@100:2+1", Shown(all.diagnostics[all.diagnostics.size() - 2]));
  ExpectCompileUnchanged(source, all);
}

TEST(CheckAllErrors, ExactlyAHundredNeedsNoNote) {
  std::vector<std::string> lines = {"A\tt150 c"};
  for (int i = 0; i < 100; ++i) lines.push_back("A\tx");
  const TRun all = Compiled(TSourceList(lines), true);
  EXPECT_EQ("E1@100:2+1", Shown(all.diagnostics.back()));
}

TEST(CheckAllErrors, NotesHaveTexts) {
  TDiagnostic guess;
  guess.code = kDidYouMean;
  guess.replacement = "c+";
  EXPECT_EQ("\x81\x75" "c+\x81\x76\x82\xCC\x82\xB1\x82\xC6\x82\xC5\x82\xB7\x82\xA9\x81\x48", DiagnosticText(guess));
  for (int code : {kLengthsAllowed, kRangeAllowed, kOctavesAllowed, kTemposAllowed, kTripletLength, kMoreErrors,
                   kLengthSetHere, kOctaveSetHere, kFileTempoSetHere}) {
    EXPECT_FALSE(CodeText(code).empty()) << code;
  }
}

TEST(AllErrorsDiagnostics, IsCompilesWithAllErrors) {
  const TSourceList source = {"A\tt150 x y"};
  EXPECT_EQ("E1@0:7+1, E1@0:9+1", Shown(AllErrorsDiagnostics(source, 0)));
}

}  // namespace
