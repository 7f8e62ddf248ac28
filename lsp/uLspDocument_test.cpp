/*
 * Builds documents from short literal texts and compares the JSON they give back, or the text and
 * version a change leaves, with answers written out by hand. Tables hold the cases where one call
 * is tried on many inputs, several of them in both encodings. The helpers turn ranges and
 * diagnostics into short strings, so one comparison covers place, order and number. The fix tests
 * pass in diagnostics of their own, whose places are CP932 bytes of a line, while the texts are
 * UTF-8.
 */
#include "uLspDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uMMLCnv.h"

namespace {

TJson Parsed(const std::string& text) {
  TJson value;
  std::string error;
  EXPECT_TRUE(ParseJson(text, value, error)) << error << " in " << text;
  return value;
}

std::string RangeText(const TJson& range) {
  auto point = [](const TJson& p) { return p["line"].Write() + ":" + p["character"].Write(); };
  return point(range["start"]) + "-" + point(range["end"]);
}

// Each published diagnostic as "range/code", joined by blanks ("-" for none).
std::string DiagnosticsText(const TLspDocument& document) {
  std::string text;
  const TJson params = document.PublishParams();
  for (const TJson& d : params["diagnostics"].Items()) {
    if (!text.empty()) text += ' ';
    text += RangeText(d["range"]) + "/" + (d.Has("code") ? d["code"].Write() : "-");
  }
  return text;
}

// In the text B, tab, あ, blank, x the あ starts at 2. In UTF-16 it ends at 3 and x is 4 to 5; in
// UTF-8 its three bytes end at 5 and x is 6 to 7. The findings are expected in published order,
// with the codeless one for an uncodable character after the check's own.
struct PlaceCase {
  const char* text;  // UTF-8, as the client holds it
  TPositionEncoding encoding;
  const char* diagnostics;
};

// あ is one UTF-16 unit and three UTF-8 bytes; 😀 two units, four bytes,
// and no CP932 character (a '?' once saved).
const PlaceCase kPlaceCases[] = {
    {"B\t\xE3\x81\x82 x", TPositionEncoding::kUtf16, "0:2-0:3/1 0:4-0:5/1"},
    {"B\t\xE3\x81\x82 x", TPositionEncoding::kUtf8, "0:2-0:5/1 0:6-0:7/1"},
    {"#TITLE \"\xE6\x9B\xB2\"\r\nA\tt125c\r\nC\t\xF0\x9F\x98\x80 x", TPositionEncoding::kUtf16,
     "2:2-2:4/1 2:5-2:6/1 2:2-2:4/-"},
    {"#TITLE \"\xE6\x9B\xB2\"\r\nA\tt125c\r\nC\t\xF0\x9F\x98\x80 x", TPositionEncoding::kUtf8,
     "2:2-2:6/1 2:7-2:8/1 2:2-2:6/-"},
    // A character no save holds, in a comment, where nothing else is wrong.
    {"A\tt125c ;\xE3\x81\x82\xF0\x9F\x98\x80", TPositionEncoding::kUtf16, "0:10-0:12/-"},
    // A length error with its note, which also stands as related information.
    {"A\tt125c9", TPositionEncoding::kUtf16, "0:6-0:8/64 0:6-0:8/523"},
};

TEST(LspDocument, PlacesEveryFindingInTheClientsEncoding) {
  for (const PlaceCase& c : kPlaceCases) {
    SCOPED_TRACE(c.text);
    const TLspDocument document("file:///p.mml", 1, c.text, c.encoding);
    EXPECT_EQ(c.diagnostics, DiagnosticsText(document));
  }
}

TEST(LspDocument, GivesRelatedPlacesAndTheFollowingNotes) {
  const TLspDocument document("file:///p.mml", 3, "A\tl9 c", TPositionEncoding::kUtf16);
  const TJson params = document.PublishParams();
  EXPECT_EQ("3", params["version"].Write());
  // ASSERT ends the test here, since the next line reads the first item of the array.
  ASSERT_FALSE(params["diagnostics"].Items().empty());
  const TJson& first = params["diagnostics"].Items()[0];
  EXPECT_EQ("1", first["severity"].Write());
  std::string related;
  for (const TJson& r : first["relatedInformation"].Items()) {
    EXPECT_EQ("\"file:///p.mml\"", r["location"]["uri"].Write());
    related += RangeText(r["location"]["range"]) + " ";
  }
  // The "l9" whose length the note took, and the note's own place.
  EXPECT_NE(std::string::npos, related.find("0:2-0:4")) << related;
  for (const TJson& d : params["diagnostics"].Items()) {
    EXPECT_FALSE(d["message"].String().empty());
  }
}

TEST(LspDocument, NamesTheUncodableCharacterByItsLineAndColumn) {
  const TLspDocument document("file:///p.mml", 1, "A\tt125c\n; \xE3\x81\x82\xF0\x9F\x98\x80", TPositionEncoding::kUtf16);
  const TJson params = document.PublishParams();
  const TJson& diagnostics = params["diagnostics"];
  ASSERT_EQ(1u, diagnostics.Items().size());
  EXPECT_EQ("1:3-1:5", RangeText(diagnostics.Items()[0]["range"]));
  EXPECT_EQ("\"2行 4文字目の文字はShift_JISで保存できません。\"", diagnostics.Items()[0]["message"].Write());
}

struct FixCase {
  TPositionEncoding encoding;
  const char* edits;
};

// In the line A, tab, あ, c, 9 the digit is at 4 in UTF-16 and at 6 in UTF-8, where あ takes two
// columns more. The edits keep the order of the fix, the later place first, and their new text
// comes out in UTF-8.
const FixCase kFixCases[] = {
    {TPositionEncoding::kUtf16,
     R"([{"range":{"start":{"line":1,"character":4},"end":{"line":1,"character":5}},"newText":"8"},)"
     R"({"range":{"start":{"line":1,"character":2},"end":{"line":1,"character":3}},"newText":"い"}])"},
    {TPositionEncoding::kUtf8,
     R"([{"range":{"start":{"line":1,"character":6},"end":{"line":1,"character":7}},"newText":"8"},)"
     R"({"range":{"start":{"line":1,"character":2},"end":{"line":1,"character":5}},"newText":"い"}])"},
};

// A diagnostic of "A<TAB>あc9" with a fix made by hand, as the converter
// will give them: c9's 9 becomes 8 and あ い, in CP932 bytes of line 1.
std::vector<TDiagnostic> HandMadeFix(TFixKind kind) {
  // Counted in CP932 bytes, A is 0, the tab 1, あ 2 and 3, c 4 and the digit 5. Offset 4 with
  // length 2 is therefore c9. Each edit gives line, offset, length and new text; 82 A2 is い.
  TDiagnostic d;
  d.code = kLengthNotSupported;
  d.line = 1;
  d.offset = 4;
  d.length = 2;
  d.fixes.push_back({kind, kLengthNotSupported, {{1, 5, 1, "8"}, {1, 2, 2, "\x82\xA2"}}});
  return {d};
}

TEST(LspDocument, MakesAQuickFixOfAConvertersFix) {
  for (const FixCase& c : kFixCases) {
    // The literal is split after あ because a hex escape runs on over hex digits, and the c of c9
    // is one.
    const TLspDocument document("file:///f.mml", 1, "#TITLE \"x\"\nA\t\xE3\x81\x82" "c9\n", c.encoding);
    const std::vector<TDiagnostic> diagnostics = HandMadeFix(TFixKind::kSuggested);
    const TJson action = document.FixAction(diagnostics, 0, diagnostics[0].fixes[0]);
    EXPECT_EQ("\"quickfix\"", action["kind"].Write());
    EXPECT_EQ("false", action["isPreferred"].Write());  // a suggestion changes the music
    EXPECT_EQ(c.edits, action["edit"]["changes"]["file:///f.mml"].Write());
    EXPECT_EQ("\"この音長は携帯電話でサポートされていません。\"", action["title"].Write());
    ASSERT_EQ(1u, action["diagnostics"].Items().size());
    EXPECT_EQ("64", action["diagnostics"].Items()[0]["code"].Write());
  }
}

TEST(LspDocument, RefusesAFixWhoseEditsFallOutsideTheText) {
  const TLspDocument document("file:///f.mml", 1, "A\tc9", TPositionEncoding::kUtf16);
  // The fix is a safe one, so FixAllAction below has to turn it down for its place and not for its
  // kind.
  std::vector<TDiagnostic> diagnostics = HandMadeFix(TFixKind::kSafe);
  diagnostics[0].fixes[0].edits = {{0, 3, 2, "8"}};  // one byte past the line's end
  EXPECT_TRUE(document.FixAction(diagnostics, 0, diagnostics[0].fixes[0]).IsNull());
  diagnostics[0].fixes[0].edits = {{1, 0, 0, "8"}};  // no such line
  EXPECT_TRUE(document.FixAction(diagnostics, 0, diagnostics[0].fixes[0]).IsNull());
  EXPECT_TRUE(document.FixAllAction(diagnostics).IsNull());
}

TEST(LspDocument, FixesAllSafeFixesThatTouchNoneTakenBefore) {
  const TLspDocument document("file:///f.mml", 1, "A\tc9 d9 e9", TPositionEncoding::kUtf16);
  // The digits of c9, d9 and e9 are at 3, 6 and 9. The empty edit at 3 touches the first fix,
  // which took 3 to 4. The suggestion names 6 but is not taken, so it does not block the last fix,
  // whose two edits keep their own order, 9 before 6.
  std::vector<TDiagnostic> diagnostics(4);
  diagnostics[0].fixes = {{TFixKind::kSafe, 0, {{0, 3, 1, "8"}}}};
  diagnostics[1].fixes = {{TFixKind::kSafe, 0, {{0, 3, 0, "4"}}}};       // at the same place: left out
  diagnostics[2].fixes = {{TFixKind::kSuggested, 0, {{0, 6, 1, "4"}}}};  // a suggestion: left out
  diagnostics[3].fixes = {{TFixKind::kSafe, 0, {{0, 9, 1, "8"}, {0, 6, 1, "8"}}}};
  const TJson action = document.FixAllAction(diagnostics);
  EXPECT_EQ("\"source.fixAll\"", action["kind"].Write());
  std::string edits;
  for (const TJson& e : action["edit"]["changes"]["file:///f.mml"].Items()) {
    edits += RangeText(e["range"]) + "=" + e["newText"].String() + " ";
  }
  EXPECT_EQ("0:3-0:4=8 0:9-0:10=8 0:6-0:7=8 ", edits);
}

struct ChangeCase {
  const char* text;
  TPositionEncoding encoding;
  const char* changes;  // contentChanges
  bool ok;
  const char* changed;
};

const ChangeCase kChangeCases[] = {
    // After 😀, two UTF-16 units and four bytes.
    {"a\xF0\x9F\x98\x80" "b\n\xE3\x81\x82", TPositionEncoding::kUtf16,
     R"([{"range":{"start":{"line":0,"character":3},"end":{"line":0,"character":4}},"text":"X"}])", true,
     "a\xF0\x9F\x98\x80X\n\xE3\x81\x82"},
    {"a\xF0\x9F\x98\x80" "b\n\xE3\x81\x82", TPositionEncoding::kUtf8,
     R"([{"range":{"start":{"line":0,"character":5},"end":{"line":0,"character":6}},"text":"X"}])", true,
     "a\xF0\x9F\x98\x80X\n\xE3\x81\x82"},
    // Each change reads the text the one before it left.
    {"ab\r\ncd", TPositionEncoding::kUtf16,
     R"([{"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}},"text":"Z\n"},)"
     R"({"range":{"start":{"line":2,"character":0},"end":{"line":2,"character":1}},"text":"X"}])", true,
     "Z\nab\r\nXd"},
    // Past a line's end is its end; past the last line, the text's.
    {"ab\ncd", TPositionEncoding::kUtf16,
     R"([{"range":{"start":{"line":0,"character":1},"end":{"line":0,"character":99}},"text":"X"}])", true, "aX\ncd"},
    {"ab\rcd", TPositionEncoding::kUtf16,
     R"([{"range":{"start":{"line":7,"character":0},"end":{"line":9,"character":0}},"text":"!"}])", true, "ab\rcd!"},
    {"ab", TPositionEncoding::kUtf16, R"([{"text":"whole"}])", true, "whole"},
    // Nothing changes when one change is wrong.
    {"ab", TPositionEncoding::kUtf16,
     R"([{"text":"x"},{"range":{"start":{"line":0,"character":1},"end":{"line":0,"character":0}},"text":"X"}])",
     false, "ab"},
    {"ab", TPositionEncoding::kUtf16, R"([{"range":{"start":{"line":0,"character":0},"end":{"line":0}}, "text":""}])",
     false, "ab"},
    {"ab", TPositionEncoding::kUtf16, R"([{"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":1}}}])",
     false, "ab"},
    {"ab", TPositionEncoding::kUtf16, R"({"text":"x"})", false, "ab"},
    {"ab", TPositionEncoding::kUtf16, R"([{"text":"longer than sixteen"}])", false, "ab"},
};

TEST(LspDocument, AppliesChangesInOrderOrNone) {
  for (const ChangeCase& c : kChangeCases) {
    SCOPED_TRACE(c.changes);
    TLspDocument document("file:///c.mml", 1, c.text, c.encoding);
    std::string error;
    EXPECT_EQ(c.ok, document.Change(2, Parsed(c.changes), 16, error)) << error;
    EXPECT_EQ(c.changed, document.Text());
    // The version moves with the text: a refused change leaves both as they were.
    EXPECT_EQ(c.ok ? 2 : 1, document.Version());
  }
}

struct HoverCase {
  int line;
  int character;
  const char* shown;  // "" for no hover
};

// At 48 ticks to the quarter note, c starts at tick 0, d8 at 48, r at 72 and e1 at 120. Beats
// count from 1 and a part of a beat is dropped: 72 / 48 is 1.5, so the rest is in beat 2, and 120
// / 48 is 2.5, so e is in beat 3.
const HoverCase kHoverCases[] = {
    {1, 9, "トラック A：o4c（MIDI 60）、48 ティック（400 ミリ秒）、1 小節 1 拍目"},
    {1, 12, "トラック A：o4d（MIDI 62）、24 ティック（200 ミリ秒）、1 小節 2 拍目"},
    {1, 14, "トラック A：休符、48 ティック（400 ミリ秒）、1 小節 2 拍目"},
    {1, 16, "トラック A：o4e（MIDI 64）、192 ティック（1600 ミリ秒）、1 小節 3 拍目"},
    {2, 3, "トラック B：o4f+（MIDI 66）、48 ティック（400 ミリ秒）、1 小節 1 拍目\n"
           "トラック C：o4f+（MIDI 66）、48 ティック（400 ミリ秒）、1 小節 1 拍目"},
    {1, 3, "テンポ（1分間の四分音符の数）を決めます。電話のテンポは 94、107、125、150 です"},
    {1, 0, "トラック A の行"},
    {2, 1, "トラック B C の行"},
    {1, 8, ""},   // a blank
    {0, 9, "曲のタイトル"},
    {9, 0, ""},   // no such line
};

TEST(LspDocument, HoversANoteWithItsPitchLengthAndPlace) {
  // Tempo 150: a quarter note is 400 ms.
  const TLspDocument document("file:///h.mml", 1,
                              "#TITLE \"\xE6\x9B\xB2\"\nA\tt150l4 c d8 r e1\nBC\tf+\nB\tt150\nC\tt150",
                              TPositionEncoding::kUtf16);
  // Pitch and time are expected of a piece that passes its check; a failed one answers with what
  // the command does, as the next test shows.
  ASSERT_TRUE(document.Checked().ok) << DiagnosticsText(document);
  for (const HoverCase& c : kHoverCases) {
    SCOPED_TRACE(std::to_string(c.line) + ":" + std::to_string(c.character));
    const TJson hover = document.Hover(TJson::Object({{"line", c.line}, {"character", c.character}}));
    EXPECT_EQ(c.shown, hover.IsNull() ? std::string() : hover["contents"]["value"].String());
  }
  // Where the command stands.
  EXPECT_EQ("1:11-1:13", RangeText(document.Hover(TJson::Object({{"line", 1}, {"character", 12}}))["range"]));
}

TEST(LspDocument, HoversACommandOfAFailedPieceWithWhatItDoes) {
  const TLspDocument document("file:///h.mml", 1, "A\t\xE3\x81\x82 c o9", TPositionEncoding::kUtf16);
  ASSERT_FALSE(document.Checked().ok);
  // Write keeps the quotes of a string, so a missing hover, written as null, cannot be taken for a
  // text.
  auto shown = [&](int character) {
    return document.Hover(TJson::Object({{"line", 0}, {"character", character}}))["contents"]["value"].Write();
  };
  EXPECT_EQ("\"音符：c d e f g a b、半音の + -、長さ、付点の .、タイの &\"", shown(4));
  EXPECT_EQ("\"オクターブを決めます（o1～o8、電話で鳴るのは o4～o6）\"", shown(6));
  EXPECT_EQ("null", shown(2));  // あ has its diagnostic
}

TEST(LspDocument, ListsTheTitleAndEveryTrackLine) {
  const TLspDocument document("file:///s.mml", 1, "#TITLE \"\xE6\x9B\xB2\"\nA\tc\n; x\n BC \td\n#title \"2\"",
                              TPositionEncoding::kUtf8);
  std::string shown;
  const TJson symbols = document.Symbols();
  for (const TJson& s : symbols.Items()) {
    shown += s["name"].String() + "/" + s["kind"].Write() + "/" + s["detail"].String() + "/" +
             RangeText(s["selectionRange"]) + " ";
  }
  EXPECT_EQ("曲/15/曲のタイトル/0:8-0:11 A/2/A/1:0-1:1 BC/2/B C/3:0-3:4 ", shown);
}

TEST(LspDocument, ColoursEachCommandAsTheScannerReadsIt) {
  // The data comes in groups of five: lines down from the token before, columns on from it (or
  // from the start of a new line), length, index in kTokenTypes and modifiers. After c4 at column
  // 2, the group 0,3,2,2,0 is o5 at column 5, two columns long, of type 2.
  const char* text = "#TITLE \"x\"\nA\tc4 o5 <r8 @1 ;z\nB\tc ;\xE6\xBC\xA2\nlower";
  const char* lines = "[0,0,7,2,0,0,7,3,1,0,"
                      "1,0,1,3,0,0,2,2,4,0,0,3,2,2,0,0,3,1,6,0,0,1,2,5,0,0,3,2,7,0,0,3,2,0,0,"
                      "1,0,1,3,0,0,2,1,4,0,0,2,%d,0,0,"
                      "1,0,5,0,0]";
  char expected[512];
  // The comment ends its line, so its length is the one number that depends on the encoding; no
  // later token is moved by it.
  std::snprintf(expected, sizeof expected, lines, 2);
  EXPECT_EQ(expected, TLspDocument("file:///t.mml", 1, text, TPositionEncoding::kUtf16).SemanticTokens()["data"].Write());
  std::snprintf(expected, sizeof expected, lines, 4);  // ;漢 is four bytes
  EXPECT_EQ(expected, TLspDocument("file:///t.mml", 1, text, TPositionEncoding::kUtf8).SemanticTokens()["data"].Write());
}

}  // namespace
