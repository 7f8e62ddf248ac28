#include "uMMLCnv.h"
#include "uBytes.h"
#include "uFrontEnd.h"
#include "uConverterMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string LineError(int index, const std::string& text) {
  return "Error:(" + std::to_string(index) + ")" + text;
}

// ----------------------------------------------------------------- Compile

struct CompileCase {
  const char* label;
  std::vector<std::string> lines;
  bool ok;
  std::string title;
  const char* output;
  std::string error;  // the one message of a failure
};

const CompileCase kCompileCases[] = {
    {"empty source list", {}, false, "", "", kNoMmlText},
    {"neither title nor track line",
     {"; comment", "", "   ", "hello", "A t150 c", "A\t", "a\tt150 c"},
     true, "", "", ""},
    {"title alone", {"#TITLE \"Sample\""}, true, "Sample", "53 61 6D 70 6C 65",
     ""},
    {"lower-case title", {"#title \"Sample\""}, true, "Sample",
     "53 61 6D 70 6C 65", ""},
    {"no blank before the quote", {"#TITLE\"Sample\""}, true, "Sample",
     "53 61 6D 70 6C 65", ""},
    {"word runs on", {"#TitleS of it: \"Sample\" (draft)"}, true, "Sample",
     "53 61 6D 70 6C 65", ""},
    // Not a title line, and not a track line of E, I, L and T either.
    {"title line after a tab", {"\t#TITLE\t\"Sample\""}, true, "", "", ""},
    {"leading blank", {" #TITLE \"Sample\""}, true, "", "", ""},
    {"comment with a separator", {";A\tt150 c"}, true, "", "", ""},
    {"missing closing quote", {"#TITLE \"Sam", "#TITLE \"Sample\""}, true,
     "Sample", "53 61 6D 70 6C 65", ""},
    {"first of two titles", {"#TITLE \"One\"", "#TITLE \"Two\""}, true, "One",
     "4F 6E 65", ""},
    {"empty quotes end the search", {"#TITLE \"\"", "#TITLE \"Two\""}, true,
     "", "", ""},
    {"line too short for TITLE", {"#TITL\"A\"", "#TITLE \"x\""}, true, "x",
     "78", ""},
    {"title kept as Shift_JIS, written as JIS",
     {"#TITLE \"\x83\x65\x83\x58\x83\x67\x8B\xC8\""},  // テスト曲
     true, "\x83\x65\x83\x58\x83\x67\x8B\xC8",
     "1B 24 42 25 46 25 39 25 48 36 4A 1B 28 42", ""},
    {"tempo 125 has no code", {"A\tt125 c"}, true, "",
     "1B 24 44 21 23 36 0F", ""},
    {"tempo 94", {"A\tt94 o5 c"}, true, "", "1B 24 44 21 2B 36 0F", ""},
    {"tempo 107", {"A\tt107 o5 c"}, true, "", "1B 24 44 21 2A 36 0F", ""},
    {"no t command", {"A\tc"}, false, "", "", kTempoNotAllowedText},
    {"tempo outside the four", {"#TITLE \"T\"", "A\tt120 c"}, false, "T", "54",
     kTempoNotAllowedText},
    {"B inherits A's tempo", {"A\tt150 c", "B\tc"}, true, "",
     "1B 24 44 21 28 21 23 36 0F 1B 24 44 21 28 21 23 36 0F", ""},
    {"B with another tempo", {"A\tt150 c", "B\tt94 c"}, false, "",
     "1B 24 44 21 28 21 23 36 0F", kTempoDiffersText},
    {"a track of only t sets the tempo", {"A\tt150", "B\to5 c"}, true, "",
     "1B 24 44 21 28 36 0F", ""},
    {"an empty track is exempt", {"A\tt100", "B\tt150 o5 c"}, true, "",
     "1B 24 44 21 28 36 0F", ""},
    {"tempo of an empty track runs on", {"A\tt150 o5 c", "B\tt94", "C\to5 c"},
     false, "", "1B 24 44 21 28 36 0F", kTempoDiffersText},
    {"tempo checked after the track's last line", {"A\tt94 o5 c", "A\tt150"},
     true, "", "1B 24 44 21 28 36 0F", ""},
    {"line index 0", {"A\tt150 x"}, false, "", "",
     LineError(0, kUnknownCommandText)},
    {"line index counts every line",
     {"#TITLE \"T\"", "", "; c", "", "", "", "", "", "", "", "A\tt150 c4 x"},
     false, "T", "54", LineError(10, kUnknownCommandText)},
    {"blocks in selector order", {"C\tt150 e", "A\tt150 c"}, true, "",
     "1B 24 44 21 28 21 23 36 0F 1B 24 44 21 28 21 23 46 0F", ""},
    {"one line in two blocks", {"AB\tt150 c"}, true, "",
     "1B 24 44 21 28 21 23 36 0F 1B 24 44 21 28 21 23 36 0F", ""},
    {"a blank inside the head", {"A B\tt150 o5 c"}, true, "",
     "1B 24 44 21 28 36 0F 1B 24 44 21 28 36 0F", ""},
    {"[ after Z", {"[\tt150 o5 c", "Z\tt150 o5 d"}, true, "",
     "1B 24 44 21 28 3E 0F 1B 24 44 21 28 36 0F", ""},
    {"another control byte as separator", {"A\x01t150 o5 c"}, true, "",
     "1B 24 44 21 28 36 0F", ""},
    {"trail byte 0x41 of a selects A", {"\x83\x41\tt150 o5 c"}, true, "",
     "1B 24 44 21 28 36 0F", ""},
    {"trail byte 0x60 of a full-width A selects nothing", {"\x82\x60\tt150 c"},
     true, "", "", ""},
    {"every track starts afresh", {"A\tt150 o6 l8 c", "B\tc", "C\to5 c"}, true,
     "",
     "1B 24 44 21 28 21 22 35 0F 1B 24 44 21 28 21 23 36 0F "
     "1B 24 44 21 28 36 0F",
     ""},
    {"tempo error of A beats a syntax error of B", {"A\tc", "B\tt150 x"},
     false, "", "", kTempoNotAllowedText},
    {"line error of A hides its tempo error", {"A\tc", "A\tx"}, false, "", "",
     LineError(1, kUnknownCommandText)},
    // Tracks go in their order, wherever their lines stand in the file.
    {"an error of A later in the file beats B's", {"B\tx", "A\tt150 c", "A\tx"},
     false, "", "", LineError(2, kUnknownCommandText)},
    {"B inherits the tempo of A's later line", {"B\to5 c", "A\tt150 o5 c"}, true, "",
     "1B 24 44 21 28 36 0F 1B 24 44 21 28 36 0F", ""},
    {"C plays the tempo of B, which writes no block, from a later line", {"C\to5 c", "B\tt94", "A\tt150 o5 d"},
     false, "", "1B 24 44 21 28 3E 0F", kTempoDiffersText},
    {"the tracks after a failed one read on no further",
     {"A\tt150 o5 c", "B\tx", "C\tq", "A\td"}, false, "", "1B 24 44 21 28 36 3E 0F",
     LineError(1, kUnknownCommandText)},
    {"no byte of the failing track",
     {"#TITLE \"T\"", "A\tt150 o5 c", "B\to5 d", "B\tx"}, false, "T",
     "54 1B 24 44 21 28 36 0F", LineError(3, kUnknownCommandText)},
    {"encoder code", {"A\tt150 c6"}, false, "", "",
     LineError(0, kTripletNotSupportedText)},
    // Codes that only the installed profile gives.
    {"profile: rest triplet", {"A\tt150 r6"}, false, "", "",
     LineError(0, kLengthNotSupportedText)},
    {"profile: octave 3", {"A\tt150 o3 c"}, false, "", "",
     LineError(0, kPitchNotSupportedText)},
    {"invalid length", {"A\tt150 c256"}, false, "", "",
     LineError(0, kInvalidLengthText)},
    {"pitch out of range", {"A\tt150 o9"}, false, "", "",
     LineError(0, kPitchOutOfRangeText)},
};

TEST(Compile, EdgeCases) {
  for (const CompileCase& c : kCompileCases) {
    SCOPED_TRACE(c.label);
    TMMLConv conv;
    const TSourceList source(c.lines);
    conv.FSource = &source;
    std::string output;
    std::string title;
    EXPECT_EQ(c.ok, conv.Compile(output, title));
    EXPECT_EQ(c.title, title);
    EXPECT_EQ(Hex(c.output), output);
    std::vector<std::string> errors;
    if (!c.ok) errors.push_back(c.error);
    EXPECT_EQ(errors, conv.GetErrors());
  }
}

TEST(Compile, WritesTheSampleFileByteForByte) {
  const TSourceList lines = {
      "#TITLE \"Sample\"",
      "A\tt150 l4 o4 c d8 e8 o5 c2. r4 o6 c o4 g1",
      "B\to5 r2 e2",
  };
  TMMLConv conv;
  conv.FSource = &lines;
  std::string output;
  std::string title;
  ASSERT_TRUE(conv.Compile(output, title));
  EXPECT_EQ("Sample", title);
  EXPECT_EQ(Hex("53 61 6D 70 6C 65 "
                "1B 24 44 21 28 21 23 36 3D 45 21 24 37 22 36 25 21 22 36 "
                "21 23 21 23 53 22 53 0F "
                "1B 24 44 21 28 26 47 0F"),
            output);
  EXPECT_EQ(41u, output.size());
}

TEST(Compile, LeavesTheTranspositionAsTheCallerSetIt) {
  const TSourceList lines = {"A\tt150 c"};
  TMMLConv conv;
  conv.FSource = &lines;
  conv.FTranspose = 12;  // c of octave 4 sounds as c of octave 5
  std::string output;
  std::string title;
  EXPECT_TRUE(conv.Compile(output, title));
  EXPECT_EQ(Hex("1B 24 44 21 28 36 0F"), output);
}

// The error list is never cleared and the output only appended to.
TEST(Compile, SecondRunOnTheSameConverterAppends) {
  const TSourceList empty;
  TMMLConv failing;
  failing.FSource = &empty;
  std::string output = "xy";
  std::string title = "old";
  EXPECT_FALSE(failing.Compile(output, title));
  EXPECT_FALSE(failing.Compile(output, title));
  EXPECT_EQ((std::vector<std::string>{kNoMmlText, kNoMmlText}),
            failing.GetErrors());
  EXPECT_EQ("xy", output);
  EXPECT_EQ("", title);

  const TSourceList lines = {"#TITLE \"T\"", "A\tt150 o5 c"};
  TMMLConv conv;
  conv.FSource = &lines;
  output = "xy";
  EXPECT_TRUE(conv.Compile(output, title));
  EXPECT_TRUE(conv.Compile(output, title));
  EXPECT_EQ("xy" + Hex("54 1B 24 44 21 28 36 0F 54 1B 24 44 21 28 36 0F"),
            output);
  EXPECT_EQ("T", title);
  EXPECT_TRUE(conv.GetErrors().empty());

  const TSourceList noTempo = {"A\tc"};
  TMMLConv twice;
  twice.FSource = &noTempo;
  output.clear();
  EXPECT_FALSE(twice.Compile(output, title));
  EXPECT_FALSE(twice.Compile(output, title));
  EXPECT_EQ((std::vector<std::string>{kTempoNotAllowedText,
                                      kTempoNotAllowedText}),
            twice.GetErrors());
}

}  // namespace

namespace {

// ------------------------------------------------------------- Diagnostics

struct PlaceCase {
  std::vector<std::string> lines;
  int code;
  int line;
  std::size_t offset;
  std::size_t length;
};

const PlaceCase kPlaceCases[] = {
    {{}, kNoSource, -1, 0, 0},
    {{"A\tt150 c4 x"}, kUnknownCommand, 0, 10, 1},
    {{"A\tt150 c \x89\xB9"}, kUnknownCommand, 0, 9, 2},  // a kanji is one character
    {{"#TITLE \"x\"", "  AB\tt150 c9"}, kLengthNotSupported, 1, 10, 2},  // counted untrimmed
    {{"A\tt150 o4c+-"}, kUnknownCommand, 0, 11, 1},  // the second sign
    {{"A\tt150 c-8.&"}, kPitchNotSupported, 0, 7, 5},  // the whole note
    {{"A\tt150 c", "B\tc r c1."}, kInvalidLength, 1, 6, 3},
    // The encoder's errors point at the note whose event failed.
    {{"A\tt150 c d6 e"}, kTripletNotSupported, 0, 9, 2},
    // A tempo error points at the last "t" read in the passes' order, which
    // may stand in an earlier track and a later line.
    {{"A\tt120 c"}, kTempoNotAllowed, 0, 2, 4},
    {{"A\tt150 c t120"}, kTempoNotAllowed, 0, 9, 4},
    {{"B\tc", "A\tt99"}, kTempoNotAllowed, 1, 2, 3},
    {{"A\tt150 c", "B\tt94 c"}, kTempoDiffers, 1, 2, 3},
    {{"A\tt150 c", "B\tc t"}, kTempoDiffers, 1, 4, 1},
    // No "t" at all: the first line of the failing track, as a place.
    {{"; x", "C\tr", "B\tl8", "B\tc"}, kTempoNotAllowed, 2, 0, 0},
};

TEST(Compile, LocatesTheFailure) {
  for (const PlaceCase& c : kPlaceCases) {
    SCOPED_TRACE(c.lines.empty() ? "" : c.lines.back());
    const TSourceList source(c.lines);
    TMMLConv conv;
    conv.FSource = &source;
    std::string output;
    std::string title;
    ASSERT_FALSE(conv.Compile(output, title));
    std::vector<TDiagnostic> errors;
    for (const TDiagnostic& d : conv.GetDiagnostics()) {
      if (d.severity == TSeverity::kError) errors.push_back(d);
    }
    ASSERT_EQ(1u, errors.size());
    const TDiagnostic& d = errors[0];
    EXPECT_EQ(c.code, d.code);
    EXPECT_EQ(TSeverity::kError, d.severity);
    EXPECT_EQ(c.line, d.line);
    EXPECT_EQ(c.offset, d.offset);
    EXPECT_EQ(c.length, d.length);
  }
}

// Each code's text, read as the user reads it.
TEST(CodeText, GivesEachCodeItsMessage) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {kUnknownCommand, "不明なコマンドです。"},
      {kInvalidLength, "音長の指定が不正です。"},
      {kPitchOutOfRange, "音程が範囲外です。"},
      {kLengthNotSupported, "この音長は携帯電話でサポートされていません。"},
      {kPitchNotSupported, "音程が携帯電話でサポートされている範囲を越えました。"},
      {kTripletNotSupported, "現在３連符はサポートしていません。"},
      {kRestNotReproducible, "この休符は再現できません。"},
      {kNoteNotReproducible, "この音符は再現できません。"},
      {kNoSource, "MMLがありません"},
      {kTempoNotAllowed, "テンポは94,107,125,150のいずれかでなければなりません。"},
      {kTempoDiffers, "テンポは各トラックで同一でなければなりません。"},
      {kSuccess, ""},
      {4, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(c.text, Cp932ToUtf8(CodeText(c.code)));
  }
}

}  // namespace

namespace {

// Every note and rest of the blocks written, with where its command stands;
// a track that writes no block leaves none.
TEST(Compile, ListsEachEventWithItsPlace) {
  const TSourceList source = {"#TITLE \"x\"", "B\tr8 c4&", "  A\tt150 o5 d-8.", "C\tl8", "B\tc"};
  TMMLConv conv;
  conv.FSource = &source;
  std::vector<TPlacedEvent> events;
  conv.FEvents = &events;
  std::string output;
  std::string title;
  ASSERT_TRUE(conv.Compile(output, title));
  const struct {
    int track, byte0, ticks, line;
    std::size_t offset, length;
  } want[] = {
      {0, 0x31, 36, 2, 12, 4},   // A: d- of octave 5, a dotted eighth
      {1, 0xFF, 24, 1, 2, 2},    // B: the rest
      {1, 0xA4, 48, 1, 5, 3},    // c4&, tied
      {1, 0x24, 48, 4, 2, 1},    // c, on B's next line
  };
  ASSERT_EQ(std::size(want), events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(want[i].track, events[i].track);
    EXPECT_EQ(want[i].byte0, events[i].byte0);
    EXPECT_EQ(want[i].ticks, events[i].ticks);
    EXPECT_EQ(want[i].line, events[i].line);
    EXPECT_EQ(want[i].offset, events[i].offset);
    EXPECT_EQ(want[i].length, events[i].length);
  }

  // A failing track's events are not kept.
  const TSourceList failing = {"A\tt150 c", "B\td e9"};
  TMMLConv again;
  again.FSource = &failing;
  events.clear();
  again.FEvents = &events;
  output.clear();
  EXPECT_FALSE(again.Compile(output, title));
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(0, events[0].track);

  // Nor those of the tracks after one that fails the tempo rule, though
  // their lines came first.
  const TSourceList tempoFails = {"B	t150 c", "A	c"};
  TMMLConv third;
  third.FSource = &tempoFails;
  events.clear();
  third.FEvents = &events;
  output.clear();
  EXPECT_FALSE(third.Compile(output, title));
  EXPECT_TRUE(events.empty());
}

}  // namespace

namespace {

// A line is read through a window of it at a time: music on one long line
// compiles as the same music on many short ones, whichever command stands
// where the window moves on, and a failure far along it is where it is.
struct LongLine {
  std::string output;
  std::string title;
  bool ok = false;
  TDiagnostic failure;
  std::vector<TPlacedEvent> events;
};

LongLine CompileLines(const std::vector<std::string>& lines, bool withEvents) {
  const TSourceList source(lines);
  TMMLConv conv;
  conv.FSource = &source;
  LongLine r;
  if (withEvents) conv.FEvents = &r.events;
  r.ok = conv.Compile(r.output, r.title);
  for (const TDiagnostic& d : conv.GetDiagnostics()) {
    if (d.severity == TSeverity::kError) r.failure = d;
  }
  return r;
}

// A file's track lines are read where they stand in it: the blanks and the
// break after one, and the line after that, are no part of it.
TEST(Compile, ReadsEachLineOfAFileAsALineOfItsOwn) {
  const std::vector<std::string> lines = {"A\tt150 o5 c4 d8", "q c", "A\te16 ", "B\to4 g2"};
  for (const char* const brk : {"\n", "\r\n", "\r", " \t\n\n"}) {
    SCOPED_TRACE(testing::PrintToString(brk));
    std::string bytes;
    for (const std::string& line : lines) bytes += line + brk;
    bytes.resize(bytes.size() - std::string(brk).size());  // the last line runs to the end of the file
    const TSourceList file = TSourceList::FromBytes(bytes);
    const TSourceList joined(lines);
    std::string want, got, title;
    TMMLConv a, b;
    a.FSource = &joined;
    b.FSource = &file;
    ASSERT_TRUE(a.Compile(want, title));
    ASSERT_TRUE(b.Compile(got, title)) << testing::PrintToString(b.GetErrors());
    EXPECT_EQ(want, got);
  }
}

TEST(Compile, ReadsALongLineAsManyShortOnes) {
  // Commands of every kind and length, a bar of them about 40 bytes.
  const std::string bar = "c8 d+16e-8.&e16 r8 o5 l16 g<a>b @12 l8 o4 ";
  for (const std::size_t shift : {0, 1, 2, 7, 13, 29, 31}) {
    SCOPED_TRACE(shift);
    std::string line = "A\tt150" + std::string(shift + 1, ' ');
    std::vector<std::string> lines = {"#TITLE \"x\"", line};
    while (line.size() < 300000) {
      line += bar;
      lines.push_back("A\t" + bar);
    }
    for (const bool withEvents : {false, true}) {
      const LongLine one = CompileLines({"#TITLE \"x\"", line}, withEvents);
      const LongLine many = CompileLines(lines, withEvents);
      ASSERT_TRUE(one.ok);
      ASSERT_TRUE(many.ok);
      EXPECT_EQ(many.output, one.output);
      ASSERT_EQ(many.events.size(), one.events.size());
      // Each event's place, counted from the line's start, is its command's.
      for (std::size_t i = 0; i < one.events.size(); ++i) {
        const TPlacedEvent& e = one.events[i];
        ASSERT_EQ(line.substr(e.offset, e.length),
                  lines[static_cast<std::size_t>(many.events[i].line)].substr(many.events[i].offset,
                                                                               many.events[i].length));
      }
    }
  }
}

TEST(Compile, PlacesAFailureFarAlongALongLine) {
  const std::string start = "A\tt150 ";
  std::string notes;
  while (notes.size() < 200000) notes += "c8 d8 e8 ";
  struct Case {
    const char* label;
    std::string failing;  // after the notes
    int code;
    std::size_t length;
  };
  const Case cases[] = {
      {"an unknown command", "x", kUnknownCommand, 1},
      {"a length the phone does not play", "c3", kLengthNotSupported, 2},
      {"an octave of many digits", "o" + std::string(150000, '9'), kPitchOutOfRange, 150001},
      {"a triplet, which only the encoder refuses", "d6", kTripletNotSupported, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const bool withEvents : {false, true}) {
      // A parser's failure after an encoder's one on the same line comes first.
      const LongLine r = CompileLines({"#TITLE \"x\"", start + notes + c.failing + " c"}, withEvents);
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(c.code, r.failure.code);
      EXPECT_EQ(1, r.failure.line);
      EXPECT_EQ(start.size() + notes.size(), r.failure.offset);
      EXPECT_EQ(c.length, r.failure.length);
    }
  }
  // The parser's failure far along comes before the encoder's near the start,
  // as when the whole line is parsed before it is encoded.
  const LongLine r = CompileLines({"#TITLE \"x\"", start + "d6 " + notes + "x"}, false);
  EXPECT_EQ(kUnknownCommand, r.failure.code);
  EXPECT_EQ(start.size() + 3 + notes.size(), r.failure.offset);
}

// A track's lines of a stretch are parsed together and then encoded
// together: which failure comes first, and where the tempo rule points,
// must still be as when they are compiled one by one. A comment after them
// makes every track line stand where it is read.
struct RunCase {
  const char* label;
  std::vector<std::string> lines;
  int code;
  int line;
  std::size_t offset;
  std::size_t length;
};

// A line of count quarter notes, after the tempo.
std::string Quarters(std::size_t count) {
  std::string line = "A\tt150";
  for (std::size_t i = 0; i < count; ++i) line += " c";
  return line;
}

const RunCase kRunCases[] = {
    {"an encoder's failure before a parser's on a later line", {"A\tt150 c", "A\tc24", "A\tx"},
     kTripletNotSupported, 1, 2, 3},
    {"an encoder's failure after many events", {Quarters(1000), "A\tc c24"}, kTripletNotSupported, 1, 4, 3},
    {"an encoder's failure among good lines", {"A\tt150 c", "A\tc24", "A\tc"}, kTripletNotSupported, 1, 2, 3},
    {"a parser's failure before an encoder's on the same line", {"A\tt150 c", "A\tc24 x"}, kUnknownCommand, 1, 6,
     1},
    {"an octave that is none after good lines", {"A\tt150 c", "A\td", "A\te o9"}, kPitchOutOfRange, 2, 4, 2},
    {"the octave an earlier line left", {"A\tt150 o6", "A\tc", "A\t>c"}, kPitchNotSupported, 2, 3, 1},
    {"the default length an earlier line left", {"A\tt150 l3", "A\tc4", "A\tc"}, kLengthNotSupported, 2, 2, 1},
    {"the last tempo of the track's lines", {"A\tt150 c", "A\tt99 c", "A\tc", "B\tc"}, kTempoNotAllowed, 1, 2, 3},
    {"a later track's tempo against the first", {"A\tt150 c", "B\tt125", "A\tc", "B\tc"}, kTempoDiffers, 1, 2,
     4},
    {"the first track's failure before an earlier one of a later track",
     {"B\tt150 x", "A\tt150 c", "A\tc d", "A\tc0 r256"}, kInvalidLength, 3, 5, 4},
};

TEST(Compile, FindsTheFirstFailureOfATracksLinesReadTogether) {
  for (const RunCase& c : kRunCases) {
    SCOPED_TRACE(c.label);
    std::string bytes;
    for (const std::string& line : c.lines) bytes += line + "\r\n";
    bytes += "; the end of the piece\r\n";
    const TSourceList source = TSourceList::FromBytes(bytes);
    TMMLConv conv;
    conv.FSource = &source;
    std::string output;
    std::string title;
    ASSERT_FALSE(conv.Compile(output, title));
    TDiagnostic d;
    for (const TDiagnostic& each : conv.GetDiagnostics()) {
      if (each.severity == TSeverity::kError && d.line < 0) d = each;
    }
    EXPECT_EQ(c.code, d.code);
    EXPECT_EQ(c.line, d.line);
    EXPECT_EQ(c.offset, d.offset);
    EXPECT_EQ(c.length, d.length);
  }
}

}  // namespace
