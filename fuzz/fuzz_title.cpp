// Encodes any bytes as a title and reads the section back by its modes, and
// through the melody reader; the first two bytes also go through SJisToJis
// as one double-byte code.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "uHenkanJ.h"
#include "uMMLCnv.h"
#include "uQktFormat.h"
#include "uQktReader.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_title: %s\n", what);
  std::abort();
}

void CheckPair(unsigned char lead, unsigned char trail) {
  const uint16_t jis = SJisToJis(static_cast<uint16_t>(lead << 8 | trail));
  Check((jis & 0x8080) == 0, "SJisToJis gave a byte above 0x7F");
  Check(StrToCode(CodeToStr(jis)) == jis, "StrToCode does not undo CodeToStr");
  Check(StrToCode(std::string(1, static_cast<char>(lead))) == lead << 8,
        "a missing second character does not count as 0");
  if (!qkt::HasJisCode(lead, trail)) return;
  const unsigned row = jis >> 8;
  const unsigned cell = jis & 0xFF;
  Check(qkt::IsJisByte(static_cast<unsigned char>(row)) &&
            qkt::IsJisByte(static_cast<unsigned char>(cell)),
        "a valid pair gave no JIS X 0208 code");
  // The JIS X 0208 to Shift_JIS arithmetic, run backwards, finds the pair.
  const unsigned backLead = (row + 1) / 2 + (row <= 0x5E ? 0x70 : 0xB0);
  const unsigned backTrail = row % 2 == 1 ? cell + (cell >= 0x60 ? 0x20 : 0x1F) : cell + 0x7E;
  Check(backLead == lead && backTrail == trail, "SJisToJis is not the standard mapping");
}

// Only then do the row and cell bytes stay clear of the shift codes.
bool AllDoubleBytesValid(const std::string& title) {
  for (std::size_t i = 0; i < title.size(); ++i) {
    const auto c = static_cast<unsigned char>(title[i]);
    if (!qkt::IsLeadByte(c)) continue;
    if (++i == title.size() || !qkt::HasJisCode(c, static_cast<unsigned char>(title[i]))) {
      return false;
    }
  }
  return true;
}

// The title's characters as "a" byte, "k" 7-bit kana code, "j" row cell;
// the bytes that start no character are left out.
std::string Characters(const std::string& title) {
  std::string chars;
  for (std::size_t i = 0; i < title.size(); ++i) {
    const auto c = static_cast<unsigned char>(title[i]);
    if (qkt::IsAsciiByte(c)) {
      chars += 'a';
      chars += static_cast<char>(c);
    } else if (qkt::IsHalfWidthKana(c)) {
      chars += 'k';
      chars += qkt::KanaCode(c);
    } else if (qkt::IsLeadByte(c)) {
      chars += 'j';
      chars += CodeToStr(SJisToJis(StrToCode(title.substr(i, 2))));
      ++i;
    }
  }
  return chars;
}

enum class Mode { kAscii, kKana, kKanji };

// Reads a section back, in the form Characters gives. Kana and kanji are
// entered from ASCII mode only and left back to it, a mode holds at least one
// character, no switch returns at once to the mode just left, and the
// section ends in ASCII mode.
std::string Decode(const std::string& section) {
  std::string chars;
  Mode mode = Mode::kAscii;
  bool empty = false;     // the mode just entered has no character yet
  bool justLeft = false;  // the last bytes were a switch back to ASCII
  Mode left = Mode::kAscii;
  std::size_t i = 0;
  const auto enter = [&](Mode to, std::size_t width) {
    Check(mode == Mode::kAscii, "a mode entered from another than ASCII");
    Check(!justLeft || left != to, "a switch back into the mode just left");
    mode = to;
    empty = true;
    justLeft = false;
    i += width;
  };
  const auto leave = [&](Mode from, std::size_t width) {
    Check(mode == from, "a mode left that was not entered");
    Check(!empty, "a mode left with no character in it");
    mode = Mode::kAscii;
    justLeft = true;
    left = from;
    i += width;
  };
  while (i < section.size()) {
    const std::string_view rest = std::string_view(section).substr(i);
    const auto b = static_cast<unsigned char>(section[i]);
    const std::string_view enterKanji = qkt::kEnterKanji;
    const std::string_view leaveKanji = qkt::kLeaveKanji;
    if (rest.substr(0, enterKanji.size()) == enterKanji) {
      enter(Mode::kKanji, enterKanji.size());
    } else if (rest.substr(0, leaveKanji.size()) == leaveKanji) {
      leave(Mode::kKanji, leaveKanji.size());
    } else if (b == qkt::kShiftOut) {
      enter(Mode::kKana, 1);
    } else if (b == qkt::kShiftIn) {
      leave(Mode::kKana, 1);
    } else if (mode == Mode::kKanji) {
      Check(i + 1 < section.size(), "kanji mode ends inside a pair");
      Check(qkt::IsJisByte(b) && qkt::IsJisByte(static_cast<unsigned char>(section[i + 1])),
            "kanji row or cell outside 0x21..0x7E");
      chars += 'j';
      chars += section.substr(i, 2);
      i += 2;
      empty = justLeft = false;
    } else {
      Check(mode == Mode::kKana ? qkt::IsKanaCode(b) : qkt::IsAsciiByte(b),
            "byte outside its mode's codes");
      chars += mode == Mode::kKana ? 'k' : 'a';
      chars += static_cast<char>(b);
      i += 1;
      empty = justLeft = false;
    }
  }
  Check(mode == Mode::kAscii, "the section ends outside ASCII mode");
  return chars;
}

bool IsTrailByte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// The melody reader takes every section and gives bytes that write it again:
// the title's own, less the bytes dropped, where its pairs are characters.
// It counts the pairs of a lead byte with no trail byte, but for 0x7F, which
// writes what 0x80 does.
void CheckReader(const std::string& title, const std::string& section) {
  TMelody melody;
  TQktReadError error;
  Check(ReadMelody(section, melody, error), "the melody reader refuses a section");
  std::string again;
  TMMLConv().EncodeTitle(melody.title, again);
  Check(again == section, "the title read writes another section");
  std::string kept;
  int nonCharacters = 0;
  bool characters = true;
  for (std::size_t i = 0; i < title.size(); ++i) {
    const auto c = static_cast<unsigned char>(title[i]);
    if (qkt::IsAsciiByte(c) || qkt::IsHalfWidthKana(c)) {
      kept += title[i];
    } else if (qkt::IsLeadByte(c)) {
      const bool last = i + 1 == title.size();
      const auto trail = last ? 0 : static_cast<unsigned char>(title[i + 1]);
      if (!last && IsTrailByte(trail)) {
        kept += title.substr(i, 2);
      } else {
        characters = false;
        if (last || trail != 0x7F) ++nonCharacters;
      }
      ++i;
    }
  }
  Check(melody.titleNonCharacters == nonCharacters, "the reader miscounts the pairs of no character");
  Check(!characters || melody.title == kept, "a title of CP932 characters reads back otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size >= 2) CheckPair(data[0], data[1]);

  const std::string title(reinterpret_cast<const char*>(data), size);
  std::string section;
  TMMLConv().EncodeTitle(title, section);
  for (unsigned char b : section) Check(b <= qkt::kLastByte, "byte above 0x7F");
  Check(!title.empty() || section.empty(), "an empty title wrote bytes");
  CheckReader(title, section);
  // An invalid pair may write any 7-bit row and cell, shift codes included.
  if (AllDoubleBytesValid(title)) {
    Check(Decode(section) == Characters(title), "the section does not read back as the title");
  }
  return 0;
}
