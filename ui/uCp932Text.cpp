#include "uCp932Text.h"

#include <iconv.h>

#include <array>
#include <cstdint>

namespace {

// Each BMP character's CP932 code, learnt from iconv on first sight and
// kept: 0 not yet asked, kUncodable when CP932 has no such character, a
// value up to 0xFF one byte, else a lead and a trail byte.
constexpr uint16_t kUnknown = 0;
constexpr uint16_t kUncodable = 0xFFFF;

uint16_t Cp932Code(char16_t c) {
  if (c < 0x80) return c == 0 ? kUncodable : c;
  static std::array<uint16_t, 0x10000> codes{};
  uint16_t& code = codes[c];
  if (code != kUnknown) return code;
  static iconv_t cd = iconv_open("CP932", "UTF-16LE");
  code = kUncodable;
  if (cd == reinterpret_cast<iconv_t>(-1)) return code;
  char in[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  char out[4];
  char* inPtr = in;
  char* outPtr = out;
  std::size_t inLeft = sizeof in;
  std::size_t outLeft = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh state each time
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) &&
      inLeft == 0) {
    const std::size_t bytes = sizeof out - outLeft;
    if (bytes == 1) code = static_cast<unsigned char>(out[0]);
    if (bytes == 2) {
      code = static_cast<uint16_t>(static_cast<unsigned char>(out[0]) << 8 |
                                   static_cast<unsigned char>(out[1]));
    }
  }
  return code;
}

// The CP932 bytes of the character at *index, which is moved past it
// (both units of a surrogate pair, which CP932 never holds).
uint16_t NextCode(const QString& text, int* index) {
  const char16_t c = text.at(*index).unicode();
  ++*index;
  if (QChar::isHighSurrogate(c) && *index < text.size() &&
      text.at(*index).isLowSurrogate()) {
    ++*index;
    return kUncodable;
  }
  return Cp932Code(c);
}

int CodeBytes(uint16_t code) { return code != kUncodable && code > 0xFF ? 2 : 1; }

}  // namespace

std::string EncodeCp932(const QString& text, TUncodable* uncodable) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  if (uncodable != nullptr) *uncodable = TUncodable();
  int line = 1;
  int column = 1;
  for (int i = 0; i < text.size();) {
    const uint16_t code = NextCode(text, &i);
    if (code == kUncodable) {
      if (uncodable != nullptr && uncodable->line == 0) *uncodable = {line, column};
      bytes += '?';
    } else if (code > 0xFF) {
      bytes += static_cast<char>(code >> 8);
      bytes += static_cast<char>(code & 0xFF);
    } else {
      bytes += static_cast<char>(code);
    }
    if (code == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return bytes;
}

int CharIndexOfByte(const QString& line, std::size_t offset) {
  std::size_t byte = 0;
  int i = 0;
  while (i < line.size() && byte < offset) {
    byte += static_cast<std::size_t>(CodeBytes(NextCode(line, &i)));
  }
  return i;
}

std::size_t ByteOfCharIndex(const QString& line, int index) {
  std::size_t byte = 0;
  for (int i = 0; i < line.size() && i < index;) {
    byte += static_cast<std::size_t>(CodeBytes(NextCode(line, &i)));
  }
  return byte;
}

std::vector<int> UnitsOfBytes(const QString& line) {
  std::vector<int> units;
  units.reserve(static_cast<std::size_t>(line.size()) + 1);
  for (int i = 0; i < line.size();) {
    const int start = i;
    const int bytes = CodeBytes(NextCode(line, &i));
    units.insert(units.end(), static_cast<std::size_t>(bytes), start);
  }
  units.push_back(static_cast<int>(line.size()));
  return units;
}
