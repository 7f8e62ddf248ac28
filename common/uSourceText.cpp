#include "uSourceText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "uCp932Table.h"
#include "uMMLCheck.h"
#include "uQktFormat.h"

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
constexpr char32_t kNoCharacter = 0xFFFFFFFF;
constexpr uint16_t kUncodable = 0xFFFF;

// Half-width katakana: bytes 0xA1..0xDF are U+FF61..U+FF9F.
constexpr unsigned char kFirstKanaByte = 0xA1;
constexpr unsigned char kLastKanaByte = 0xDF;
constexpr char32_t kFirstKana = 0xFF61;


// The character of the well-formed UTF-8 sequence at s[*i], which is moved
// past it; kNoCharacter, one byte on, for a byte that starts none.
char32_t NextUtf8(std::string_view s, std::size_t* i) {
  const auto c = static_cast<unsigned char>(s[*i]);
  const std::size_t length = Utf8SequenceAt(s, *i);
  if (length == 0) {
    ++*i;
    return kNoCharacter;
  }
  char32_t character = length == 1 ? c : c & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    character = character << 6 | (static_cast<unsigned char>(s[*i + k]) & 0x3F);
  }
  *i += length;
  return character;
}

// The CP932 code of a character: a byte up to 0xFF, else lead << 8 | trail;
// kUncodable when CP932 has none.
uint16_t CodeOf(char32_t c) {
  if (c < 0x80) return static_cast<uint16_t>(c);
  if (c >= kFirstKana && c <= kFirstKana + (kLastKanaByte - kFirstKanaByte)) {
    return static_cast<uint16_t>(kFirstKanaByte + (c - kFirstKana));
  }
  if (c > 0xFFFF) return kUncodable;
  const cp932::TCode* end = cp932::kCodes + cp932::kCodeCount;
  const cp932::TCode* found = std::lower_bound(
      cp932::kCodes, end, c, [](const cp932::TCode& code, char32_t v) { return code.character < v; });
  return found != end && found->character == c ? found->code : kUncodable;
}

// The character of a CP932 pair, 0 for none.
char32_t PairCharacter(unsigned char lead, unsigned char trail) {
  const int row = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + (0x9F - 0x81 + 1);
  return cp932::kPairs[row][trail - 0x40];
}

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

TSourceEncoding SourceEncoding(std::string_view bytes) {
  return LooksLikeUtf8(bytes) ? TSourceEncoding::kUtf8 : TSourceEncoding::kShiftJis;
}

const char* EncodingName(TSourceEncoding encoding) {
  return encoding == TSourceEncoding::kUtf8 ? "UTF-8" : "Shift_JIS";
}

std::string Cp932ToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 3 / 2);
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      text += static_cast<char>(c);
      ++i;
    } else if (c >= kFirstKanaByte && c <= kLastKanaByte) {
      AppendUtf8(text, kFirstKana + (c - kFirstKanaByte));
      ++i;
    } else if (qkt::IsLeadByte(c) && i + 1 < bytes.size() &&
               qkt::IsTrailByte(static_cast<unsigned char>(bytes[i + 1]))) {
      const char32_t character = PairCharacter(c, static_cast<unsigned char>(bytes[i + 1]));
      if (character == 0) {
        text += kReplacement;
      } else {
        AppendUtf8(text, character);
      }
      i += 2;
    } else {
      text += kReplacement;
      ++i;
    }
  }
  return text;
}

TSourceText DecodeSource(std::string_view bytes) {
  TSourceText source;
  source.encoding = SourceEncoding(bytes);
  if (source.encoding == TSourceEncoding::kShiftJis) {
    source.text = Cp932ToUtf8(bytes);
    return source;
  }
  if (HasByteOrderMark(bytes)) bytes.remove_prefix(3);
  source.text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const char32_t c = NextUtf8(bytes, &i);
    if (c == kNoCharacter) {
      source.text += kReplacement;
    } else {
      AppendUtf8(source.text, c);
    }
  }
  return source;
}

std::string TextToUtf8(std::string_view bytes) { return DecodeSource(bytes).text; }

namespace {

// Where the run of ASCII bytes from at on ends: eight bytes are looked at
// at once while none of them has its top bit set.
std::size_t AsciiRunEnd(std::string_view text, std::size_t at) {
  constexpr uint64_t kTopBits = 0x8080808080808080u;
  for (; text.size() - at >= sizeof(uint64_t); at += sizeof(uint64_t)) {
    uint64_t eight = 0;
    std::memcpy(&eight, text.data() + at, sizeof eight);
    if ((eight & kTopBits) != 0) break;
  }
  while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) ++at;
  return at;
}

}  // namespace

std::string Utf8ToCp932(std::string_view utf8, TUncodable* uncodable, std::vector<int>* unitOf) {
  // No character takes more bytes in CP932 than in UTF-8 (a pair stands for
  // two or three bytes, '?' for one to four), so the bytes and their units
  // are written in place and cut to length at the end: a keystroke's check
  // converts the whole piece.
  std::string bytes(utf8.size(), '\0');
  std::size_t written = 0;
  int* units = nullptr;
  if (unitOf != nullptr) {
    unitOf->assign(utf8.size() + 1, 0);
    units = unitOf->data();
  }
  if (uncodable != nullptr) *uncodable = TUncodable();
  int line = 1;
  int column = 1;
  int unit = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    // ASCII, most of any MML, is itself in CP932: a run of it is copied
    // whole, each byte one unit, its lines counted only while the first
    // character CP932 cannot hold is still to be found.
    const auto first = static_cast<unsigned char>(utf8[i]);
    if (first < 0x80) {
      const std::size_t run = AsciiRunEnd(utf8, i + 1) - i;
      std::memcpy(&bytes[written], utf8.data() + i, run);
      if (units != nullptr) {
        for (std::size_t k = 0; k < run; ++k) units[written + k] = unit + static_cast<int>(k);
      }
      if (uncodable != nullptr && uncodable->line == 0) {
        for (std::size_t k = i; k < i + run; ++k) {
          if (utf8[k] == '\n') {
            ++line;
            column = 1;
          } else {
            ++column;
          }
        }
      }
      written += run;
      unit += static_cast<int>(run);
      i += run;
      continue;
    }
    const char32_t c = NextUtf8(utf8, &i);
    const uint16_t code = c == kNoCharacter ? kUncodable : CodeOf(c);
    const std::size_t before = written;
    if (code == kUncodable) {
      if (uncodable != nullptr && uncodable->line == 0) *uncodable = {line, column};
      bytes[written++] = '?';
    } else if (code > 0xFF) {
      bytes[written++] = static_cast<char>(code >> 8);
      bytes[written++] = static_cast<char>(code & 0xFF);
    } else {
      bytes[written++] = static_cast<char>(code);
    }
    if (units != nullptr) {
      for (std::size_t k = before; k < written; ++k) units[k] = unit;
    }
    unit += c != kNoCharacter && c > 0xFFFF ? 2 : 1;
    ++column;
  }
  bytes.resize(written);
  if (unitOf != nullptr) {
    (*unitOf)[written] = unit;
    unitOf->resize(written + 1);
  }
  return bytes;
}

std::string VisibleText(std::string_view utf8, bool lines) {
  std::string visible;
  visible.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t at = i;
    char32_t c = NextUtf8(utf8, &i);
    // A stray byte 0x80..0x9F is C1 to a terminal that reads bytes as Latin-1.
    if (c == kNoCharacter) c = static_cast<unsigned char>(utf8[at]);
    const bool layout = lines && (c == '\t' || c == '\n');
    if (layout || (c >= 0x20 && c < 0x7F) || c > 0x9F) {
      visible.append(utf8, at, i - at);
      continue;
    }
    if (c >= 0x80) visible += "M-";
    const char32_t low = c & 0x7F;
    visible += '^';
    visible += low == 0x7F ? '?' : static_cast<char>(low + '@');
  }
  return visible;
}

int UnitOfByte(const std::vector<int>& unitOf, std::size_t offset) {
  return unitOf[std::min(offset, unitOf.size() - 1)];
}

std::size_t ByteOfUnit(const std::vector<int>& unitOf, int index) {
  const auto found = std::lower_bound(unitOf.begin(), unitOf.end() - 1, index);
  return static_cast<std::size_t>(found - unitOf.begin());
}

namespace {

// The bytes of the character at byte i of line: a lead byte and the trail
// byte after it are one, every other byte is one of its own.
std::size_t CharacterLength(std::string_view line, std::size_t i) {
  const bool pair = qkt::IsLeadByte(static_cast<unsigned char>(line[i])) && i + 1 < line.size() &&
                    qkt::IsTrailByte(static_cast<unsigned char>(line[i + 1]));
  return pair ? 2 : 1;
}

}  // namespace

int CharacterColumn(std::string_view line, std::size_t offset) {
  int column = 1;
  for (std::size_t i = 0; i < offset && i < line.size(); ++column) i += CharacterLength(line, i);
  return column;
}

std::size_t CharacterStart(std::string_view line, std::size_t offset) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= offset && i < line.size(); i += CharacterLength(line, i)) start = i;
  return start;
}
