#include "uHenkanJ.h"

#include <string_view>

#include "uMMLCnv.h"
#include "uQktFormat.h"

namespace {

// Writes a title byte by byte through WriteText, switching modes only when
// the kind of character changes.
class TTitleWriter {
 public:
  explicit TTitleWriter(std::string& output) : output_(output) {}

  void WriteText(std::string_view bytes) { output_.append(bytes); }
  void EnterKana() {
    WriteText(std::string_view(&qkt::kShiftOut, 1));
    kana_ = true;
  }
  void LeaveKana() {
    WriteText(std::string_view(&qkt::kShiftIn, 1));
    kana_ = false;
  }
  void EnterKanji() {
    if (kana_) LeaveKana();
    WriteText(qkt::kEnterKanji);
    kanji_ = true;
  }
  void LeaveKanji() {
    WriteText(qkt::kLeaveKanji);
    kanji_ = false;
  }

  void Write(const std::string& title) {
    std::size_t i = 0;
    while (i < title.size()) {
      const auto c = static_cast<unsigned char>(title[i]);
      if (c >= 0x20 && c <= 0x7E) {
        if (kanji_) LeaveKanji();
        if (kana_) LeaveKana();
        WriteText(title.substr(i, 1));
        i += 1;
      } else if (c >= 0xA0 && c <= 0xDF) {
        if (kanji_) LeaveKanji();
        if (!kana_) EnterKana();
        const char code = static_cast<char>(c & 0x7F);
        WriteText(std::string_view(&code, 1));
        i += 1;
      } else if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
        if (!kanji_) EnterKanji();
        // A lead byte at the very end pairs with 0x00, and still writes two.
        WriteText(CodeToStr(SJisToJis(StrToCode(title.substr(i, 2)))));
        i += 2;
      } else {
        i += 1;  // starts no character: dropped, mode kept
      }
    }
    if (kanji_) LeaveKanji();
    if (kana_) LeaveKana();
  }

 private:
  std::string& output_;
  bool kanji_ = false;
  bool kana_ = false;
};

}  // namespace

uint16_t SJisToJis(uint16_t code) {
  const int s1 = code >> 8;
  const int s2 = code & 0xFF;
  // Two Shift_JIS lead bytes cover two JIS rows; the trail byte picks one.
  const int baseRow = s1 <= 0x9F ? 2 * s1 - 0xE1 : 2 * s1 - 0x161;
  int row = baseRow;
  int cell;
  if (s2 <= 0x1E) {
    row = baseRow + 1;
    cell = s2 + 2;
  } else if (s2 <= 0x3F) {
    row = baseRow + 1;
    cell = s2 - 0x1F;
  } else if (s2 <= 0x7E) {
    cell = s2 - 0x1F;
  } else if (s2 == 0x7F) {
    cell = 0x60;  // no trail byte; lands where 0x80 does
  } else if (s2 <= 0x9E) {
    cell = s2 - 0x20;
  } else {
    row = baseRow + 1;
    cell = s2 - 0x7E;
  }
  // Keep 7 bits, as the file allows no other; the cast makes a negative row
  // of a byte that is no lead byte wrap as it would in a byte register.
  const unsigned jisRow = static_cast<unsigned>(row) & 0x7F;
  const unsigned jisCell = static_cast<unsigned>(cell) & 0x7F;
  return static_cast<uint16_t>(jisRow << 8 | jisCell);
}

std::string CodeToStr(uint16_t code) {
  return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

uint16_t StrToCode(const std::string& s) {
  const auto first = static_cast<unsigned char>(s[0]);
  const auto second = s.size() > 1 ? static_cast<unsigned char>(s[1]) : 0;
  return static_cast<uint16_t>(first << 8 | second);
}

void TMMLConv::EncodeTitle(const std::string& title, std::string& output) const {
  TTitleWriter(output).Write(title);
}
