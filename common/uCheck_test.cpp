#include "uCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uMMLCnv.h"
#include "uMMLFixes.h"

namespace {

// A place as "line:byte/character/unit-byte/character/unit", or "-" for none.
std::string PlaceText(const TPlace& p) {
  if (p.line < 0) return "-";
  auto column = [](const TColumn& c) {
    return std::to_string(c.byte) + "/" + std::to_string(c.character) + "/" + std::to_string(c.unit);
  };
  return std::to_string(p.line) + ":" + column(p.column) + "-" + column(p.end);
}

// Every diagnostic of a check as "code@place", in order, joined by blanks.
std::string FindingsText(const TChecked& checked) {
  std::string text;
  for (std::size_t i = 0; i < checked.diagnostics.size(); ++i) {
    if (!text.empty()) text += ' ';
    text += std::to_string(checked.diagnostics[i].code) + "@" + PlaceText(checked.places[i]);
  }
  return text;
}

struct CheckCase {
  const char* name;
  std::string text;  // UTF-8 for CheckEditorText, CP932 bytes for Check
  bool editor;
  int8_t transpose;
  bool ok;
  std::string findings;
  std::string hint;  // UTF-8
  int hintTranspose;
};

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
    EXPECT_EQ(c.ok, checked.messages.empty());
  }
}

TEST(Check, GivesEveryEventWithItsPlaceAndItsStartInItsTrack) {
  // A failure writes no notes.
  const TChecked checked = CheckEditorText("#TITLE \"x\"\r\nA\tc4 \xE3\x81\x82\r\nB\tr8 d2", 0);
  ASSERT_FALSE(checked.ok);  // あ is no command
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
  EXPECT_EQ("0@0 1:6-8;0@48 1:8-10;0@72 3:2-5;1@0 2:6-8;1@24 2:9-11;", shown);
  EXPECT_EQ("\x82\xA0", good.title);
}

TEST(Check, AFileAndTheEditorsTextOfItAgree) {
  const std::string bytes = "#TITLE \"\x82\xA0\"\r\nA\t\x82\xA0 c\r\n";
  const TChecked file = Check(bytes);
  const TChecked editor = CheckEditorText("#TITLE \"\xE3\x81\x82\"\nA\t\xE3\x81\x82 c\n");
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
  const std::string fixed = ApplyFixes(utf8, checked.source, {fix});
  EXPECT_EQ(sjis, fixed);
  const TChecked again = Check(fixed);
  EXPECT_TRUE(again.diagnostics.empty());
  EXPECT_EQ(Check(sjis).melody, again.melody);
  EXPECT_EQ("\x82\xA0", again.title);
}

// A character Shift_JIS cannot hold would be lost: no safe fix then.
TEST(Check, AUtf8FileWithACharacterShiftJisLacksGetsNoFix) {
  const TChecked checked = Check("#TITLE \"\xF0\x9F\x98\x80\"\nA\tt125 c\n");
  ASSERT_EQ(kLooksLikeUtf8, checked.diagnostics.front().code);
  EXPECT_TRUE(checked.diagnostics.front().fixes.empty());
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
