// Compile and the reference, written apart from it and reading the rules
// pass by pass, must give the same bytes, title and message, and put the
// failure in the same place.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "uMMLAllErrors.h"
#include "uMMLCnv.h"
#include "uPieceGen.h"
#include "uReferenceCompile.h"
#include "uSourceList.h"

namespace {

std::vector<std::string> LinesOf(const TSourceList& list) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < list.size(); ++i) lines.emplace_back(list[i]);
  return lines;
}

// All errors on or off, Compile's result, bytes, message and failure are
// the reference's.
void ExpectAgreement(const std::string& piece, int transpose = 0) {
  for (const bool allErrors : {false, true}) {
    SCOPED_TRACE(allErrors ? "all errors" : "first error");
    const TSourceList source = TSourceList::FromBytes(piece);
    TMMLConv conv;
    conv.FSource = &source;
    conv.FTranspose = static_cast<int8_t>(transpose);
    conv.FAllErrors = allErrors;
    std::string output;
    std::string title;
    const bool ok = conv.Compile(output, title);

    const TReferenceResult want = ReferenceCompile(LinesOf(source), transpose);
    EXPECT_EQ(want.ok, ok);
    EXPECT_EQ(want.title, title);
    // Where they part, rather than megabytes of both.
    const auto parted = std::mismatch(want.output.begin(), want.output.end(), output.begin(), output.end());
    EXPECT_TRUE(want.output == output) << "outputs of " << want.output.size() << " and " << output.size()
                                       << " bytes part at byte " << (parted.first - want.output.begin());
    EXPECT_EQ(want.errors, conv.GetErrors());
    // Where the failure lies: the first error.
    TDiagnostic failure;
    for (const TDiagnostic& d : conv.GetDiagnostics()) {
      if (d.severity == TSeverity::kError && failure.line < 0) failure = d;
    }
    EXPECT_EQ(want.line, failure.line);
    if (want.line >= 0) {
      EXPECT_EQ(want.offset, static_cast<int>(failure.offset));
      EXPECT_EQ(want.length, static_cast<int>(failure.length));
    }
    // The check that goes on finds Compile's error first, in the order of
    // the tracks, and the others after it in file order.
    if (allErrors && !ok && !source.empty()) {
      const TAllErrors check = CheckAllErrors(conv, source);
      EXPECT_EQ(failure.code, check.first.code);
      EXPECT_EQ(failure.line, check.first.line);
      EXPECT_EQ(failure.offset, check.first.offset);
      EXPECT_EQ(failure.length, check.first.length);
      int line = -1;
      std::size_t offset = 0;
      for (const TDiagnostic& d : check.others) {
        if (d.severity != TSeverity::kError) continue;
        EXPECT_TRUE(d.line > line || (d.line == line && d.offset >= offset)) << d.line << ":" << d.offset;
        line = d.line;
        offset = d.offset;
      }
    }
  }
}

TEST(CompileAgreement, GeneratedPieces) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    const std::string piece = GeneratePiece(2000 + seed * 300, seed);
    ExpectAgreement(piece);
    ExpectAgreement(piece, 12);  // up an octave: o6 notes fall off the phone
  }
}

// Each generated piece with one byte changed, so that every kind of error
// and the order they are found in get their turn.
TEST(CompileAgreement, GeneratedPiecesWithOneByteChanged) {
  const char kReplacements[] = "cr<>o9t9lx&.+-;#A[\t \x82\r";
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    std::string piece = GeneratePiece(1500, seed);
    const std::size_t at = 20 + (seed * 7919) % (piece.size() - 20);
    piece[at] = kReplacements[seed % (sizeof kReplacements - 1)];
    ExpectAgreement(piece);
  }
}

// A small, fixed generator: the same files on every machine.
class TRandom {
 public:
  explicit TRandom(uint32_t seed) : state_(seed * 2654435761u + 7) {}
  uint32_t Next(uint32_t below) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_ % below;
  }
  template <std::size_t N>
  const char* Pick(const char* const (&from)[N]) {
    return from[Next(N)];
  }

 private:
  uint32_t state_;
};

// What the phone plays, and now and then a fault of every kind.
const char* const kNotes[] = {"c", "d", "e", "f", "g", "a", "b", "c+", "e-", "f+", "b-", "r"};
const char* const kLengths[] = {"", "", "1", "2", "4", "8", "16", "4.", "2.", "8.", "0", "004"};
const char* const kCommands[] = {"o4", "o5", "o6", "o5>c<", "o5<c>", "o4c&>c", "l8", "l4.", "l16", "l",
                                 "t150", "t150", "t125", "t94", "t107", "@3", "v", "Q8",
                                 "m1", "n40", "s2", " ", "\t", "&"};
const char* const kTempos[] = {"t150 ", "t150 ", "t150 ", "t125 ", "t94 ", "t107 "};
const char* const kFaults[] = {
    "3", "6", "12", "24", "32", "64", "193", "256", "16.", "1.", "..", "++",
    "o3", "o7", "o9", "o0", "o", "<", ">", "<<", ">>", "b+", "c-", "l3", "l193", "l6", "t120", "t",
    "t256", "q8", "#", "x", "C", "\x82\xA0", "\x82", "\xB1", "\x7F", ";",
};
const char* const kHeads[] = {
    "A\t", "A\t", "A\t", "B\t", "B\t", "C\t", "AB\t", "BA\t", "Z\t", "[\t",
    "A[\t", "a\t", "A ", " B\t", "\tA\t", "A\x01", "\x82" "A\t", "#A\t", ";A\t",
};
const char* const kTitleBytes[] = {
    "Song", " ", "\xB1", "\xDF", "\xA0", "\x89\xB9", "\x83\x65", "\t",
    "\x80", "\xFD", "\x82", "\x81\x7F", "\xF0\x40", "\x82\x3A", "\"",
};

std::string RandomLine(TRandom& random) {
  switch (random.Next(16)) {
    case 0: {
      std::string line = random.Next(2) ? "#TITLE \"" : "#title\"";
      for (uint32_t n = random.Next(6); n > 0; --n) line += random.Pick(kTitleBytes);
      if (random.Next(4) != 0) line += '"';
      return line;
    }
    case 1:
      return random.Next(2) ? "; comment" : "";
  }
  std::string line = random.Pick(kHeads);
  if (random.Next(3) == 0) line += random.Pick(kTempos);
  for (uint32_t n = random.Next(12); n > 0; --n) {
    const uint32_t kind = random.Next(100);
    if (kind < 3) {
      line += random.Pick(kFaults);
    } else if (kind < 30) {
      line += random.Pick(kCommands);
    } else {
      line += random.Pick(kNotes);
      line += random.Pick(kLengths);
      if (random.Next(8) == 0) line += '&';
    }
    if (random.Next(2)) line += ' ';
  }
  if (random.Next(8) == 0) line += " \t ";
  return line;
}

// Small files of random lines, many of them failing: every message, the
// order the failures are found in, and the tempo rule across tracks.
TEST(CompileAgreement, RandomSmallFiles) {
  for (uint32_t seed = 1; seed <= 20000; ++seed) {
    TRandom random(seed);
    std::string piece;
    for (uint32_t n = random.Next(40) == 0 ? 0 : 1 + random.Next(8); n > 0; --n) {
      piece += RandomLine(random) + "\r\n";
    }
    const int kTransposes[] = {0, 0, 0, 0, 0, 0, 0, 0, 12, -12, 1, -1, 127, -128};
    const int transpose = kTransposes[random.Next(14)];
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", transpose " << transpose);
    ExpectAgreement(piece, transpose);
    if (HasFailure()) break;  // one file's report is enough
  }
}

// A transposition moves every note, and with it which of them the phone
// refuses.
TEST(CompileAgreement, GeneratedPiecesTransposed) {
  for (const int transpose : {-13, -1, 1, 12}) {
    SCOPED_TRACE(transpose);
    ExpectAgreement(GeneratePiece(20000, 7), transpose);
  }
}

// Lines of thousands of notes: their events and codes are written a run
// at a time, and a run may end anywhere in a note's codes.
TEST(CompileAgreement, LongLines) {
  std::string line = "A\tt150 ";
  const char* const kNotes[] = {"o4c1", "o6 d8.&", "e2.", "o5f16", "g4", "r1", "a+8", "b-2 "};
  for (int i = 0; i < 5000; ++i) line += kNotes[(i * 7) % 8];
  const std::string piece = "#TITLE \"long\"\n" + line + "\n" + line + "\n";
  ASSERT_TRUE(ReferenceCompile(LinesOf(TSourceList::FromBytes(piece))).ok);
  ExpectAgreement(piece);
  // The same with a triplet at the end: the failure is found past the runs.
  ExpectAgreement("#TITLE \"long\"\n" + line + " c12\n");
}

// Files far longer than an editor's, read a stretch at a time: a failure
// in an earlier track still comes first however much later it stands, and
// one in a later track however much earlier.
struct TLongFileCase {
  const char* label;
  std::size_t lines;    // track lines, taking turns at "A", "B" and "C"
  std::size_t padding;  // blanks that lengthen each line
  // Faults put at the ends of track lines, by the lines' indices; every
  // fifth line is a comment, where a fault would be none.
  std::vector<std::pair<std::size_t, const char*>> faults;
  int fails;  // the track line the failure is on, or -1
};

std::string LongFile(const TLongFileCase& c) {
  std::string piece = "#TITLE \"long\"\r\n";
  const char* const kHeads[] = {"A\t", "B\t", "C\t"};
  for (std::size_t k = 0; k < c.lines; ++k) {
    piece += kHeads[k % 3];
    piece += k < 3 ? "t150 c" : k % 5 == 0 ? "; comment" : "o5 d8 r4 e-16";
    piece.append(c.padding, ' ');
    for (const auto& fault : c.faults) {
      if (fault.first == k) piece += fault.second;
    }
    piece += k % 7 == 0 ? "\n" : "\r\n";
    if (k % 1000 == 999) piece += "; a line no track reads\r\na\tc\r\n";  // warned of
  }
  return piece;
}

// The source line of track line k of a LongFile.
int LongFileLine(int k) { return k < 0 ? -1 : 1 + k + 2 * (k / 1000); }

TEST(CompileAgreement, LongFiles) {
  const TLongFileCase cases[] = {
      {"many short lines, no fault", 40000, 0, {}, -1},
      {"B fails early, A late: A's comes first", 40000, 0, {{301, " x"}, {39003, " o9"}}, 39003},
      {"C fails early, B late, A later still", 40000, 0, {{302, " c3"}, {25003, " x"}, {39999, " >>>>c"}}, 39999},
      {"A fails early, B later: A's", 40000, 0, {{303, " x"}, {35002, " c3"}}, 303},
      {"long lines, B fails early, A late", 3000, 700, {{4, " x"}, {2997, " x"}}, 2997},
      {"long lines, C fails the tempo rule late", 3000, 700, {{2003, " t94 c"}}, 2003},
  };
  for (const TLongFileCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string piece = LongFile(c);
    ExpectAgreement(piece);
    const TSourceList source = TSourceList::FromBytes(piece);
    TMMLConv conv;
    conv.FSource = &source;
    std::string output;
    std::string title;
    EXPECT_EQ(c.fails < 0, conv.Compile(output, title));
    int line = -1;
    for (const TDiagnostic& d : conv.GetDiagnostics()) {
      if (d.severity == TSeverity::kError) line = d.line;
    }
    EXPECT_EQ(LongFileLine(c.fails), line);
  }
}

// The events of a long file come a track at a time, each track's in the
// order its lines stand.
TEST(CompileAgreement, LongFilesListEventsTrackByTrack) {
  const std::string piece = LongFile({"", 40000, 0, {}, -1});
  const TSourceList source = TSourceList::FromBytes(piece);
  TMMLConv conv;
  conv.FSource = &source;
  std::vector<TPlacedEvent> events;
  conv.FEvents = &events;
  std::string output;
  std::string title;
  ASSERT_TRUE(conv.Compile(output, title));
  // Three events on each line but the first three and every fifth.
  std::size_t notes = 3;
  for (std::size_t k = 3; k < 40000; ++k) notes += k % 5 == 0 ? 0 : 3;
  ASSERT_EQ(notes, events.size());
  for (std::size_t i = 1; i < events.size(); ++i) {
    const TPlacedEvent& a = events[i - 1];
    const TPlacedEvent& b = events[i];
    ASSERT_TRUE(a.track < b.track || (a.track == b.track && (a.line < b.line || (a.line == b.line && a.offset < b.offset))))
        << "event " << i << ": track " << b.track << ", line " << b.line << " after track " << a.track
        << ", line " << a.line;
  }
}

}  // namespace
