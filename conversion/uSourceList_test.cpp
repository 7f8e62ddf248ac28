#include "uSourceList.h"

#include <gtest/gtest.h>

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

// The same rules as a byte at a time, for breaks anywhere in long lines.
Lines LinesByteByByte(const std::string& bytes) {
  Lines lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') {
      line += bytes[i];
      continue;
    }
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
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

TEST(TSourceList, KeepsLinesGivenOneByOne) {
  const Lines lines = {"a\rb", "", std::string("c\0d", 3)};
  EXPECT_EQ(lines, LinesOf(TSourceList(lines)));
  const TSourceList moved = TSourceList::FromBytes("x\ny");  // short text, moved
  EXPECT_EQ((Lines{"x", "y"}), LinesOf(moved));
}

struct NameCase {
  const char* path;
  const char* qkt;
};

// UTF-8: 曲 is E6 9B B2, 音楽 is E9 9F B3 E6 A5 BD.
const NameCase kNameCases[] = {
    {"/home/u/song.mml", "/home/u/song.qkt"},
    {"song.mml", "song.qkt"},
    {"/home/u/song.MML", "/home/u/song.qkt"},
    {"/home/u/song", "/home/u/song.qkt"},           // no extension: appended
    {"/home/u/a.b.mml", "/home/u/a.b.qkt"},         // only the last dot counts
    {"/home/u.d/song", "/home/u.d/song.qkt"},       // dot in the folder only
    {"/home/u.d/song.mml", "/home/u.d/song.qkt"},
    {"/home/u/song.", "/home/u/song.qkt"},
    {"/home/u/\xE6\x9B\xB2.mml", "/home/u/\xE6\x9B\xB2.qkt"},  // 曲.mml
    {"/\xE9\x9F\xB3\xE6\xA5\xBD.d/\xE6\x9B\xB2",                // 音楽.d/曲
     "/\xE9\x9F\xB3\xE6\xA5\xBD.d/\xE6\x9B\xB2.qkt"},
#ifdef _WIN32
    {"C:\\music\\song.mml", "C:\\music\\song.qkt"},
    {"C:\\music.d\\song", "C:\\music.d\\song.qkt"},  // "\" ends the folder
    {"C:song", "C:song.qkt"},                        // so does ":"
    {"C:\\m.d/song", "C:\\m.d/song.qkt"},
#endif
};

TEST(QktFileName, ReplacesTheLastPartsExtension) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(std::string(c.qkt), QktFileName(c.path));
  }
}

TEST(SizeLine, FillsInTheByteCount) {
  // QKTファイルのサイズ：41Bytes
  EXPECT_EQ(std::string("QKT\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x83\x54"
                        "\x83\x43\x83\x59\x81\x46" "41Bytes"),
            SizeLine(41));
  // QKTファイルのサイズ：0Bytes
  EXPECT_EQ(std::string("QKT\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x83\x54"
                        "\x83\x43\x83\x59\x81\x46" "0Bytes"),
            SizeLine(0));
}

// The front ends show these bytes as they are, so the wording is fixed here.
TEST(LogTexts, AreTheCp932Texts) {
  // タイトル : 
  EXPECT_EQ(std::string("\x83\x5E\x83\x43\x83\x67\x83\x8B : "), kLogTitle);
  // QKTファイルのサイズ：%dBytes
  EXPECT_EQ(std::string("QKT\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x83\x54"
                        "\x83\x43\x83\x59\x81\x46%dBytes"),
            kLogSize);
  // QKTファイルの書き込みが終わりました。
  EXPECT_EQ(std::string("QKT\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x8F\x91"
                        "\x82\xAB\x8D\x9E\x82\xDD\x82\xAA\x8F\x49\x82\xED\x82"
                        "\xE8\x82\xDC\x82\xB5\x82\xBD\x81\x42"),
            kLogWritten);
  // エラーが発生しました。QKTファイルは作成されませんでした。
  EXPECT_EQ(std::string("\x83\x47\x83\x89\x81\x5B\x82\xAA\x94\xAD\x90\xB6\x82"
                        "\xB5\x82\xDC\x82\xB5\x82\xBD\x81\x42QKT\x83\x74\x83"
                        "\x40\x83\x43\x83\x8B\x82\xCD\x8D\xEC\x90\xAC\x82\xB3"
                        "\x82\xEA\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82"
                        "\xBD\x81\x42"),
            kLogFailed);
  // 警告：タイトルがありません。
  EXPECT_EQ(std::string("\x8C\x78\x8D\x90\x81\x46\x83\x5E\x83\x43\x83\x67\x83"
                        "\x8B\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1"
                        "\x81\x42"),
            kLogNoTitle);
}

}  // namespace
