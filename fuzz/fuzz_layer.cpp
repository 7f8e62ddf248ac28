// Arbitrary bytes as a whole MML file, through the shared layer every front
// end stands on. The compile command ends one way and writes what the check
// made; its log is CP932 of the kinds it names; the three forms of the
// findings are one line each (gnu), JSON (json) and free of control bytes
// (text); the source's CP932 comes back from its UTF-8 character for
// character, its decoding is the one its encoding names, and the maps
// between bytes and UTF-16 units go both ways; every finding's place lies
// inside its line, start before end, counted all three ways.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "uCheck.h"
#include "uCompileFile.h"
#include "uDiagnosticText.h"
#include "uQktFormat.h"
#include "uSourceText.h"

namespace {

// Ends the process on the first broken rule, because libFuzzer takes an abort as a crash and keeps
// the input that caused it. A return value would go unseen, so checks report through here and
// later ones may rely on earlier ones having held.
void Hold(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

const char kFile[] = "piece.mml";

// The code point of the well-formed UTF-8 sequence at s[i] and its length,
// or length 0: no overlong forms, surrogates or code points past U+10FFFF.
char32_t Utf8At(std::string_view s, std::size_t i, std::size_t& length) {
  const auto c = static_cast<unsigned char>(s[i]);
  // Length stays 0 on each early return below, and that is how a caller learns of malformed bytes.
  // The code point cannot tell it, since a NUL byte also gives 0, but with length 1.
  length = 0;
  if (c < 0x80) {
    length = 1;
    return c;
  }
  // The lead byte fixes the length. C0 and C1 could only begin overlong forms and F5 and above
  // only code points past U+10FFFF, so they get 0, as a stray continuation byte does.
  const std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  // The shift leaves the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. E3 83 95 starts as 3, becomes 0xC3 and then 0x30D5.
  char32_t code = c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const auto next = static_cast<unsigned char>(s[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code = code << 6 | (next & 0x3F);
  }
  // The least code point that needs each length, indexed by n; n is 2 to 4 here, so the first two
  // entries only pad. E0 80 80 decodes to 0, below 0x800, and is refused as overlong.
  static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  length = n;
  return code;
}

bool ValidUtf8(std::string_view s) {
  // Utf8At sets the step for each round. The check for length 0 must come before the step, or a
  // malformed byte would hold the loop in place. Empty text is valid.
  for (std::size_t i = 0, length = 0; i < s.size(); i += length) {
    Utf8At(s, i, length);
    if (length == 0) return false;
  }
  return true;
}

// Valid UTF-8 with no C0 control (but those allowed), DEL or C1 control.
bool PlainUtf8(std::string_view s, std::string_view allowed = std::string_view()) {
  for (std::size_t i = 0, length = 0; i < s.size(); i += length) {
    const char32_t c = Utf8At(s, i, length);
    if (length == 0) return false;
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    // With nothing allowed, find gives npos for each control, so all are refused. The cast to char
    // is exact for ASCII controls such as TAB, so allowed should hold only those.
    if (control && allowed.find(static_cast<char>(c)) == std::string_view::npos) return false;
  }
  return true;
}

// Counts UTF-16 units: two for a code point past U+FFFF, which needs a surrogate pair, else one.
// U+1F600 is four bytes but two units. A malformed byte counts as one unit and one byte, so the
// loop still moves on.
int Units(std::string_view utf8) {
  int units = 0;
  for (std::size_t i = 0, length = 0; i < utf8.size(); i += length) {
    const char32_t c = Utf8At(utf8, i, length);
    if (length == 0) length = 1;
    units += c > 0xFFFF ? 2 : 1;
  }
  return units;
}

// How long CP932's unit at s[i] is, as Cp932ToUtf8 cuts the bytes: a pair
// of a lead and a trail byte, else one byte; valid tells whether it is a
// character (a pair with a character, ASCII or half-width katakana).
std::size_t Cp932At(std::string_view s, std::size_t i, bool& valid) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) {
    valid = true;
    return 1;
  }
  if (qkt::IsLeadByte(c) && i + 1 < s.size() && qkt::IsTrailByte(static_cast<unsigned char>(s[i + 1]))) {
    // Both bytes have the shape of a pair, but not every pair has a character. Cp932ToUtf8 skips
    // such a pair whole and gives a single U+FFFD, so comparing with one replacement character is
    // enough.
    valid = Cp932ToUtf8(s.substr(i, 2)) != "\xEF\xBF\xBD";
    return 2;
  }
  // A lead byte at the end, or with no trail byte after it, is one bad byte by itself. The byte
  // after it is then judged anew and may well be a good character.
  valid = false;
  return 1;
}

bool ValidCp932(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    bool valid = false;
    i += Cp932At(s, i, valid);
    if (!valid) return false;
  }
  return true;
}

// A strict JSON reader, only as far as the reports' array needs: values are
// objects, arrays, strings, integers and null.
struct TJsonValue {
  enum Kind { kNull, kNumber, kString, kArray, kObject } kind = kNull;
  long long number = 0;
  std::string text;  // a string's UTF-8
  std::vector<TJsonValue> items;
  std::vector<std::pair<std::string, TJsonValue>> members;
};

// A recursive descent over one cursor, FAt. Each Read method starts at the cursor and leaves it
// just past what it took; after a false the cursor and the value are left half done, so a reader
// serves one document. It holds only a view, so the text must outlive it.
class TJsonReader {
 public:
  explicit TJsonReader(std::string_view json) : FJson(json) {}

  bool ReadDocument(TJsonValue& value) {
    if (!ReadValue(value, 0)) return false;
    SkipBlanks();
    // Anything but blanks after the value makes the document invalid: "[] x" stops at the x and is
    // refused.
    return FAt == FJson.size();
  }

 private:
  void SkipBlanks() {
    while (FAt < FJson.size() &&
           (FJson[FAt] == ' ' || FJson[FAt] == '\n' || FJson[FAt] == '\r' || FJson[FAt] == '\t')) {
      ++FAt;
    }
  }

  // Skips blanks even when it then returns false, and moves past c only when c is there. Callers
  // can therefore try one character and then another at the same place.
  bool Take(char c) {
    SkipBlanks();
    if (FAt >= FJson.size() || FJson[FAt] != c) return false;
    ++FAt;
    return true;
  }

  bool ReadValue(TJsonValue& value, int depth) {
    // Bounds the recursion. The outermost value has depth 0, so nine levels are read and a tenth
    // is refused.
    if (depth > 8) return false;
    SkipBlanks();
    if (FAt >= FJson.size()) return false;
    const char c = FJson[FAt];
    if (c == '[') {
      ++FAt;
      value.kind = TJsonValue::kArray;
      // The empty array is settled before the loop, which demands a value after the bracket and
      // after each comma. In "[1,]" the value after the comma starts at the closing bracket, falls
      // through to ReadNumber and fails there for want of a digit.
      if (Take(']')) return true;
      do {
        value.items.emplace_back();
        if (!ReadValue(value.items.back(), depth + 1)) return false;
      } while (Take(','));
      return Take(']');
    }
    if (c == '{') {
      ++FAt;
      value.kind = TJsonValue::kObject;
      if (Take('}')) return true;
      do {
        std::string name;
        SkipBlanks();
        // ReadString expects the cursor right on the quote and skips no blanks itself, unlike
        // Take, so they are skipped just before it.
        if (!ReadString(name) || !Take(':')) return false;
        value.members.emplace_back(name, TJsonValue());
        // The value is read in place. Nested values grow their own vectors and never this one, so
        // the reference to its last member stays good throughout the recursion.
        if (!ReadValue(value.members.back().second, depth + 1)) return false;
      } while (Take(','));
      return Take('}');
    }
    if (c == '"') {
      value.kind = TJsonValue::kString;
      return ReadString(value.text);
    }
    if (FJson.substr(FAt, 4) == "null") {
      FAt += 4;
      value.kind = TJsonValue::kNull;
      return true;
    }
    return ReadNumber(value);
  }

  // An integer: an optional minus, then 0 or digits not led by 0.
  bool ReadNumber(TJsonValue& value) {
    const std::size_t start = FAt;
    if (FAt < FJson.size() && FJson[FAt] == '-') ++FAt;
    const std::size_t digits = FAt;
    while (FAt < FJson.size() && FJson[FAt] >= '0' && FJson[FAt] <= '9') ++FAt;
    // The test for no digits comes first, so the first digit is not looked at when the text has
    // ended. "-" and "007" are refused, "0" and "-0" pass. At most 18 characters, sign included,
    // always fit a long long, so stoll cannot throw. In "1.5" only the 1 is taken, and the caller
    // fails on the point.
    if (FAt == digits || (FJson[digits] == '0' && FAt - digits > 1) || FAt - start > 18) return false;
    value.kind = TJsonValue::kNumber;
    value.number = std::stoll(std::string(FJson.substr(start, FAt - start)));
    return true;
  }

  int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool ReadHex4(char32_t& code) {
    // Checked once for all four digits, so the loop needs no bound of its own. A wrong digit
    // returns false with the cursor already past it, which does no harm, as the whole document
    // then fails.
    if (FAt + 4 > FJson.size()) return false;
    code = 0;
    for (int k = 0; k < 4; ++k) {
      const int h = Hex(FJson[FAt++]);
      if (h < 0) return false;
      code = code << 4 | static_cast<char32_t>(h);
    }
    return true;
  }

  // A string of well-formed UTF-8, no raw control character, and escapes
  // JSON has; a surrogate only as half of a pair.
  bool ReadString(std::string& out) {
    // The text is appended to out, which is not cleared here; callers pass a string that is still
    // empty.
    if (FAt >= FJson.size() || FJson[FAt] != '"') return false;
    ++FAt;
    while (FAt < FJson.size()) {
      std::size_t length = 0;
      const char32_t c = Utf8At(FJson, FAt, length);
      if (length == 0 || c < 0x20) return false;
      if (c == '"') {
        ++FAt;
        return true;
      }
      if (c != '\\') {
        out.append(FJson, FAt, length);
        FAt += length;
        continue;
      }
      if (++FAt >= FJson.size()) return false;
      const char e = FJson[FAt++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          char32_t code = 0;
          if (!ReadHex4(code)) return false;
          // A low half may only follow a high half, which is handled below, so one met here stands
          // alone and is refused.
          if (code >= 0xDC00 && code <= 0xDFFF) return false;
          if (code >= 0xD800 && code <= 0xDBFF) {
            char32_t low = 0;
            if (FJson.substr(FAt, 2) != "\\u") return false;
            FAt += 2;
            if (!ReadHex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            // Each half carries ten bits above 0x10000. D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200, which is 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(out, code);
          break;
        }
        default: return false;
      }
    }
    // The text ended before the closing quote.
    return false;
  }

  std::string_view FJson;
  std::size_t FAt = 0;
};

// Gives the first member of that name, or null when there is none. The pointer leads into object
// and lasts only as long as its members stay unchanged.
const TJsonValue* Member(const TJsonValue& object, const char* name) {
  for (const auto& m : object.members) {
    if (m.first == name) return &m.second;
  }
  return nullptr;
}

// The compile command on the bytes, read and written in memory.
void CheckCompileFile(std::string_view bytes, const TChecked& checked) {
  int writes = 0;
  std::string written;
  TFileAccess access;
  // Hands over the fuzzer's bytes whatever path is asked for, so the command compiles the same
  // bytes that the check was given.
  access.read = [&](const std::string&, std::string& out, int&) {
    out.assign(bytes.data(), bytes.size());
    return true;
  };
  // Every other file's save fails, so both ends of a save are seen.
  const bool saves = bytes.size() % 2 == 0;
  access.write = [&](const std::string&, std::string_view out, int& error) {
    ++writes;
    // Recorded before the result is decided, so the bytes offered can be compared with the check's
    // melody for a failed save as well.
    written.assign(out.data(), out.size());
    if (!saves) error = 28;  // ENOSPC
    return saves;
  };
  // No two paths count as one file, so the target is never taken for the source. That is why only
  // four outcomes are accepted below.
  access.same = [](const std::string&, const std::string&) { return false; };
  const TCompileFileResult result = CompileFile(kFile, 0, std::string(), access);

  const TCompileOutcome outcome = result.outcome;
  // A save that failed counts too: the write was tried once, with the full melody.
  const bool wrote = outcome == TCompileOutcome::kWritten || outcome == TCompileOutcome::kCannotWrite;
  Hold(outcome == TCompileOutcome::kFailed || outcome == TCompileOutcome::kNoTitle || wrote,
        "a file read and not the target ends neither failed, untitled nor saved");
  // This and the next rule together make the command fail exactly when the check does.
  Hold(outcome != TCompileOutcome::kFailed || !checked.ok, "a compile failed that the check passes");
  Hold(outcome == TCompileOutcome::kFailed || checked.ok, "a compile passed that the check fails");
  Hold((outcome == TCompileOutcome::kNoTitle) == (checked.ok && checked.title.empty()),
        "untitled is not a passing check without a title");
  Hold(writes == (wrote ? 1 : 0), "the melody file written other than once for a save");
  Hold(outcome != TCompileOutcome::kWritten || saves, "saved though the write failed");
  Hold(outcome != TCompileOutcome::kCannotWrite || (!saves && result.error == 28),
        "a failed save without the write's error");
  if (wrote) {
    Hold(written == checked.melody, "the melody written is not the check's");
  }
  Hold(result.melody == checked.melody, "the result's melody is not the check's");
  Hold(result.title == checked.title, "the result's title is not the check's");

  int failedLines = 0;
  int writtenLines = 0;
  int noTitleLines = 0;
  for (const TLogLine& line : result.lines) {
    const std::string kind = LogKindName(line.kind);
    Hold(kind == "warning" || kind == "error" || kind == "info", "a log line of no kind");
    Hold(line.kind == TLogKind::kWarning || line.kind == TLogKind::kError || line.kind == TLogKind::kInfo,
          "a log line's kind outside the three");
    // The cast keeps the comparison signed, so a line may carry a negative index when it belongs
    // to no diagnostic. Compared as unsigned, -1 would become a huge number and break the rule.
    Hold(line.diagnostic < static_cast<int>(result.diagnostics.size()), "a log line names no diagnostic");
    Hold(line.lead <= line.text.size(), "a log line's lead longer than it");
    // The title line carries the piece's own bytes, whatever they are.
    if (line.text.compare(0, kLogTitle.size(), kLogTitle) != 0) {
      Hold(ValidCp932(line.text), "a log line that is no CP932");
    }
    // Each comparison adds 0 or 1. The totals are later held against an outcome test that is
    // itself 0 or 1, so a line that is missing, doubled or in the wrong log breaks the rule.
    failedLines += line.text == kLogFailed;
    writtenLines += line.text == kLogWritten;
    noTitleLines += line.text == kLogNoTitle;
    Hold(line.kind != TLogKind::kInfo || checked.ok, "an info line of a failed compile");
    Hold(line.kind != TLogKind::kError || !checked.ok, "an error line of a passing compile");
  }
  Hold(failedLines == (outcome == TCompileOutcome::kFailed), "the failure's line not once for a failure");
  Hold(writtenLines == (outcome == TCompileOutcome::kWritten), "the saved line not once for a save");
  Hold(noTitleLines == (outcome == TCompileOutcome::kNoTitle), "the untitled line not once without a title");
  // The counts just held show that a failed, a written and an untitled log each have at least one
  // line. The special line must also stand in its place: last for a failure or a save, first when
  // there is no title.
  if (outcome == TCompileOutcome::kFailed) {
    Hold(result.lines.back().text == kLogFailed, "a failure's log does not end in its line");
  } else if (outcome == TCompileOutcome::kWritten) {
    Hold(result.lines.back().text == kLogWritten, "a save's log does not end in its line");
  } else if (outcome == TCompileOutcome::kCannotWrite) {
    Hold(result.lines.back().text == SizeLine(checked.melody.size()), "a failed save's log does not end in the size");
  } else {
    Hold(result.lines.front().text == kLogNoTitle, "an untitled log does not begin with its line");
  }
}

// The three forms of the check's findings.
void CheckDiagnosticForms(const TChecked& checked) {
  std::vector<TReport> reports;
  for (const TDiagnostic& d : checked.diagnostics) {
    reports.push_back(ReportOf(kFile, checked.source, d));
    const TReport& report = reports.back();
    Hold(ValidUtf8(report.message), "a report's message is no UTF-8");
    const std::string gnu = GnuLine(report);
    Hold(PlainUtf8(gnu), "a gnu line with a control byte, a line break or no UTF-8");
    for (const std::string& fixIt : FixItLines(report)) {
      Hold(PlainUtf8(fixIt), "a fix-it line with a control byte, a line break or no UTF-8");
    }
    Hold(report.line == 0 || (report.column >= 1 && report.column <= report.endColumn),
          "a report's columns out of order");
  }

  const std::string json = JsonArray(reports);
  TJsonValue array;
  // Parsed by the strict reader above instead of being searched for substrings, so a bad escape, a
  // stray comma or text after the array is caught too.
  Hold(TJsonReader(json).ReadDocument(array), "the reports are no JSON");
  Hold(array.kind == TJsonValue::kArray && array.items.size() == reports.size(),
        "the JSON is not an array of one object a report");
  static const char* const kFields[] = {"file", "line", "column", "endColumn", "severity", "code", "message"};
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const TJsonValue& object = array.items[i];
    const TReport& report = reports[i];
    // The count and the seven lookups below work together. Without fixes, seven members with all
    // seven names present leave no room for an extra or repeated one; with fixes there is exactly
    // one member more.
    Hold(object.kind == TJsonValue::kObject &&
             object.members.size() == std::size(kFields) + (report.fixes.empty() ? 0 : 1),
          "a report is not an object of its seven fields and its fixes");
    // Must run before the lookups below, which use Member's result without testing it for null.
    for (const char* field : kFields) Hold(Member(object, field) != nullptr, "a report's field missing");
    Hold(Member(object, "file")->kind == TJsonValue::kString && Member(object, "file")->text == kFile,
          "a report's file");
    const bool located = report.line > 0;
    // The three go together: all numbers for a report with a place, all null for one without.
    for (const char* field : {"line", "column", "endColumn"}) {
      const TJsonValue& v = *Member(object, field);
      Hold(located ? v.kind == TJsonValue::kNumber && v.number >= 1 : v.kind == TJsonValue::kNull,
            "a report's place is neither a number from 1 nor null");
    }
    if (located) {
      Hold(Member(object, "line")->number == report.line && Member(object, "column")->number == report.column &&
                Member(object, "endColumn")->number == report.endColumn,
            "a report's place differs in JSON");
    }
    const TJsonValue& severity = *Member(object, "severity");
    Hold(severity.kind == TJsonValue::kString && severity.text == SeverityName(report.severity),
          "a report's severity");
    const TJsonValue& code = *Member(object, "code");
    Hold(report.code != 0 ? code.kind == TJsonValue::kNumber && code.number == report.code
                           : code.kind == TJsonValue::kNull,
          "a report's code");
    const TJsonValue& message = *Member(object, "message");
    Hold(message.kind == TJsonValue::kString && message.text == report.message, "a report's message differs in JSON");
  }

  // The text of the log's first error line, turned from CP932 to UTF-8 as the text form needs it.
  // It stays empty for a check that passed.
  std::string failure;
  if (!checked.ok) {
    const std::vector<TLogLine> log = CompileLog(checked, TLogEnd::kSized);
    for (const TLogLine& line : log) {
      if (line.kind == TLogKind::kError) {
        failure = Cp932ToUtf8(line.text);
        break;
      }
    }
  }
  for (const std::string& line : TextLines(kFile, checked.source, checked.diagnostics, failure)) {
    Hold(PlainUtf8(line, "\t"), "a text line with a control byte other than TAB, or no UTF-8");
  }
}

// CP932 to UTF-8 and back, the encodings and the maps of units.
void CheckSourceText(std::string_view bytes) {
  const std::string utf8 = Cp932ToUtf8(bytes);
  Hold(ValidUtf8(utf8), "Cp932ToUtf8 gives no UTF-8");
  std::vector<int> unitOf;
  TUncodable uncodable;
  const std::string back = Utf8ToCp932(utf8, &uncodable, &unitOf);
  // Character by character: a character comes back as its bytes, or as the
  // other code of a character with two; anything else as one '?'.
  std::size_t j = 0;
  bool allValid = true;
  // Walks both texts at once, i over the original bytes and j over what came back. The two drift
  // apart at a bad pair, which takes two bytes on the left and one '?' on the right. For "A" and a
  // lead byte cut off at the end, back is "A?".
  for (std::size_t i = 0; i < bytes.size();) {
    bool valid = false;
    const std::size_t length = Cp932At(bytes, i, valid);
    const std::string_view unit = bytes.substr(i, length);
    i += length;
    Hold(j < back.size(), "the round trip ends early");
    if (!valid) {
      allValid = false;
      Hold(back[j] == '?', "a byte that is no character does not come back as '?'");
      ++j;
      continue;
    }
    if (back.compare(j, length, unit) != 0) {
      // Some CP932 characters have two codes, and the way back can give only one of them. Both
      // codes are pairs, so j still moves on by two.
      Hold(length == 2 && j + 2 <= back.size() && Cp932ToUtf8(back.substr(j, 2)) == Cp932ToUtf8(unit),
            "a CP932 character does not come back as itself or its other code");
    }
    j += length;
  }
  Hold(j == back.size(), "the round trip gives more bytes");
  // Held in this direction only: bytes that are no character become U+FFFD, which CP932 cannot
  // hold.
  if (allValid) Hold(uncodable.line == 0, "valid CP932 comes back with a character it cannot hold");

  // The map of UTF-16 units: a unit a byte, one more at the end, in order.
  Hold(unitOf.size() == back.size() + 1, "the map of units is not a byte's each and the end");
  Hold(unitOf.back() == Units(utf8), "the map does not end at the text's units");
  for (std::size_t k = 0; k + 1 < unitOf.size(); ++k) {
    Hold(unitOf[k] <= unitOf[k + 1], "the map of units goes back");
  }
  // At each character's start both maps lead to each other.
  for (std::size_t k = 0; k < back.size(); ++k) {
    // A byte with the same unit as the one before it is the second of a pair. ByteOfUnit leads to
    // the pair's first byte, so the round trip can only hold at a start.
    if (k > 0 && unitOf[k] == unitOf[k - 1]) continue;
    const int unit = UnitOfByte(unitOf, k);
    Hold(ByteOfUnit(unitOf, unit) == k, "ByteOfUnit does not lead back to a character's start");
  }
  Hold(ByteOfUnit(unitOf, unitOf.back()) == back.size(), "the end's unit does not lead to the bytes' end");
  Hold(UnitOfByte(unitOf, back.size()) == unitOf.back(), "the bytes' end does not lead to the end's unit");

  const TSourceText source = DecodeSource(bytes);
  Hold(source.encoding == SourceEncoding(bytes), "DecodeSource judges the encoding otherwise");
  Hold(ValidUtf8(source.text), "DecodeSource gives no UTF-8");
  if (source.encoding == TSourceEncoding::kShiftJis) {
    Hold(source.text == utf8, "Shift_JIS bytes decode otherwise than Cp932ToUtf8");
  } else if (ValidUtf8(bytes)) {
    // A leading byte order mark is dropped in decoding, so the expected text begins after its
    // three bytes.
    const bool mark = bytes.substr(0, 3) == "\xEF\xBB\xBF";
    Hold(source.text == bytes.substr(mark ? 3 : 0), "UTF-8 bytes do not decode to themselves");
  }
  Hold(TextToUtf8(bytes) == source.text, "TextToUtf8 is not DecodeSource's text");
}

// Each finding's place lies in its line: start before end, all three ways.
void CheckPlaces(const TChecked& checked, bool unitsAreCharacters, int textUnits) {
  // Places and diagnostics are parallel lists, the place at i belonging to the diagnostic at i.
  Hold(checked.places.size() == checked.diagnostics.size(), "a diagnostic without its place");
  for (std::size_t i = 0; i < checked.places.size(); ++i) {
    const TPlace& p = checked.places[i];
    if (p.line < 0) {
      Hold(p.column.byte == 0 && p.end.byte == 0 && p.column.character == 0 && p.end.unit == 0,
            "a place without a line has columns");
      continue;
    }
    Hold(static_cast<std::size_t>(p.line) < checked.source.size(), "a place's line past the source");
    const std::string_view line = checked.source[static_cast<std::size_t>(p.line)];
    // CharacterColumn counts from 1, while a place's columns count from 0. One less than the
    // column at the line's end is the number of characters in the line, the furthest an end may
    // reach.
    const int characters = CharacterColumn(line, line.size()) - 1;
    Hold(p.column.byte <= p.end.byte && p.end.byte <= line.size(), "a place's bytes out of order or past its line");
    Hold(0 <= p.column.character && p.column.character <= p.end.character && p.end.character <= characters,
          "a place's characters out of order or past its line");
    // The bound is the units of the whole text, not of the line, so this is looser than the rules
    // for bytes and characters.
    Hold(0 <= p.column.unit && p.column.unit <= p.end.unit && p.end.unit <= textUnits,
          "a place's units out of order or past the text");
    if (unitsAreCharacters) {
      Hold(p.column.unit == p.column.character && p.end.unit == p.end.character,
            "CP932's units are not its characters");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const TChecked checked = ::Check(std::string(bytes), 0, true);
  // In CP932 a character takes at least one byte and is one unit, so the number of bytes is a
  // sufficient upper bound for the units.
  CheckPlaces(checked, true, static_cast<int>(size));
  CheckCompileFile(bytes, checked);
  CheckDiagnosticForms(checked);
  CheckSourceText(bytes);
  // The editor's text, as the window and the page check it.
  const std::string text = DecodeSource(bytes).text;
  const TChecked edited = CheckEditorText(text);
  // The editor's text is UTF-8 and may hold characters past U+FFFF, each two units but one
  // character. Units and characters are therefore not held equal here, and the bound is counted
  // from the text itself.
  CheckPlaces(edited, false, Units(text));
  CheckDiagnosticForms(edited);
  return 0;
}
