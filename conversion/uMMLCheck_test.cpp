#include "uMMLCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A diagnostic as "code line:offset+length" and "=argument" for a note.
std::string Show(const TDiagnostic& d) {
  static const char* const kSeverities[] = {"error", "warning", "note"};
  std::string text = std::string(kSeverities[static_cast<int>(d.severity)]) + " " + std::to_string(d.code) +
                     " " + std::to_string(d.line) + ":" + std::to_string(d.offset) + "+" +
                     std::to_string(d.length);
  if (d.severity == TSeverity::kNote) text += " =" + std::to_string(d.argument);
  return text;
}

// A file is judged by its bytes wherever they stand in a line, however
// long the ASCII around them.
TEST(Utf8Look, FindsWhatIsNotAsciiAtEveryPlace) {
  const std::string ascii(40, 'c');
  const struct {
    const char* label;
    std::string bytes;
    TUtf8Look look;
  } kInserts[] = {
      {"a UTF-8 character", "\xE3\x81\x82", TUtf8Look::kUtf8},
      {"a Shift_JIS character", "\x82\xA0", TUtf8Look::kNotUtf8},
      {"a half-width kana", "\xB1", TUtf8Look::kNotUtf8},
      {"DEL, still ASCII", "\x7F", TUtf8Look::kAscii},
  };
  EXPECT_EQ(TUtf8Look::kAscii, Utf8Look(ascii));
  for (const auto& insert : kInserts) {
    for (std::size_t at = 0; at <= ascii.size(); ++at) {
      SCOPED_TRACE(testing::Message() << insert.label << " at " << at);
      EXPECT_EQ(insert.look, Utf8Look(ascii.substr(0, at) + insert.bytes + ascii.substr(at)));
    }
  }
  // A UTF-8 character first, Shift_JIS later: not UTF-8.
  EXPECT_EQ(TUtf8Look::kNotUtf8, Utf8Look("\xE3\x81\x82" + ascii + "\x82\xA0" + ascii));
}

struct CheckCase {
  std::vector<std::string> lines;
  int transpose;
  std::vector<std::string> diagnostics;
};

const std::string kTitle = "#TITLE \"x\"";
const std::string kEmpty = "warning 520 -1:0+0";

const CheckCase kCheckCases[] = {
    // Lines that do nothing, and say so.
    {{"A t125 c"}, 0, {"warning 512 0:1+1", kEmpty}},
    {{"  AB   t150 c"}, 0, {"warning 512 0:4+3", kEmpty}},
    {{"a\tt150 c"}, 0, {"warning 513 0:0+1", kEmpty}},
    // Both at once, before what reads as MML; prose is left alone.
    {{"ab t150 c"}, 0, {"warning 513 0:0+2", "warning 512 0:2+1", kEmpty}},
    {{kTitle, "this is a tune", "A\tt150 c"}, 0, {}},
    {{kTitle, "#title \"y\""}, 0, {"warning 514 1:0+6", kEmpty}},
    {{" #TITLE \"x\""}, 0, {"warning 515 0:1+6", kEmpty}},
    {{"#TITLE x", kTitle}, 0, {"warning 516 0:0+6", kEmpty}},
    // Title characters the phone may not show: 髙橋①﨑, a TAB, a lone lead byte.
    {{"#TITLE \"\xFB\xFC\x8B\xB4\x87\x40\xFA\xB1\"", "A\tt150 c"}, 0,
     {"warning 517 0:8+2", "warning 517 0:14+2"}},
    {{"#TITLE \"a\tb\x82\"", "A\tt150 c"}, 0, {"warning 518 0:9+1", "warning 517 0:11+1"}},
    // A file saved as UTF-8: once, whatever else it holds.
    {{"#TITLE \"\xE3\x81\x8D\xE3\x82\x89\"", "A\tt150 c", "B\t\xE3\x81\x8D"}, 0,
     {"warning 519 -1:0+0", "error 1 2:2+2"}},
    {{"\xEF\xBB\xBF#TITLE \"x\"", "A\tt150 c"}, 0, {"warning 519 -1:0+0"}},
    // What is common and harmless earns nothing.
    {{kTitle, "; a comment", "", "# notes", "A\tt150 @1 v10 c ; end", "AB\tr"}, 0, {}},
    {{"#TITLE \"\x83\x65\x83\x58\x83\x67\"", "A\tt150 c"}, 0, {}},  // テスト in Shift_JIS
    {{kTitle, "A\tt150 l8 r"}, 0, {}},
    {{kTitle, "A\tt150 l8"}, 0, {kEmpty}},
    // The transposition that brings every note into o4c..o6b: whole octaves
    // nearest 0 first, then the fewest semitones, else the span.
    {{"A\tt150 o6 b >c"}, 0, {"error 65 0:13+1", "note 521 0:13+1 =-12"}},
    {{"A\tt150 o4 c d e", "B\to3 b"}, 0, {"error 65 1:5+1", "note 521 1:5+1 =12"}},
    {{"A\tt150 o3 b", "B\to6 a+"}, 0, {"error 65 0:10+1", "note 521 0:10+1 =1"}},
    {{"A\tt150 o3 c o6 b"}, 0, {"error 65 0:10+1", "note 522 0:10+1 =48"}},
    // Each track's notes at the octaves its own lines give, lines of two
    // tracks moving both.
    {{"A\tt150 o6", "B\tc", "AB\t> c", "A\tb"}, 0, {"error 65 2:5+1", "note 522 2:5+1 =48"}},
    {{"B\to5 c", "A\tt150 o6", "AB\t> c", "B\t<<d"}, 0, {"error 65 2:5+1", "note 521 2:5+1 =-1"}},
    {{"A\tt150 o4 c"}, -12, {"error 65 0:10+1", "note 521 0:10+1 =0"}},
    {{"A\tt150 o1 c- ;o8b"}, 0, {"error 3 0:10+2", "note 521 0:10+2 =48"}},
    {{"A\tt150 o9 c"}, 0, {"error 3 0:7+2"}},  // not a note's pitch: no hint
};

TEST(Compile, WarnsAboutWhatDoesNothingAndHintsATransposition) {
  for (const CheckCase& c : kCheckCases) {
    SCOPED_TRACE(c.lines.back());
    const TSourceList source(c.lines);
    TMMLConv conv;
    conv.FSource = &source;
    conv.FTranspose = static_cast<int8_t>(c.transpose);
    std::string output;
    std::string title;
    conv.Compile(output, title);
    std::vector<std::string> shown;
    for (const TDiagnostic& d : conv.GetDiagnostics()) shown.push_back(Show(d));
    EXPECT_EQ(c.diagnostics, shown);
    // At most one message, a failure's: warnings and notes are not errors.
    EXPECT_LE(conv.GetErrors().size(), 1u);
  }
}

// A warning on every line of a large file lists the first hundred and
// counts the rest in one; the failure still follows.
TEST(Compile, CountsTheWarningsPastAHundredInOne) {
  std::vector<std::string> lines;
  for (int k = 0; k < 250; ++k) lines.push_back(k % 2 == 0 ? "a\tc" : "A c");
  lines.push_back("A\tt150 c x");
  const TSourceList source(lines);
  TMMLConv conv;
  conv.FSource = &source;
  std::string output;
  std::string title;
  EXPECT_FALSE(conv.Compile(output, title));
  const std::vector<TDiagnostic>& found = conv.GetDiagnostics();
  ASSERT_EQ(102u, found.size());
  EXPECT_EQ("warning 513 98:0+1", Show(found[98]));
  EXPECT_EQ("warning 512 99:1+1", Show(found[99]));
  EXPECT_EQ(kMoreWarnings, found[100].code);
  EXPECT_EQ(TSeverity::kWarning, found[100].severity);
  EXPECT_EQ(-1, found[100].line);
  EXPECT_EQ(150, found[100].argument);
  EXPECT_EQ("error 1 250:9+1", Show(found[101]));
  EXPECT_EQ("\x82\xD9\x82\xA9\x82\xC9" "150\x8C\x8F\x82\xCC\x8C\x78\x8D\x90\x82\xCD\x8F\xC8\x97\xAA\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81\x42",
            DiagnosticText(found[100]));  // ほかに150件の警告は省略しました。
}

// Compiling with the transposition a note names gets past every pitch
// error of the piece, not only the first.
TEST(Compile, TheHintedTranspositionFitsEveryNote) {
  const std::vector<std::vector<std::string>> pieces = {
      {"A\tt150 o6 b >c", "B\to7 d e f g", "C\to5 c"},
      {"A\tt150 o2 c d", "B\to3 b >c"},
      {"A\tt150 o1 c-", "B\to2 g+"},
      {"C\tl8 o6 b+", "A\tt150 o5 c"},
  };
  for (const std::vector<std::string>& lines : pieces) {
    SCOPED_TRACE(lines[0]);
    const TSourceList source(lines);
    TMMLConv first;
    first.FSource = &source;
    std::string output;
    std::string title;
    ASSERT_FALSE(first.Compile(output, title));
    const TDiagnostic& hint = first.GetDiagnostics().back();
    ASSERT_EQ(kTransposeHint, hint.code);
    TMMLConv again;
    again.FSource = &source;
    again.FTranspose = static_cast<int8_t>(hint.argument);
    output.clear();
    EXPECT_TRUE(again.Compile(output, title)) << again.GetErrors()[0];
  }
}

TEST(DiagnosticText, FillsInTheNumber) {
  TDiagnostic hint{kTransposeHint, TSeverity::kNote, 0, 0, 0, -12};
  EXPECT_EQ(0u, DiagnosticText(hint).find("-t -12 "));
  hint.code = kUnknownCommand;
  EXPECT_EQ(CodeText(kUnknownCommand), DiagnosticText(hint));
}

}  // namespace
