// Where the reference says a failure lies (nothing else checks these rules
// yet: the converter tells only the line, in its message), and the melody
// files it writes for the whole pieces in tests/data.
#include "uReferenceCompile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "uConverterMessages.h"
#include "uTestFiles.h"

namespace {

// "A\tc\nB\td" -> its two lines.
std::vector<std::string> Lines(const std::string& source) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = source.find('\n', at);
    lines.push_back(source.substr(at, end == std::string::npos ? end : end - at));
    if (end == std::string::npos) return lines;
    at = end + 1;
  }
}

std::string LineError(int index, const std::string& text) {
  return "Error:(" + std::to_string(index) + ")" + text;
}

struct TLocationCase {
  std::string source;  // lines parted by '\n'
  std::string message;
  int line;
  int offset;  // in the line as stored
  int length;
  int transpose = 0;
};

void ExpectLocations(const std::vector<TLocationCase>& cases) {
  for (const TLocationCase& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.source << "\", transpose " << c.transpose);
    const TReferenceResult r = ReferenceCompile(Lines(c.source), c.transpose);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(std::vector<std::string>{c.message}, r.errors);
    EXPECT_EQ(c.line, r.line);
    EXPECT_EQ(c.offset, r.offset);
    EXPECT_EQ(c.length, r.length);
  }
}

// Offsets count the head too: in "A\tt150 ..." the first command after the
// tempo stands at 7.
TEST(ReferenceCompile, LocatesALineErrorAtTheCommandThatFailed) {
  const std::string unknown = LineError(0, kUnknownCommandText);
  const std::string length = LineError(0, kInvalidLengthText);
  const std::string pitch = LineError(0, kPitchOutOfRangeText);
  const std::string unsupported = LineError(0, kLengthNotSupportedText);
  const std::string beyond = LineError(0, kPitchNotSupportedText);
  const std::string triplet = LineError(0, kTripletNotSupportedText);
  ExpectLocations({
      {"A\tt150 cx", unknown, 0, 8, 1},
      {"A\tt150 c+-", unknown, 0, 9, 1},  // c+ is a whole note
      {"A\tt150 c4..", unknown, 0, 10, 1},
      {"A\tt150 d#4", unknown, 0, 8, 1},
      {"A\tt150 r4&", unknown, 0, 9, 1},
      {"A\tt150 c4 &c", unknown, 0, 10, 1},
      {"A\tt150 C", unknown, 0, 7, 1},
      {"A\tt150 \x7F", unknown, 0, 7, 1},
      {"A\tt150 \x82\xA0", unknown, 0, 7, 2},     // a double-byte character
      {"A\tt150 \x82\x20\x82", unknown, 0, 7, 2}, // whatever its second byte
      {"A\tt150 \x82", unknown, 0, 7, 1},         // a lead byte that ends the line
      {"A\tt150 \x82 ", unknown, 0, 7, 1},        // ... once the blank is trimmed
      {"A\tt150 \xB1\xB2", unknown, 0, 7, 1},     // half-width katakana: one byte
      {"A\tt150 o9", pitch, 0, 7, 2},
      {"A\tt150 o12", pitch, 0, 7, 3},
      {"A\tt150 o", pitch, 0, 7, 1},
      {"A\tt150 o0004x", unknown, 0, 12, 1},  // o0004 is o4
      {"A\tt150 l193", length, 0, 7, 4},
      {"A\tt150 l1.", length, 0, 7, 3},
      {"A\tt150 l3 c", unsupported, 0, 10, 1},  // "l" takes 64 ticks, the note not
      // A note spans its letter, sign, digits, dot and "&", as written.
      {"A\tt150 c1.", length, 0, 7, 3},
      {"A\tt150 c+256", length, 0, 7, 5},
      {"A\tt150 c16.", unsupported, 0, 7, 4},
      {"A\tt150 c3&", unsupported, 0, 7, 3},  // though the "&" is not read yet
      {"A\tt150 o6b+4", beyond, 0, 9, 3},     // nor the length, after the pitch
      {"A\tt150 <c", beyond, 0, 8, 1},
      {"A\tt150 o1c-", pitch, 0, 9, 2},
      {"A\tt150 c", pitch, 0, 7, 1, -128},
      {"A\tt150 c", beyond, 0, 7, 1, 36},
      {"A\tt150 r6", unsupported, 0, 7, 2},
      {"A\tt150 r16.", unsupported, 0, 7, 4},
      {"A\tt150 r1.", length, 0, 7, 3},
      // The encoder's faults lie at the whole note that failed.
      {"A\tt150 c4.&c6", triplet, 0, 11, 2},
      {"A\tt150 d-64.&", triplet, 0, 7, 6},
      {"A\tt150 r c c12", triplet, 0, 11, 3},
  });
}

TEST(ReferenceCompile, LocatesInTheLineAsStored) {
  ExpectLocations({
      {"  AB\t t150 c x", LineError(0, kUnknownCommandText), 0, 13, 1},
      {"A\x01t150 cx", LineError(0, kUnknownCommandText), 0, 8, 1},  // any separator
      {"#TITLE \"x\"\nA\tt150 c\nA\td x", LineError(2, kUnknownCommandText), 2, 4, 1},
      {"B\tt150 c x\nA\tt150 d", LineError(0, kUnknownCommandText), 0, 9, 1},
      {"B\tx\nA\ty", LineError(1, kUnknownCommandText), 1, 2, 1},  // track A goes first
  });
}

// At the last "t" read before the failing block, in the order of the track
// passes; with none read, at the start of the failing track's first line.
TEST(ReferenceCompile, LocatesATempoErrorAtTheLastTempoRead) {
  const std::string& notAllowed = kTempoNotAllowedText;
  const std::string& differs = kTempoDiffersText;
  ExpectLocations({
      {"A\tc", notAllowed, 0, 0, 0},
      {"; x\nB\tc\nA\tr", notAllowed, 2, 0, 0},
      {"A\to5\nB\tc\nB\td", notAllowed, 1, 0, 0},  // track A writes no block
      {"C\tt150 c\nA\tc", notAllowed, 1, 0, 0},    // C's tempo is read after A
      {"A\tt120 c", notAllowed, 0, 2, 4},
      {"   A\tt120 c", notAllowed, 0, 5, 4},
      {"A\tt150 c t9", notAllowed, 0, 9, 2},
      {"A\tt c", notAllowed, 0, 2, 1},
      {"A\tt93 c\nA\td", notAllowed, 0, 2, 3},  // an earlier line of the track
      {"A\tt200\nB\tc", notAllowed, 0, 2, 4},   // an earlier track, without a block
      {"A\tt150 c\nB\tt94 d", differs, 1, 2, 3},
      {"B\tt94 d\nA\tt150 c", differs, 0, 2, 3},  // read in pass B, after A's
      {"A\tt150 c\nB\td t9999", differs, 1, 4, 5},
      {"A\tt150 c\nB\tt150 d t125 ; t94", differs, 1, 9, 4},
      {"AB\tt150 c\nB\tt94", differs, 1, 2, 3},
  });
}

// cli_files holds kestrune-cli to the same expected melody files.
TEST(ReferenceCompile, GivesTheExpectedMelodyFileOfEveryPieceInTestData) {
  int pieces = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KESTRUNE_TEST_DATA)) {
    if (entry.path().extension() != ".mml") continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::filesystem::path expected = entry.path();
    expected.replace_extension(".qkt");
    const TReferenceResult r = ReferenceCompile(LinesByteByByte(ReadBytes(entry.path().string())));
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.title.empty());
    EXPECT_TRUE(r.output == ReadBytes(expected.string()));
    ++pieces;
  }
  EXPECT_GT(pieces, 0);
}

TEST(ReferenceCompile, HasNoLocationOnSuccessNorForAnEmptySource) {
  TReferenceResult r = ReferenceCompile({});
  EXPECT_EQ(std::vector<std::string>{kNoMmlText}, r.errors);
  EXPECT_EQ(-1, r.line);
  EXPECT_EQ(-1, r.offset);
  EXPECT_EQ(0, r.length);
  r = ReferenceCompile({"A\tt107", "B\tcde"});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(-1, r.line);
  EXPECT_EQ(-1, r.offset);
  EXPECT_EQ(0, r.length);
}

}  // namespace
