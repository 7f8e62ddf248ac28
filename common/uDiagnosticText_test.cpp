#include "uDiagnosticText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

struct ExcerptCase {
  const char* label;
  std::string line;  // CP932
  std::size_t offset;
  std::size_t length;
  std::string location;  // after "f.mml:1:"
  std::string shown;     // after "    1 | "
  std::string caret;     // after "      | "
};

// Where the caret goes, in the columns a terminal shows: TABs to the next
// stop of 8, full-width characters two wide, everything else one.
const ExcerptCase kExcerptCases[] = {
    {"a TAB", "A\tt150 c x", 9, 1, "10", "A       t150 c x", "               ^"},
    {"the whole command", "A\tt120 c", 2, 4, "3", "A       t120 c", "        ^~~~"},
    {"a place", "B\tc", 0, 0, "1", "B       c", "^"},
    {"a place past the end", "A\tt150 c", 8, 0, "9", "A       t150 c", "              ^"},
    {"a kanji command", "A\tt150 \x89\xB9", 7, 2, "8", "A       t150 音", "             ^~"},
    {"a kanji before", "A\x89\xB9\tt150 x", 9, 1, "9", "A音     t150 x", "             ^"},
    // At a stop already, a TAB still goes on to the next one.
    {"a TAB at a stop", "AB\x89\xB9\x89\xB9\x89\xB9\tc9", 9, 2, "7", "AB音音音        c9",
     "                ^~"},
    {"half-width katakana", "A\xB1\xB2\tt150 x", 9, 1, "10", "Aｱｲ     t150 x", "             ^"},
    // Ambiguous width (circled digits): one column, as terminals take them.
    {"a circled digit", "A\x87\x40\tt150 x", 9, 1, "9", "A①      t150 x", "             ^"},
    // What would move the cursor shows as one U+FFFD.
    {"a control byte", "A\x01t150 x", 7, 1, "8", "A\uFFFDt150 x", "       ^"},
    {"a lone lead byte", "A\tt150 \x82", 7, 1, "8", "A       t150 \uFFFD", "             ^"},
};

TEST(Excerpt, PutsTheCaretUnderTheCommand) {
  for (const ExcerptCase& c : kExcerptCases) {
    SCOPED_TRACE(c.label);
    const TSourceList source{c.line};
    TDiagnostic d{kUnknownCommand, TSeverity::kError, 0, c.offset, c.length};
    EXPECT_EQ((Lines{" f.mml:1:" + c.location, "    1 | " + c.shown, "      | " + c.caret}),
              Excerpt("f.mml", source, d));
  }
}

TEST(Excerpt, CutsALongLineAroundTheCommand) {
  // 60 bytes either side of the command, cut at characters; a command as
  // long as that is cut after its first 60.
  const std::string notes(1000, 'c');
  const std::string kanji = "\x89\xB9";  // 音, two bytes and two columns
  struct Case {
    const char* label;
    std::string line;
    std::size_t offset;
    std::size_t length;
    std::string shown;
    std::string caret;
  };
  std::string kanjiRun;
  for (int i = 0; i < 100; ++i) kanjiRun += kanji;
  std::string thirtyKanji;
  for (int i = 0; i < 30; ++i) thirtyKanji += "\u97F3";
  const Case cases[] = {
      {"in the middle", "A\t" + notes + "x" + notes, 1002, 1, "..." + std::string(60, 'c') + "x" + std::string(60, 'c') + "...",
       std::string(63, ' ') + "^"},
      {"at the start", "A\tx" + notes, 2, 1, "A       x" + std::string(60, 'c') + "...", std::string(8, ' ') + "^"},
      {"at the end", notes + "x", 1000, 1, "..." + std::string(60, 'c') + "x", std::string(63, ' ') + "^"},
      {"a long command", "A\to" + std::string(1000, '9'), 2, 1001, "A       o" + std::string(59, '9') + "...",
       std::string(8, ' ') + "^" + std::string(59, '~')},
      // 60 bytes back from the x is the second byte of a kanji: the cut is before it.
      {"kanji before", "A\t" + kanjiRun + "cx" + notes, 203, 1, "..." + thirtyKanji + "cx" + std::string(60, 'c') + "...",
       std::string(64, ' ') + "^"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const TSourceList source{c.line};
    const Lines lines = Excerpt("f.mml", source, TDiagnostic{kUnknownCommand, TSeverity::kError, 0, c.offset, c.length});
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("    1 | " + c.shown, lines[1]);
    EXPECT_EQ("      | " + c.caret, lines[2]);
  }
}

TEST(Excerpt, WidensTheGutterForLongFilesAndSkipsWhatHasNoPlace) {
  const std::vector<std::string> many(123456, "A\tc");
  const TSourceList source(many);
  const TDiagnostic d{kUnknownCommand, TSeverity::kError, 123455, 2, 1};
  EXPECT_EQ((Lines{" f.mml:123456:3", " 123456 | A       c", "        |         ^"}),
            Excerpt("f.mml", source, d));
  EXPECT_EQ(Lines{}, Excerpt("f.mml", source, TDiagnostic{kNoSource}));
  EXPECT_EQ(Lines{}, Excerpt("f.mml", source, TDiagnostic{kUnknownCommand, TSeverity::kError, 123456}));
}

TEST(TextLines, KeepTheConvertersOrderAndTheFailuresOwnLine) {
  const TSourceList source{"A t150", "A\tt150 o6 b >c"};
  const std::vector<TDiagnostic> diagnostics = {
      {kNoSeparator, TSeverity::kWarning, 0, 1, 1},
      {kPitchNotSupported, TSeverity::kError, 1, 13, 1},
      {kTransposeHint, TSeverity::kNote, 1, 13, 1, -12},
  };
  const Lines lines = TextLines("f.mml", source, diagnostics, "Error:(1)as the log has it");
  ASSERT_EQ(9u, lines.size());
  EXPECT_EQ(0u, lines[0].find("警告：トラック名の後がタブでないため"));
  EXPECT_EQ(" f.mml:1:2", lines[1]);
  EXPECT_EQ("Error:(1)as the log has it", lines[4]);
  EXPECT_EQ(" f.mml:2:14", lines[5]);
  EXPECT_EQ(" 備考：-t -12 で移調すると、すべての音が携帯電話の範囲（o4c～o6b）に入ります。", lines[8]);

  // A failure without a place is its line alone.
  EXPECT_EQ(Lines{"MMLがありません"}, TextLines("f.mml", TSourceList{}, {{kNoSource}}, "MMLがありません"));
  // and the log's line stands without one.
  EXPECT_EQ((Lines{"警告：音符も休符もないため、メロディは空です。", "Error:(0)x"}),
            TextLines("f.mml", source, {{kEmptyMelody, TSeverity::kWarning}}, "Error:(0)x"));
}

TEST(ReportOf, CountsCharactersFromOne) {
  const TSourceList source{"#TITLE \"x\"", "A\tt150 c \x89\xB9"};
  TReport r = ReportOf("f.mml", source, {kUnknownCommand, TSeverity::kError, 1, 9, 2});
  EXPECT_EQ(2, r.line);
  EXPECT_EQ(10, r.column);
  EXPECT_EQ(11, r.endColumn);  // the kanji is one character
  EXPECT_EQ("不明なコマンドです。", r.message);
  EXPECT_EQ("f.mml:2:10: error: 不明なコマンドです。", GnuLine(r));

  r = ReportOf("f.mml", source, {kEmptyMelody, TSeverity::kWarning});
  EXPECT_EQ(0, r.line);
  EXPECT_EQ("f.mml: warning: 音符も休符もないため、メロディは空です。", GnuLine(r));
  r = ReportOf("f.mml", source, {kTransposeHint, TSeverity::kNote, 1, 7, 0, 12});
  EXPECT_EQ("f.mml:2:8: note: -t 12 で移調すると、すべての音が携帯電話の範囲（o4c～o6b）に入ります。", GnuLine(r));
}

TEST(JsonArray, EscapesWhatAStringCannotHold) {
  EXPECT_EQ("[]", JsonArray({}));
  TReport located;
  located.file = "a\"b\\c\x01.mml";
  located.code = kUnknownCommand;
  located.line = 2;
  located.column = 3;
  located.endColumn = 4;
  located.message = "不明\n\t";
  TReport placeless;
  placeless.file = "\xFF\xE6\x9B.mml";  // no UTF-8: a stray byte, a cut-off character
  placeless.severity = TSeverity::kWarning;
  placeless.message = "x";
  EXPECT_EQ("[\n"
            "  {\"file\": \"a\\\"b\\\\c\\u0001.mml\", \"line\": 2, \"column\": 3, \"endColumn\": 4, "
            "\"severity\": \"error\", \"code\": 1, \"message\": \"不明\\n\\t\"},\n"
            "  {\"file\": \"\\ufffd\\ufffd\\ufffd.mml\", \"line\": null, \"column\": null, "
            "\"endColumn\": null, \"severity\": \"warning\", \"code\": null, \"message\": \"x\"}\n"
            "]",
            JsonArray({located, placeless}));

  // What a terminal takes for a command is escaped too: ESC, DEL, C1's CSI.
  TReport hostile;
  hostile.file = "t.mid";
  hostile.message = "\x1B]0;x\a\x7F\xC2\x9B" "2J";
  EXPECT_NE(std::string::npos,
            JsonArray({hostile}).find("\"message\": \"\\u001b]0;x\\u0007\\u007f\\u009b2J\"}"))
      << JsonArray({hostile});
}

TEST(GnuLine, ShowsControlBytesSoNoLineIsForged) {
  TReport r;
  r.file = "a\x1B[2J.mid";
  r.message = "name \xC2\x9B" "2J\nf.mml:1:1: error: forged";
  EXPECT_EQ("a^[[2J.mid: error: name M-^[2J^Jf.mml:1:1: error: forged", GnuLine(r));
}

// A diagnostic of line 0 of a one-line source with one fix of edits.
struct FixedCase {
  const char* label;
  std::string line;  // CP932
  TDiagnostic d;
  std::vector<TEdit> edits;
  std::string fixedLine;  // under the caret line, after "      | "; "" for none
  std::string fixIts;     // joined by LF
};

const FixedCase kFixedCases[] = {
    {"a TAB", "A t125 c", {kNoSeparator, TSeverity::kWarning, 0, 1, 1}, {{0, 1, 1, "\t"}},
     "A       t125 c", "fix-it:\"f.mml\":{1:2-1:3}:\"\\t\""},
    {"two insertions", "#TITLE x", {kUnclosedTitle, TSeverity::kWarning, 0, 0, 6}, {{0, 7, 0, "\""}, {0, 8, 0, "\""}},
     "#TITLE \"x\"", "fix-it:\"f.mml\":{1:8-1:8}:\"\\\"\"\nfix-it:\"f.mml\":{1:9-1:9}:\"\\\"\""},
    // Columns in characters: the kanji before is one.
    {"after a kanji", "A\t\x89\xB9" "c#", {kUnknownCommand, TSeverity::kError, 0, 5, 1}, {{0, 5, 1, "+"}},
     "A       \xE9\x9F\xB3" "c+", "fix-it:\"f.mml\":{1:5-1:6}:\"+\""},
    // An edit of another line shows no fixed line here, but a fix-it line.
    {"elsewhere", "A\tc", {kPitchNotSupported, TSeverity::kError, 0, 2, 1}, {{1, 0, 0, "o5"}}, "", ""},
    {"a control byte", "A\tc", {kUnknownCommand, TSeverity::kError, 0, 2, 1}, {{0, 2, 1, "\x01"}},
     "A       \xEF\xBF\xBD", "fix-it:\"f.mml\":{1:3-1:4}:\"\\001\""},
};

TEST(Fixes, ShowTheFixedLineInTextAndFixItLinesInGnu) {
  for (const FixedCase& c : kFixedCases) {
    SCOPED_TRACE(c.label);
    const TSourceList source{c.line};
    TDiagnostic d = c.d;
    TFix fix;
    fix.code = kFixMeant;
    fix.edits = c.edits;
    d.fixes.push_back(fix);
    Lines excerpt = Excerpt("f.mml", source, d);
    ASSERT_GE(excerpt.size(), 3u);
    EXPECT_EQ(c.fixedLine.empty() ? 3u : 4u, excerpt.size());
    if (!c.fixedLine.empty()) {
      EXPECT_EQ("      | " + c.fixedLine, excerpt.back());
    }
    // Without the fix, the excerpt is as it always was.
    TDiagnostic plain = c.d;
    excerpt.resize(3);
    EXPECT_EQ(Excerpt("f.mml", source, plain), excerpt);

    std::string fixIts;
    for (const std::string& line : FixItLines(ReportOf("f.mml", source, d))) {
      fixIts += (fixIts.empty() ? "" : "\n") + line;
    }
    EXPECT_EQ(c.fixIts, fixIts);
  }
}

TEST(Fixes, GoIntoJsonOnlyWhenThereAreAny) {
  const TSourceList source{"A\tc#"};
  TDiagnostic d{kUnknownCommand, TSeverity::kError, 0, 3, 1};
  const std::string plain = JsonArray({ReportOf("f.mml", source, d)});
  EXPECT_EQ(std::string::npos, plain.find("fixes"));
  TFix fix;
  fix.code = kFixMeant;
  fix.edits = {{0, 3, 1, "+"}};
  d.fixes.push_back(fix);
  TFix length;
  length.kind = TFixKind::kSuggested;
  length.code = kFixLength;
  length.edits = {{0, 2, 0, "\""}};
  d.fixes.push_back(length);
  const std::string json = JsonArray({ReportOf("f.mml", source, d)});
  EXPECT_EQ(plain.substr(0, plain.size() - 3) +
                ", \"fixes\": [{\"kind\": \"safe\", \"message\": \"「+」に置き換える。\", \"edits\": [{\"line\": 1, "
                "\"column\": 4, \"endLine\": 1, \"endColumn\": 5, \"text\": \"+\"}]}, {\"kind\": \"suggested\", "
                "\"message\": \"音長を最も近い\\\"にする。\", \"edits\": [{\"line\": 1, \"column\": 3, \"endLine\": 1, "
                "\"endColumn\": 3, \"text\": \"\\\"\"}]}]}\n]",
            json);
}

TEST(ParseDiagnosticsFormat, TakesTheThreeNamesOnly) {
  TDiagnosticsFormat format = TDiagnosticsFormat::kText;
  EXPECT_TRUE(ParseDiagnosticsFormat("gnu", format));
  EXPECT_EQ(TDiagnosticsFormat::kGnu, format);
  EXPECT_TRUE(ParseDiagnosticsFormat("json", format));
  EXPECT_EQ(TDiagnosticsFormat::kJson, format);
  EXPECT_TRUE(ParseDiagnosticsFormat("text", format));
  EXPECT_EQ(TDiagnosticsFormat::kText, format);
  EXPECT_FALSE(ParseDiagnosticsFormat("GNU", format));
  EXPECT_FALSE(ParseDiagnosticsFormat("", format));
}

}  // namespace
