#include "uMessages.h"

#include <gtest/gtest.h>

#include <string>

#include "uFrontEnd.h"
#include "uSourceText.h"

namespace {

// Whether bytes are UTF-8, each character in its shortest form and none a
// surrogate.
bool IsUtf8(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t size = lead < 0x80 ? 1 : lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (size == 0 || i + size > bytes.size()) return false;
    char32_t c = size == 1 ? lead : lead & (0x7F >> size);
    for (std::size_t k = 1; k < size; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[size] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += size;
  }
  return true;
}

TEST(Messages, EveryIdHasAUtf8TextThatCp932Holds) {
  for (int i = 0; i < static_cast<int>(TMessage::kCount); ++i) {
    SCOPED_TRACE(i);
    const std::string text = MessageText(static_cast<TMessage>(i));
    EXPECT_FALSE(text.empty());
    EXPECT_TRUE(IsUtf8(text)) << text;
    // Any text may go into a CP932 line; none may lose a character there.
    EXPECT_EQ(text, Cp932ToUtf8(MessageCp932(static_cast<TMessage>(i))));
  }
}

struct LogCase {
  TMessage id;
  const char* cp932;
};

// The compile command's log lines as they always were written.
const LogCase kLogCases[] = {
    {TMessage::kLogTitle, "\x83\x5E\x83\x43\x83\x67\x83\x8B : "},  // タイトル : 
    {TMessage::kLogSize,  // QKTファイルのサイズ：%1Bytes
     "QKT\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x83\x54\x83\x43\x83\x59\x81\x46%1Bytes"},
    {TMessage::kLogWritten,  // QKTファイルの書き込みが終わりました。
     "QKT\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x82\xAA\x8F\x49\x82\xED\x82"
     "\xE8\x82\xDC\x82\xB5\x82\xBD\x81\x42"},
    {TMessage::kLogFailed,  // エラーが発生しました。QKTファイルは作成されませんでした。
     "\x83\x47\x83\x89\x81\x5B\x82\xAA\x94\xAD\x90\xB6\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81\x42QKT\x83\x74\x83"
     "\x40\x83\x43\x83\x8B\x82\xCD\x8D\xEC\x90\xAC\x82\xB3\x82\xEA\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82"
     "\xBD\x81\x42"},
    {TMessage::kLogNoTitle,  // 警告：タイトルがありません。
     "\x8C\x78\x8D\x90\x81\x46\x83\x5E\x83\x43\x83\x67\x83\x8B\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1"
     "\x81\x42"},
    {TMessage::kWarningLead, "\x8C\x78\x8D\x90\x81\x46"},  // 警告：
};

TEST(Messages, LogLinesKeepTheirCp932Bytes) {
  for (const LogCase& c : kLogCases) {
    SCOPED_TRACE(MessageText(c.id));
    EXPECT_EQ(std::string(c.cp932), MessageCp932(c.id));
  }
}

struct FillCase {
  const char* pattern;
  const char* filled;
};

TEST(Fill, PutsEachValueAtItsNumber) {
  const FillCase cases[] = {
      {"%2 of %1", "b of a"},       // the sentence's order, not the values'
      {"%1%1", "aa"},
      {"100%", "100%"},             // a "%" at the end stays
      {"%x and %0", "%x and %0"},   // as does one before anything but 1..9
      {"[%3]", "[]"},               // a number with no value is left out
      {"%1Bytes", "aBytes"},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(c.filled, Fill(c.pattern, {"a", "b"}));
  }
  // A value is put in as it is, even one that looks like a number's place.
  EXPECT_EQ("%2 b", Fill("%1 %2", {"%2", "b"}));
}

TEST(Utf8ToCp932, MarksWhatCp932Lacks) {
  EXPECT_EQ("\x83\x5E\x83\x43\x83\x67\x83\x8B", Utf8ToCp932("タイトル"));
  EXPECT_EQ("a?b", Utf8ToCp932("a\xF0\x9F\x8E\xB5" "b"));  // 🎵 has no CP932 form
  EXPECT_EQ("a?b", Utf8ToCp932("a\xFF" "b"));              // no UTF-8 at all
}

}  // namespace
