#include "uSourceList.h"

#include <gtest/gtest.h>

#include "uTestFiles.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

struct SplitCase {
  const char* label;
  std::string bytes;
  Lines lines;
};

const SplitCase kSplitCases[] = {
    {"CR LF", "a\r\nb", {"a", "b"}},
    {"lone CR", "a\rb", {"a", "b"}},
    {"lone LF", "a\nb", {"a", "b"}},
    {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
    {"CR CR LF: a lone CR, then CR LF", "a\r\r\nb", {"a", "", "b"}},
    {"blank line kept", "a\r\n\r\nb", {"a", "", "b"}},
    {"final CR LF adds no line", "a\r\nb\r\n", {"a", "b"}},
    {"final lone CR adds no line", "a\r", {"a"}},
    {"final lone LF adds no line", "a\n", {"a"}},
    {"two final breaks leave one empty line", "a\n\n", {"a", ""}},
    {"empty file", "", {}},
    {"a file of one CR LF", "\r\n", {""}},
    {"a file of one LF", "\n", {""}},
    {"NUL ends the text", std::string("a\0b\nc", 5), {"a"}},
    {"NUL right after a break", std::string("a\n\0b", 4), {"a"}},
    {"NUL first", std::string("\0a\nb", 4), {}},
    // Shift_JIS bytes, including a trail byte equal to "\", and other control
    // bytes stay as they are.
    {"high bytes unchanged", "A\t\x83\x41\x95\x5C\x80\xA0\xFF\x01",
     {"A\t\x83\x41\x95\x5C\x80\xA0\xFF\x01"}},
};

Lines LinesOf(const TSourceList& list) {
  Lines lines;
  for (std::size_t i = 0; i < list.size(); ++i) lines.emplace_back(list[i]);
  return lines;
}

TEST(TSourceList, CutsAtEveryKindOfBreak) {
  for (const SplitCase& c : kSplitCases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.lines, LinesOf(TSourceList::FromBytes(c.bytes)));
  }
}

TEST(TSourceList, FindsBreaksAtEveryPlaceInALongLine) {
  // Bytes next to CR and LF in value, or equal to them in their low bits.
  const std::string filler = "ab\x0C\x0E\x8D\x8A\x0B\xFFxyz\x8Dq\x09rs\x8At";
  for (const char* brk : {"\r\n", "\r", "\n", "\n\r", "\r\r\n"}) {
    for (std::size_t at = 0; at <= filler.size(); ++at) {
      const std::string bytes = filler.substr(0, at) + brk + filler.substr(at) + brk + filler;
      SCOPED_TRACE(testing::Message() << "break " << static_cast<int>(brk[0]) << " at " << at);
      EXPECT_EQ(LinesByteByByte(bytes), LinesOf(TSourceList::FromBytes(bytes)));
    }
  }
}

// A file's list marks only some lines and walks from there: every line,
// read in any order, is the one a plain cut gives.
TEST(TSourceList, ReadsAnyLineInAnyOrder) {
  const char* const breaks[] = {"\r\n", "\r", "\n", "\n\r"};
  std::string bytes;
  for (int k = 0; k < 200; ++k) bytes += std::string(static_cast<std::size_t>(k % 7), 'a' + k % 26) + breaks[k % 4];
  bytes += "last";
  const Lines want = LinesByteByByte(bytes);
  const TSourceList list = TSourceList::FromBytes(bytes);
  ASSERT_EQ(want.size(), list.size());
  for (std::size_t i = list.size(); i-- > 0;) EXPECT_EQ(want[i], list[i]) << "backwards, line " << i;
  for (std::size_t step : {1u, 31u, 32u, 33u, 97u}) {
    for (std::size_t n = 0, i = 0; n < list.size(); ++n, i = (i + step) % list.size()) {
      EXPECT_EQ(want[i], list[i]) << "step " << step << ", line " << i;
      EXPECT_EQ(want[i], list[i]) << "again, line " << i;
    }
  }
  const TSourceList copy = list;  // a copy reads from where the list was
  EXPECT_EQ(want, LinesOf(copy));
}

// A reader may take a line where it stands when the bytes it may read past
// its end are the list's; only the lines near a file's end lack them.
TEST(TSourceList, TellsWhetherBytesOfItsOwnFollowALine) {
  const struct {
    TSourceList list;
    std::size_t count;
    std::vector<bool> followed;
  } cases[] = {
      {TSourceList::FromBytes("a\nb"), 2, {true, false}},
      {TSourceList::FromBytes("a\r\nb\r"), 2, {true, true}},
      {TSourceList::FromBytes("a\n\n"), 2, {true, true}},
      {TSourceList(Lines{"a", "b"}), 1, {true, true}},
      // Eleven bytes follow the first line, eight the second, one the
      // last, and then the 0 after them.
      {TSourceList::FromBytes("a\r\nb\r\ncdefg\n"), 9, {true, true, false}},
      {TSourceList::FromBytes("a\r\nb\r\ncdefg\n"), 10, {true, false, false}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.followed.size(), c.list.size());
    for (std::size_t i = 0; i < c.list.size(); ++i) {
      SCOPED_TRACE(i);
      const std::string_view line = c.list[i];
      EXPECT_EQ(c.followed[i], c.list.HasBytesAfter(line, c.count));
      if (c.followed[i]) {
        EXPECT_LE(static_cast<unsigned char>(line.data()[line.size()]), 0x20);
      }
    }
  }
  // A view trimmed of blanks at the end of a file is followed by them; a
  // view of other bytes by none of the list's.
  const TSourceList file = TSourceList::FromBytes("a \t");
  EXPECT_TRUE(file.HasBytesAfter(file[0].substr(0, 1), 2));
  EXPECT_FALSE(file.HasBytesAfter(file[0], 2));
  const std::string other = "a \t and more";
  EXPECT_FALSE(file.HasBytesAfter(std::string_view(other).substr(0, 1), 2));
}

TEST(TSourceList, KeepsLinesGivenOneByOne) {
  const Lines lines = {"a\rb", "", std::string("c\0d", 3)};
  EXPECT_EQ(lines, LinesOf(TSourceList(lines)));
  const TSourceList moved = TSourceList::FromBytes("x\ny");  // short text, moved
  EXPECT_EQ((Lines{"x", "y"}), LinesOf(moved));
}

// Where the reader says a line's first byte below 0x20 stands, or its size.
std::size_t FirstControl(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && static_cast<unsigned char>(line[at]) >= 0x20) ++at;
  return at;
}

TEST(TSourceListReader, ReadsEveryLineOnceWithItsFirstControlByte) {
  std::vector<std::string> files;
  for (const SplitCase& c : kSplitCases) files.push_back(c.bytes);
  // A TAB, another control byte or none at every place of lines longer
  // than the bytes the reader looks at at once, and breaks of every kind
  // at every place after them.
  const char* const kBreaks[] = {"\r\n", "\r", "\n", "\n\r"};
  for (std::size_t at = 0; at <= 40; ++at) {
    std::string bytes;
    for (const char* const brk : kBreaks) {
      std::string line(40, 'c');
      if (at < line.size()) line[at] = at % 3 == 0 ? '\x01' : '\t';
      if (at + 5 < line.size()) line[at + 5] = '\t';  // a second one changes nothing
      bytes += line.substr(0, 40 - at % 17) + brk;
    }
    files.push_back(bytes);
    files.push_back(bytes.substr(0, bytes.size() - 1));
  }
  for (const std::string& bytes : files) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    const TSourceList list = TSourceList::FromBytes(bytes);
    const std::vector<std::string> given(LinesOf(list));
    const TSourceList joined(given);
    for (const TSourceList* source : {&list, &joined}) {
      TSourceList::TReader reader(*source);
      for (std::size_t i = 0; i < source->size(); ++i) {
        SCOPED_TRACE(i);
        std::size_t control = 0;
        const std::string_view line = reader.Next(&control);
        EXPECT_EQ((*source)[i], line);
        EXPECT_EQ((*source)[i].data(), line.data());
        EXPECT_EQ(FirstControl(line), control);
      }
    }
  }
}

}  // namespace
