#include "uMMLScanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A command as "kind@offset+length", with its parts where it has them:
// "note@0+4 c +1 n4 . &" ... enough to tell every field apart.
std::string Show(const TCommand& c) {
  static const char* const kKinds[] = {"end",    "blank",   "comment", "note",
                                       "rest",   "octave",  "down",    "up",
                                       "default", "tempo",  "ignored", "unknown"};
  std::string text = std::string(kKinds[static_cast<int>(c.kind)]) + "@" + std::to_string(c.offset) +
                     "+" + std::to_string(c.length);
  if (c.kind == TCommandKind::kNote) text += std::string(" ") + c.letter;
  if (c.sign != 0) text += c.sign > 0 ? " +1" : " -1";
  if (c.digits > 0) text += " n" + std::to_string(c.number) + "/" + std::to_string(c.digits);
  if (c.dot) text += " .";
  if (c.tie) text += " &";
  return text;
}

std::vector<std::string> ShowLine(const std::string& text) {
  std::vector<std::string> shown;
  for (const TCommand& c : ScanLine(text)) shown.push_back(Show(c));
  return shown;
}

struct ScanCase {
  std::string text;
  std::vector<std::string> commands;
};

const ScanCase kScanCases[] = {
    {"", {}},
    {"\t c4", {"blank@0+2", "note@2+2 c n4/1"}},
    {"d+8.&e-", {"note@0+5 d +1 n8/1 . &", "note@5+2 e -1"}},
    // One sign, one dot, and only an "&" that touches the length: the
    // rest are commands of their own, and no commands.
    {"c+-", {"note@0+2 c +1", "unknown@2+1"}},
    {"c4..", {"note@0+3 c n4/1 .", "unknown@3+1"}},
    {"c4 &", {"note@0+2 c n4/1", "blank@2+1", "unknown@3+1"}},
    {"r4&", {"rest@0+2 n4/1", "unknown@2+1"}},
    {"r+", {"rest@0+1", "unknown@1+1"}},
    {"l8.", {"default@0+3 n8/1 ."}},
    {"o", {"octave@0+1"}},
    {"o004<>", {"octave@0+4 n4/3", "down@4+1", "up@5+1"}},
    {"t150", {"tempo@0+4 n150/3"}},
    {"t256", {"tempo@0+4 n-1/3"}},
    {"c0255", {"note@0+5 c n255/4"}},
    {"@3Q8m1n2s3v12", {"ignored@0+2 n3/1", "ignored@2+2 n8/1", "ignored@4+2 n1/1",
                       "ignored@6+2 n2/1", "ignored@8+2 n3/1", "ignored@10+3 n12/2"}},
    {"q8", {"unknown@0+1", "unknown@1+1"}},  // upper case Q only
    {"C", {"unknown@0+1"}},
    {"c ; d e", {"note@0+1 c", "blank@1+1", "comment@2+5"}},
    // A double-byte character is one unknown character, a lead byte at the
    // very end one byte; half-width kana are one byte each.
    {"\x89\xB9" "c", {"unknown@0+2", "note@2+1 c"}},
    {"\xB1" "c", {"unknown@0+1", "note@1+1 c"}},
    {"c\x82", {"note@0+1 c", "unknown@1+1"}},
    // A byte 0 ends the text, even inside a blank.
    {std::string("c \0d", 4), {"note@0+1 c", "blank@1+1"}},
};

TEST(ScanLine, ReadsEachCommandWithItsPartsAndPlace) {
  for (const ScanCase& c : kScanCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.commands, ShowLine(c.text));
  }
}

// Commands follow one another without gap or overlap, so that every byte of
// a line belongs to one command and an editor can colour all of it.
TEST(ScanLine, CoversEveryByteOfTheText) {
  const std::string text = "A\tt125 o4 l8 c+d-4.&e r2 >c< @1 Q8 x \x83\x65 ;end";
  std::size_t at = 0;
  for (const TCommand& c : ScanLine(text)) {
    EXPECT_EQ(at, c.offset);
    EXPECT_GT(c.length, 0u);
    at += c.length;
  }
  EXPECT_EQ(text.size(), at);
}

// A padded text's notes and lengths are read as one word: they must come
// out as the byte-by-byte readers read them, for every command of up to six
// bytes made of the bytes each part looks at and of their neighbours.
TEST(ScanPadded, ReadsNotesAndLengthsAsTheByteReadersDo) {
  const std::string parts = std::string("+-059.&/: \xB9") + '\0';
  std::size_t texts = 1;
  for (int i = 1; i < 6; ++i) texts *= parts.size();
  std::string padded(6 + scan::kTextPadding, '\0');
  std::size_t compared = 0;
  for (const char letter : {'c', 'r', 'l'}) {
    padded[0] = letter;
    for (std::size_t n = 0; n < texts; ++n) {
      for (std::size_t i = 1, k = n; i < 6; ++i, k /= parts.size()) padded[i] = parts[k % parts.size()];
      const scan::TText text{std::string_view(padded.data(), 6)};
      const scan::TPaddedText word{padded.data()};
      const TCommand byBytes = letter == 'c' ? scan::Note(text, 0) : scan::Lengthed(TCommandKind::kRest, text, 0);
      const TCommand byWord = letter == 'c' ? scan::Note(word, 0) : scan::Lengthed(TCommandKind::kRest, word, 0);
      if (Show(byBytes) != Show(byWord)) {
        ADD_FAILURE() << "\"" << padded.substr(0, 6) << "\": " << Show(byBytes) << " by bytes, " << Show(byWord);
        return;
      }
      ++compared;
    }
  }
  EXPECT_EQ(3 * texts, compared);
  // Numbers of three digits and more are read byte by byte.
  const std::string longer = "c+12345678.&" + std::string(scan::kTextPadding, '\0');
  EXPECT_EQ("note@0+12 c +1 n-1/8 . &", Show(scan::Note(scan::TPaddedText{longer.data()}, 0)));
}

TEST(ReadNumber, ReadsADigitRunOfAnyLength) {
  const struct {
    std::string text;
    int number;
    std::size_t end;
  } cases[] = {
      {"x", 0, 0},         // no digit: 0, and the cursor stays
      {"0", 0, 1},
      {"7x", 7, 1},
      {"12c", 12, 2},
      {"255x", 255, 3},
      // The bytes beside the digits, and one whose low bits are a digit's.
      {"/", 0, 0},
      {":", 0, 0},
      {"3/", 3, 1},
      {"3:", 3, 1},
      {"42\xB4", 42, 2},
      {"\xB4", 0, 0},
      {"256", -1, 3},
      {std::string(1000, '9') + "c", -1, 1000},
      {std::string(1000, '0') + "7", 7, 1001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 12));
    std::size_t cursor = 0;
    EXPECT_EQ(c.number, ReadNumber(c.text, &cursor));
    EXPECT_EQ(c.end, cursor);
  }
}

}  // namespace
