/*
 * Reads JSON text into a tree of TJson values and writes such a tree back as compact text.
 * ParseJson drives a TReader, whose methods all move one shared position forward and give up at
 * the first error, which carries its byte offset. Value calls itself for nested arrays and objects
 * and hands strings and numbers to their own readers. Writing walks the tree the same way,
 * appending to a single string. Strings are checked as UTF-8 on the way out, where bytes that form
 * no valid sequence become U+FFFD.
 */
#include "uJson.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "uSourceText.h"

namespace {

// What operator[] returns for a missing key. It returns a reference, so the value has to outlive
// the call; having no members itself, it lets lookups be chained through absent keys.
const TJson kNull;

// The length of the well-formed UTF-8 sequence at s[i], 0 when there is none.
std::size_t SequenceLength(std::string_view s, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  uint32_t low = 0;
  // C0 and C1 could only start overlong forms, and F5 and above would pass U+10FFFF, so neither
  // counts as a lead byte.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, low = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, low = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, low = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  // The mask keeps the lead byte's payload: 5 bits for n = 2, 4 for n = 3, 3 for n = 4. E2 82 AC
  // goes 0x2, 0x82, 0x20AC.
  uint32_t cp = c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const unsigned char t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (t & 0x3F);
  }
  // The lead byte alone does not rule out every bad form: E0 80 80 gets this far with code 0,
  // below the 0x800 that three bytes must reach.
  if (cp < low || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

void WriteString(std::string_view s, std::string& out) {
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      static const char kShort[] = "btnvfr";  // 8..13, of which \v has no JSON escape
      if (c >= 8 && c <= 13 && c != 11) {
        out += '\\';
        out += kShort[c - 8];
      } else {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", c);
        out += escape;
      }
      ++i;
    } else if (const std::size_t n = SequenceLength(s, i); n > 0) {
      out.append(s.data() + i, n);
      i += n;
    } else {
      // Only one byte is skipped, so a valid character right after a broken one survives. A
      // sequence cut short after E2 82 gives two replacement characters.
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  out += '"';
}

// A reader of one text, with the place it has reached.
struct TReader {
  std::string_view text;
  // Never passes text.size(), which the substr calls rely on, as they throw beyond it.
  std::size_t at = 0;
  std::string error;

  // Keeps the first message only and returns false, so a caller can return its result directly.
  bool Fail(const char* what) {
    if (error.empty()) error = std::string(what) + " at byte " + std::to_string(at);
    return false;
  }
  void SkipBlanks() {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
  }
  // Does not look at what follows the word: "truex" leaves the x for the caller to refuse.
  bool Literal(std::string_view word) {
    if (text.substr(at, word.size()) != word) return Fail("unknown word");
    at += word.size();
    return true;
  }

  bool Hex4(uint32_t& value) {
    // Checked once for all four digits, so the loop can read without testing the end.
    if (at + 4 > text.size()) return Fail("short \\u escape");
    value = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[at++];
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<uint32_t>(c - 'A' + 10);
      } else {
        return Fail("bad \\u escape");
      }
    }
    return true;
  }

  // string -> '"' (char | '\' escape)* '"'
  bool String(std::string& out) {
    ++at;  // the opening quote
    while (true) {
      // Plain stretches are copied in one go; the scan stops at a quote, a backslash, a control
      // character or the end.
      const std::size_t run = at;
      while (at < text.size() && text[at] != '"' && text[at] != '\\' && static_cast<unsigned char>(text[at]) >= 0x20)
        ++at;
      out.append(text.data() + run, at - run);
      if (at >= text.size()) return Fail("unterminated string");
      const char c = text[at++];
      if (c == '"') return true;
      if (c != '\\') return Fail("control character in string");
      if (at >= text.size()) return Fail("unterminated string");
      const char e = text[at++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp = 0;
          if (!Hex4(cp)) return false;
          // A high surrogate counts only with a low one escaped right after it. D83D and DE00 give
          // 0x10000 + 0xF400 + 0x200 = 0x1F600.
          if (cp >= 0xD800 && cp <= 0xDBFF && text.substr(at, 2) == "\\u") {
            const std::size_t back = at;
            at += 2;
            uint32_t low = 0;
            if (!Hex4(low)) return false;
            if (low >= 0xDC00 && low <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else {
              at = back;  // the next escape stands on its own
            }
          }
          // Half a pair has no UTF-8 form, so a lone one becomes the replacement character.
          if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
          AppendUtf8(out, cp);
          break;
        }
        default:
          return Fail("bad escape");
      }
    }
  }

  // number -> '-'? int frac? exp?
  bool Number(double& value) {
    const std::size_t start = at;
    auto digits = [&] {
      const std::size_t from = at;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
      return at - from;
    };
    if (at < text.size() && text[at] == '-') ++at;
    // A leading zero stands alone, as JSON requires: "01" reads as 0 and leaves the 1 for the
    // caller to refuse.
    if (at < text.size() && text[at] == '0') {
      ++at;
    } else if (digits() == 0) {
      return Fail("bad number");
    }
    if (at < text.size() && text[at] == '.') {
      ++at;
      if (digits() == 0) return Fail("bad number");
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
      ++at;
      if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
      if (digits() == 0) return Fail("bad number");
    }
    // strtod wants a terminated string; a number is short unless it is hostile.
    const std::string number(text.substr(start, at - start));
    value = std::strtod(number.c_str(), nullptr);
    return true;
  }

  // The depth is the number of containers around this value. Its limit bounds the recursion, and
  // so the stack that input can use up.
  bool Value(TJson& value, int depth) {
    SkipBlanks();
    if (at >= text.size()) return Fail("missing value");
    const char c = text[at];
    if (c == '{' || c == '[') {
      if (depth >= kMaxJsonDepth) return Fail("nested too deep");
      const bool object = c == '{';
      value = object ? TJson::Object() : TJson::Array();
      ++at;
      SkipBlanks();
      // Empty containers end here, because the loop below demands an item or member each time
      // round; that is also why "[1,]" fails.
      if (at < text.size() && text[at] == (object ? '}' : ']')) {
        ++at;
        return true;
      }
      while (true) {
        SkipBlanks();
        if (object) {
          if (at >= text.size() || text[at] != '"') return Fail("missing member name");
          std::string key;
          if (!String(key)) return false;
          SkipBlanks();
          if (at >= text.size() || text[at] != ':') return Fail("missing ':'");
          ++at;
          TJson member;
          if (!Value(member, depth + 1)) return false;
          value.Set(std::move(key), std::move(member));
        } else {
          TJson item;
          if (!Value(item, depth + 1)) return false;
          value.Push(std::move(item));
        }
        SkipBlanks();
        if (at >= text.size()) return Fail("unterminated");
        if (text[at] == ',') {
          ++at;
          continue;
        }
        if (text[at] == (object ? '}' : ']')) {
          ++at;
          return true;
        }
        return Fail("missing ','");
      }
    }
    if (c == '"') {
      std::string s;
      if (!String(s)) return false;
      value = TJson(std::move(s));
      return true;
    }
    // The comma expression assigns only once the word has matched, and then yields true.
    if (c == 't') return Literal("true") && (value = TJson(true), true);
    if (c == 'f') return Literal("false") && (value = TJson(false), true);
    if (c == 'n') return Literal("null") && (value = TJson(), true);
    // Whatever starts no other value is tried as a number, so a stray character is reported as
    // "bad number".
    double number = 0;
    if (!Number(number)) return false;
    value = TJson(number);
    return true;
  }
};

}  // namespace

TJson TJson::Object(std::initializer_list<TMember> members) {
  TJson object(TKind::kObject);
  object.FMembers.assign(members.begin(), members.end());
  return object;
}

// Accepts by value, not spelling: 1e3 gives 1000. The negated comparison also turns NaN away, and
// on false the argument is left untouched.
bool TJson::Integer(int64_t& value) const {
  // 2^63 itself is out of range; every double below it in size converts.
  if (FKind != TKind::kNumber || !(std::fabs(FNumber) < 9223372036854775808.0) || std::floor(FNumber) != FNumber)
    return false;
  value = static_cast<int64_t>(FNumber);
  return true;
}

// Searches in insertion order, so the first of several equal keys wins.
const TJson& TJson::operator[](std::string_view key) const {
  for (const TMember& m : FMembers) {
    if (m.first == key) return m.second;
  }
  return kNull;
}

// Tells a member that is null from one that is absent, which operator[] cannot.
bool TJson::Has(std::string_view key) const {
  for (const TMember& m : FMembers) {
    if (m.first == key) return true;
  }
  return false;
}

// Appends without looking for the key, so setting it twice keeps and writes both members.
TJson& TJson::Set(std::string key, TJson value) {
  FKind = TKind::kObject;
  FMembers.emplace_back(std::move(key), std::move(value));
  return FMembers.back().second;
}

TJson& TJson::Push(TJson value) {
  FKind = TKind::kArray;
  FItems.push_back(std::move(value));
  return FItems.back();
}

std::string TJson::Write() const {
  std::string out;
  WriteTo(out);
  return out;
}

void TJson::WriteTo(std::string& out) const {
  switch (FKind) {
    case TKind::kNull: out += "null"; break;
    case TKind::kBool: out += FBool ? "true" : "false"; break;
    case TKind::kNumber: {
      if (!std::isfinite(FNumber)) {
        out += "null";  // JSON has no infinity
      } else if (std::floor(FNumber) == FNumber && std::fabs(FNumber) < 1e15) {
        out += std::to_string(static_cast<long long>(FNumber));
      } else {
        char number[32];
        // Seventeen significant digits are enough to read the same double back.
        std::snprintf(number, sizeof number, "%.17g", FNumber);
        out += number;
      }
      break;
    }
    case TKind::kString: WriteString(FString, out); break;
    case TKind::kArray: {
      out += '[';
      for (std::size_t i = 0; i < FItems.size(); ++i) {
        if (i > 0) out += ',';
        FItems[i].WriteTo(out);
      }
      out += ']';
      break;
    }
    case TKind::kObject: {
      out += '{';
      for (std::size_t i = 0; i < FMembers.size(); ++i) {
        if (i > 0) out += ',';
        WriteString(FMembers[i].first, out);
        out += ':';
        FMembers[i].second.WriteTo(out);
      }
      out += '}';
      break;
    }
  }
}

// Makes the same replacements as WriteString but escapes nothing. The result can outgrow the
// input, as one bad byte becomes three.
std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t n = SequenceLength(text, i); n > 0) {
      out.append(text.data() + i, n);
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

// On failure the value may hold the part read so far; the error is set only then.
bool ParseJson(std::string_view text, TJson& value, std::string& error) {
  TReader reader;
  reader.text = text;
  value = TJson();
  if (!reader.Value(value, 0)) {
    error = reader.error;
    return false;
  }
  // Blanks may follow the value, but nothing else, so "1 2" is refused at byte 2.
  reader.SkipBlanks();
  if (reader.at != text.size()) {
    error = "text after the value at byte " + std::to_string(reader.at);
    return false;
  }
  return true;
}
