/*
 * Compiles short MML texts in memory through Check and CheckEditorText and compares the results
 * with expected strings, so that a mismatch shows whole places rather than single fields.
 * PlaceText and FindingsText flatten a result into one line, and the tables and tests below write
 * what they expect in that same form. Most inputs put a kana or an emoji before the part under
 * test, since byte, character and UTF-16 counts agree on plain ASCII and a mix-up would pass
 * unseen. SafeFixEdits is tested apart from the compiler, on TChecked values that EditOf and the
 * test's loop fill by hand.
 */
#include "uCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "uMMLCnv.h"
#include "uMMLFixes.h"
#include "uSourceText.h"

namespace {

// A place as "line:byte/character/unit-byte/character/unit", or "-" for none.
std::string PlaceText(const TPlace& p) {
  if (p.line < 0) return "-";
  auto column = [](const TColumn& c) {
    return std::to_string(c.byte) + "/" + std::to_string(c.character) + "/" + std::to_string(c.unit);
  };
  // The line is printed from 0 as stored, so "1:3/3/3-5/4/4" is the second line, from byte 3 up to
  // byte 5, which is character 3 up to 4.
  return std::to_string(p.line) + ":" + column(p.column) + "-" + column(p.end);
}

// Every diagnostic of a check as "code@place", in order, joined by blanks.
std::string FindingsText(const TChecked& checked) {
  std::string text;
  for (std::size_t i = 0; i < checked.diagnostics.size(); ++i) {
    if (!text.empty()) text += ' ';
    // Reads places by the index of diagnostics, which holds because CheckBytes pushes one place
    // for each diagnostic, a default one when there is no line.
    text += std::to_string(checked.diagnostics[i].code) + "@" + PlaceText(checked.places[i]);
  }
  return text;
}

// One text and what checking it must give; findings is in the form FindingsText writes, and a
// wrong transposition or count shows there as a changed code or column.
struct CheckCase {
  const char* name;
  std::string text;  // UTF-8 for CheckEditorText, CP932 bytes for Check
  bool editor;
  int8_t transpose;
  bool ok;
  std::string findings;
  // Must be looked at together with hintTranspose: a 0 there is a real suggestion in the "-t 0"
  // case, but means no suggestion when hint is empty or only names the span.
  std::string hint;  // UTF-8
  int hintTranspose;
};

// In the first case A, the tab and c take bytes 0 to 2, the kana bytes 3 and 4, hence 3/3/3-5/4/4;
// the emoji in the second becomes one byte but two units, hence 3/3/3-4/4/5. The literals are
// split before "d" because d is a hex digit and would otherwise be read into the escape. The span
// of 73 semitones counts both ends: o1 c to o7 c is six octaves, 72 steps, plus one.
const CheckCase kCheckCases[] = {
    {"an error after a pair counts it as one character and one unit",
     "#TITLE \"x\"\nA\tc\x82\xA0" "d", false, 0, false, "1@1:3/3/3-5/4/4", "", 0},
    {"an editor's character beyond CP932 is one byte but two units",
     "#TITLE \"x\"\nA\tc\xF0\x9F\x98\x80" "d", true, 0, false, "1@1:3/3/3-4/4/5", "", 0},
    {"an editor's kana is two bytes, one character, one unit",
     "#TITLE \"x\"\nA\t\xE3\x81\x82q", true, 0, false, "1@1:2/2/2-4/3/3", "", 0},
    {"a warning before the error stays before it, in the converter's order",
     "#TITLE \"x\"\nA t125 c\nA\tc x", false, 0, false, "512@1:1/1/1-2/2/2 1@2:4/4/4-5/5/5", "", 0},
    {"a note too high gives the failure and then the hint, with its semitones",
     "#TITLE \"x\"\nA\to6 c o7 c", false, 0, false, "65@1:10/10/10-11/11/11 521@1:10/10/10-11/11/11",
     "備考：-t -12 で移調すると、すべての音が携帯電話の範囲（o4c～o6b）に入ります。", -12},
    {"a piece wider than the phone names its span and no transposition",
     "#TITLE \"x\"\nA\to1 c o7 c", false, 0, false, "65@1:5/5/5-6/6/6 522@1:5/5/5-6/6/6",
     "備考：この曲の音域は73半音で、携帯電話の36半音を超えています。", 0},
    {"the hint names the whole -t, the one given included",
     "#TITLE \"x\"\nA\tc", false, 127, false, "3@1:2/2/2-3/3/3 521@1:2/2/2-3/3/3",
     "備考：-t 0 で移調すると、すべての音が携帯電話の範囲（o4c～o6b）に入ります。", 0},
    {"a finding without a place has no columns", "", false, 0, false, "256@-", "", 0},
    {"a warning on a success", "#TITLE \"x\"\nA\tt125 c\n#TITLE \"y\"", false, 0, true, "514@2:0/0/0-6/6/6", "", 0},
};

TEST(Check, PlacesFindingsInBytesCharactersAndUnitsWithTheHint) {
  for (const CheckCase& c : kCheckCases) {
    SCOPED_TRACE(c.name);
    const TChecked checked = c.editor ? CheckEditorText(c.text, c.transpose) : Check(c.text, c.transpose);
    EXPECT_EQ(c.ok, checked.ok);
    EXPECT_EQ(c.findings, FindingsText(checked));
    EXPECT_EQ(c.hint, checked.hint);
    EXPECT_EQ(c.hintTranspose, checked.hintTranspose);
    EXPECT_EQ(checked.diagnostics.size(), checked.texts.size());
    // A warning does not count as a message: the last case has finding 514 and is still expected
    // to leave messages empty.
    EXPECT_EQ(c.ok, checked.messages.empty());
  }
}

TEST(Check, GivesEveryEventWithItsPlaceAndItsStartInItsTrack) {
  // A failure writes no notes.
  const TChecked checked = CheckEditorText("#TITLE \"x\"\r\nA\tc4 \xE3\x81\x82\r\nB\tr8 d2", 0);
  ASSERT_FALSE(checked.ok);  // あ is no command
  // CheckBytes returns before it moves the events when the compile fails, so starts and eventUnits
  // stay empty as well.
  EXPECT_TRUE(checked.events.empty());

  const TChecked good = CheckEditorText("#TITLE \"\xE3\x81\x82\"\nA\tt125c4d8\nB\tt125r8 e2\nA\tf16", 0);
  ASSERT_TRUE(good.ok);
  ASSERT_EQ(5u, good.events.size());  // track B starts at 0 again
  ASSERT_EQ(5u, good.starts.size());
  ASSERT_EQ(5u, good.eventUnits.size());
  std::string shown;
  for (std::size_t i = 0; i < good.events.size(); ++i) {
    const TPlacedEvent& e = good.events[i];
    shown += std::to_string(e.track) + "@" + std::to_string(good.starts[i]) + " " + std::to_string(e.line) + ":" +
             std::to_string(good.eventUnits[i].from) + "-" + std::to_string(good.eventUnits[i].to) + ";";
  }
  // A quarter is 48 ticks here and an eighth 24, so d8 starts at 48 and f16 at 48 + 24 = 72,
  // though its line comes after track B's. The f16 is listed before B's events because the order
  // is by track, not by line.
  EXPECT_EQ("0@0 1:6-8;0@48 1:8-10;0@72 3:2-5;1@0 2:6-8;1@24 2:9-11;", shown);
  // The title stays in CP932, unlike texts and hint, so the kana given as three UTF-8 bytes comes
  // back as two.
  EXPECT_EQ("\x82\xA0", good.title);
}

TEST(Check, PlacesTheEventsOfTracksTakingTurnsOverManyLines) {
  // Three tracks a line each in turn, every other head with a kana in it
  // (two bytes, one unit), so that each line's units differ from its
  // neighbours': far more lines than the source marks the starts of.
  std::string utf8;
  std::string expected;
  std::string byTrack[3];
  for (int k = 0; k < 100; ++k) {
    const bool kana = k % 2 == 1;
    const int track = k % 3;
    std::string line = std::string(1, static_cast<char>('A' + track)) + (kana ? "\xE3\x81\x82" : "") + "\t";
    // The letter and the tab make 2 units, and a kana between them makes it 3.
    const int text = (kana ? 2 : 1) + 1;  // units before the text
    if (k == 0) line += "t150 ";
    const int c = text + (k == 0 ? 5 : 0);
    line += "c4 d8";
    utf8 += line + "\n";
    // Within "c4 d8" the blank is at c + 2, so the two spans are c to c + 2 and c + 3 to c + 5.
    byTrack[track] += std::to_string(k) + ":" + std::to_string(c) + "-" + std::to_string(c + 2) + ";" +
                      std::to_string(k) + ":" + std::to_string(c + 3) + "-" + std::to_string(c + 5) + ";";
  }
  for (const std::string& t : byTrack) expected += t;
  // The two calls reach the units by different ways, the editor's text through the map from
  // Utf8ToCp932 and the bytes by walking each line's characters. One expected string serves both,
  // as a kana is one unit either way.
  for (const TChecked& checked : {CheckEditorText(utf8, 0), Check(Utf8ToCp932(utf8))}) {
    ASSERT_TRUE(checked.ok);
    ASSERT_EQ(checked.events.size(), checked.eventUnits.size());
    std::string shown;
    for (std::size_t i = 0; i < checked.events.size(); ++i) {
      shown += std::to_string(checked.events[i].line) + ":" + std::to_string(checked.eventUnits[i].from) + "-" +
               std::to_string(checked.eventUnits[i].to) + ";";
    }
    EXPECT_EQ(expected, shown);
  }
}

TEST(Check, AFileAndTheEditorsTextOfItAgree) {
  const std::string bytes = "#TITLE \"\x82\xA0\"\r\nA\t\x82\xA0 c\r\n";
  const TChecked file = Check(bytes);
  const TChecked editor = CheckEditorText("#TITLE \"\xE3\x81\x82\"\nA\t\xE3\x81\x82 c\n");
  // Besides the encoding, the two texts differ in their line ends, CRLF against LF, and neither
  // may move a place.
  EXPECT_EQ(FindingsText(file), FindingsText(editor));
  EXPECT_EQ(file.messages, editor.messages);
  EXPECT_EQ(0, FailureIndex(file));
}

// A UTF-8 file's fix is the same text in Shift_JIS, line by line, the
// byte-order mark dropped; with it the piece plays as its Shift_JIS text.
TEST(Check, AUtf8FileGetsItsShiftJisTextAsASafeFix) {
  const std::string utf8 = "\xEF\xBB\xBF#TITLE \"\xE3\x81\x82\"\r\nA\tt125 c\r\n; \xE9\x9F\xB3\n";
  const std::string sjis = "#TITLE \"\x82\xA0\"\r\nA\tt125 c\r\n; \x89\xB9\n";
  const TChecked checked = Check(utf8);
  ASSERT_TRUE(checked.ok);
  ASSERT_EQ(kLooksLikeUtf8, checked.diagnostics.front().code);
  ASSERT_EQ(1u, checked.diagnostics.front().fixes.size());
  const TFix& fix = checked.diagnostics.front().fixes.front();
  EXPECT_EQ(TFixKind::kSafe, fix.kind);
  ASSERT_EQ(2u, fix.edits.size());  // the ASCII line is left as it is
  EXPECT_EQ(0, fix.edits[0].line);
  EXPECT_EQ(2, fix.edits[1].line);
  // The edits cover a line's text without its line end, so the mixed CRLF and LF ends of the input
  // must come through unchanged.
  const std::string fixed = ApplyFixes(utf8, checked.source, {fix});
  EXPECT_EQ(sjis, fixed);
  const TChecked again = Check(fixed);
  // Empty also means that the fixed bytes no longer raise kLooksLikeUtf8, so the fix is not
  // offered a second time.
  EXPECT_TRUE(again.diagnostics.empty());
  EXPECT_EQ(Check(sjis).melody, again.melody);
  EXPECT_EQ("\x82\xA0", again.title);
}

// A character Shift_JIS cannot hold would be lost: no safe fix then.
TEST(Check, AUtf8FileWithACharacterShiftJisLacksGetsNoFix) {
  const TChecked checked = Check("#TITLE \"\xF0\x9F\x98\x80\"\nA\tt125 c\n");
  ASSERT_EQ(kLooksLikeUtf8, checked.diagnostics.front().code);
  // Only the fix is erased; the diagnostic itself stays, as the line before requires.
  EXPECT_TRUE(checked.diagnostics.front().fixes.empty());
}

TEST(Check, AllErrorsGivesEveryMistakeWithItsRelatedPlacesAndNotes) {
  // The kana is no command and stands before the "l" the note's length
  // came from: two bytes, one character, one unit.
  const std::string text = "#TITLE \"x\"\nA\tt125 \xE3\x81\x82 l64 c o9 e";
  auto errors = [](const TChecked& checked) {
    return std::count_if(checked.diagnostics.begin(), checked.diagnostics.end(),
                         [](const TDiagnostic& d) { return d.severity == TSeverity::kError; });
  };
  EXPECT_EQ(1, errors(CheckEditorText(text)));  // the compile stops at the first

  const TChecked checked = CheckEditorText(text, 0, true);
  EXPECT_FALSE(checked.ok);
  EXPECT_EQ(3, errors(checked));
  EXPECT_EQ(1u, checked.messages.size());  // the log is the compile's, as ever
  EXPECT_EQ(checked.diagnostics.size(), checked.related.size());
  EXPECT_EQ(checked.diagnostics.size(), checked.fixes.size());
  // Starts at the size, which stands for not found, so that the ASSERT_LT below stops the test
  // before the index is used.
  std::size_t length = checked.diagnostics.size();
  for (std::size_t i = 0; i < checked.diagnostics.size(); ++i) {
    if (checked.diagnostics[i].code == kLengthNotSupported) length = i;
  }
  ASSERT_LT(length, checked.diagnostics.size());
  ASSERT_EQ(1u, checked.related[length].size());
  // The kana fills bytes 7 and 8 but is character 7 alone, so "l64" starts at byte 10 and at
  // character and unit 9.
  EXPECT_EQ("1:10/9/9-13/12/12", PlaceText(checked.related[length][0].place));
  EXPECT_EQ((std::vector<std::string>{"2:10 備考：音長はここで指定されています。",
                                      "備考：携帯電話で使える音長は 1, 2, 4, 8, 16 と付点の 2., 4., 8. です。"}),
            FindingNotes(checked, length));
}

TEST(Check, FindingNotesGivesTheTranspositionHintUnderTheFailure) {
  const TChecked checked = Check("#TITLE \"x\"\nA\to6 c o7 c", 0, true, true);
  const int failure = FailureIndex(checked);
  // Without this a missing error, -1, would turn into a huge index in the cast below.
  ASSERT_GE(failure, 0);
  const std::vector<std::string> notes = FindingNotes(checked, static_cast<std::size_t>(failure));
  // The hint and the notes are put together separately, by FindingLine and by a lead added to
  // texts, so this holds the two wordings equal.
  EXPECT_NE(notes.end(), std::find(notes.begin(), notes.end(), checked.hint));
}

// A finding made by hand with its fixes, each an edit "line:from-to=text"
// in bytes (the units and characters the same).
struct SafeFixCase {
  const char* name;
  // The outer list is the findings, the inner one a finding's fixes in order; one fix's string may
  // hold several edits parted by blanks.
  std::vector<std::vector<std::pair<TFixKind, std::string>>> fixes;  // each finding's
  std::string edits;  // SafeFixEdits's, "line:from-to=text" joined by blanks
};

TPlacedEdit EditOf(const std::string& spec) {
  TPlacedEdit e;
  const std::size_t colon = spec.find(':'), dash = spec.find('-'), equals = spec.find('=');
  e.place.line = std::stoi(spec.substr(0, colon));
  const int from = std::stoi(spec.substr(colon + 1, dash - colon - 1));
  const int to = std::stoi(spec.substr(dash + 1, equals - dash - 1));
  e.place.column = {static_cast<std::size_t>(from), from, from};
  e.place.end = {static_cast<std::size_t>(to), to, to};
  e.text = spec.substr(equals + 1);
  return e;
}

const SafeFixCase kSafeFixCases[] = {
    {"each finding's first safe fix, in file order",
     {{{TFixKind::kSuggested, "1:0-1=x"}, {TFixKind::kSafe, "1:4-5=y"}, {TFixKind::kSafe, "1:6-7=z"}},
      {{TFixKind::kSafe, "0:2-3=w"}}},
     "0:2-3=w 1:4-5=y"},
    {"a suggestion alone is not applied", {{{TFixKind::kSuggested, "0:0-1=x"}}}, ""},
    {"a fix overlapping an earlier one is left out, its other edits with it",
     {{{TFixKind::kSafe, "0:2-5=a"}}, {{TFixKind::kSafe, "2:0-1=b 0:4-6=c"}}, {{TFixKind::kSafe, "0:5-6=d"}}},
     "0:2-5=a 0:5-6=d"},
    {"an insertion where another inserts, or inside another's bytes, clashes",
     {{{TFixKind::kSafe, "0:3-3=a"}}, {{TFixKind::kSafe, "0:3-3=b"}}, {{TFixKind::kSafe, "0:1-4=c"}},
      {{TFixKind::kSafe, "0:4-4=d"}}},
     "0:3-3=a 0:4-4=d"},
    {"the same bytes on another line do not clash",
     {{{TFixKind::kSafe, "0:1-2=a"}}, {{TFixKind::kSafe, "1:1-2=b"}}}, "0:1-2=a 1:1-2=b"},
};

TEST(SafeFixEdits, TakesEachFindingsFirstSafeFixLessOverlaps) {
  for (const SafeFixCase& c : kSafeFixCases) {
    SCOPED_TRACE(c.name);
    TChecked checked;
    for (const auto& fixes : c.fixes) {
      // Diagnostics and fixes must grow together, because SafeFixEdits takes the severity of
      // diagnostics[i] for fixes[i].
      checked.diagnostics.push_back(TDiagnostic{});
      checked.fixes.emplace_back();
      for (const auto& [kind, spec] : fixes) {
        TPlacedFix fix;
        fix.kind = kind;
        for (std::size_t at = 0; at < spec.size();) {
          // The last edit has no blank after it, so find gives npos and min brings it down to the
          // size; at then goes one past the end and the loop stops.
          const std::size_t blank = std::min(spec.find(' ', at), spec.size());
          fix.edits.push_back(EditOf(spec.substr(at, blank - at)));
          at = blank + 1;
        }
        checked.fixes.back().push_back(fix);
      }
    }
    // A note's fixes are its error's business.
    TDiagnostic note;
    note.severity = TSeverity::kNote;
    checked.diagnostics.push_back(note);
    checked.fixes.push_back({TPlacedFix{TFixKind::kSafe, "", {EditOf("3:0-1=n")}}});
    std::string edits;
    for (const TPlacedEdit& e : SafeFixEdits(checked)) {
      if (!edits.empty()) edits += ' ';
      edits += std::to_string(e.place.line) + ":" + std::to_string(e.place.column.byte) + "-" +
               std::to_string(e.place.end.byte) + "=" + e.text;
    }
    EXPECT_EQ(c.edits, edits);
  }
}


TEST(Check, PlacesAFixsEditsInTheEditorsUnitsWithItsText) {
  // "q" after the kana: byte 12, character and unit 11; it likely meant "Q".
  const TChecked checked = CheckEditorText("#TITLE \"x\"\nA\tt125 c \xE3\x81\x82 q", 0, true);
  std::string shown;
  for (std::size_t i = 0; i < checked.diagnostics.size(); ++i) {
    for (const TPlacedFix& f : checked.fixes[i]) {
      shown += std::to_string(checked.diagnostics[i].code) + (f.kind == TFixKind::kSafe ? " safe " : " suggested ") +
               f.text + ":";
      for (const TPlacedEdit& e : f.edits) shown += " " + PlaceText(e.place) + "=" + e.text;
      shown += ";";
    }
  }
  // The kana is an error too but has no fix to offer, so only the finding on "q" is printed.
  EXPECT_EQ("1 safe 「Q」に置き換える。: 1:12/11/11-13/12/12=Q;", shown);
}

}  // namespace

namespace {

TEST(Check, ListsEveryErrorWhenAskedEachWithItsPlace) {
  const std::string text = "A\tt125 c9\nB\tt125 \xE3\x81\x82 d\n";
  const TChecked first = CheckEditorText(text);
  const TChecked every = CheckEditorText(text, 0, true);
  EXPECT_EQ("64@0:7/7/7-9/9/9", FindingsText(first));
  EXPECT_EQ("64@0:7/7/7-9/9/9 523@0:7/7/7-9/9/9 1@1:7/7/7-9/8/8", FindingsText(every));
  EXPECT_EQ(first.messages, every.messages);  // the log keeps its one message
  EXPECT_FALSE(every.ok);
  // A piece that compiles has nothing more to list.
  EXPECT_EQ(FindingsText(CheckEditorText("A\tt125 c")), FindingsText(CheckEditorText("A\tt125 c", 0, true)));
}

}  // namespace
