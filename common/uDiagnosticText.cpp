#include "uDiagnosticText.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "uFrontEnd.h"
#include "uMessages.h"
#include "uSourceText.h"
#include "uMMLLines.h"

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
constexpr int kTabStop = 8;
constexpr int kGutterDigits = 4;  // the line number's room, as gcc gives it

// The characters a terminal shows two columns wide: East Asian Wide and
// Fullwidth, as far as CP932 reaches and the blocks around it. Ambiguous
// ones (Greek, box drawing, circled digits) take one, as terminals take
// them unless told otherwise.
struct Range {
  char32_t first;
  char32_t last;
};
const Range kWide[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

int Width(char32_t c) {
  const Range* range = std::upper_bound(std::begin(kWide), std::end(kWide), c,
                                        [](char32_t x, const Range& r) { return x < r.first; });
  return range != std::begin(kWide) && c <= (range - 1)->last ? 2 : 1;
}

// The next character of UTF-8 text at i, and its length in bytes; a byte
// that starts none is one character of its own, U+FFFD.
char32_t NextCharacter(std::string_view text, std::size_t i, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[i]);
  length = 1;
  if (lead < 0x80) return lead;
  const std::size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (size == 0 || lead > 0xF4 || i + size > text.size()) return 0xFFFD;
  char32_t c = lead & (0x7F >> size);
  for (std::size_t k = 1; k < size; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (next & 0x3F);
  }
  // Overlong forms and surrogates are no characters either.
  static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[size] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFD;
  length = size;
  return c;
}

// A line is shown whole up to this many bytes; a longer one only so many
// bytes either side of the command, with kCut where it was cut.
constexpr std::size_t kLongestShownLine = 240;
constexpr std::size_t kShownAround = 60;
constexpr std::string_view kCut = "...";

// A source line as the terminal shows it, built a piece at a time so that
// the column where each piece starts is known.
struct TShownLine {
  std::string text;  // UTF-8
  int columns = 0;   // display columns so far

  // Appends CP932 bytes: TABs to the next stop, and what would move the
  // cursor (control characters) as U+FFFD.
  void Append(std::string_view cp932) {
    while (!cp932.empty()) {
      if (cp932[0] == '\t') {
        const int next = (columns / kTabStop + 1) * kTabStop;
        text.append(static_cast<std::size_t>(next - columns), ' ');
        columns = next;
        cp932.remove_prefix(1);
        continue;
      }
      // A TAB is never the second byte of a pair, so cutting there splits
      // no character.
      const std::size_t run = std::min(cp932.find('\t'), cp932.size());
      AppendUtf8(Cp932ToUtf8(cp932.substr(0, run)));
      cp932.remove_prefix(run);
    }
  }

  void AppendUtf8(std::string_view utf8) {
    for (std::size_t i = 0, length = 0; i < utf8.size(); i += length) {
      const char32_t c = NextCharacter(utf8, i, length);
      if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
        text += kReplacement;
      } else {
        text.append(utf8, i, length);
      }
      columns += Width(c);
    }
  }
};

void AppendJsonString(std::string& json, std::string_view text) {
  json += '"';
  for (std::size_t i = 0, length = 0; i < text.size(); i += length) {
    const char32_t c = NextCharacter(text, i, length);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c == '\n') {
      json += "\\n";
    } else if (c == '\t') {
      json += "\\t";
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {  // DEL and C1 too: a terminal may show it
      static const char kHex[] = "0123456789abcdef";
      json += "\\u00";
      json += kHex[c >> 4];
      json += kHex[c & 0xF];
    } else if (c == 0xFFFD && length == 1) {
      json += "\\ufffd";  // a byte that started no character
    } else {
      json.append(text, i, length);
    }
  }
  json += '"';
}

void AppendJsonNumber(std::string& json, bool located, int value) {
  json += located ? std::to_string(value) : "null";
}

// Text in a fix-it line's quotes, as clang escapes it (llvm's
// write_escaped); bytes from 0x80 on stay, for the UTF-8 they are.
std::string FixItEscaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      escaped += '\\';
      escaped += c;
    } else if (c == '\t') {
      escaped += "\\t";
    } else if (c == '\n') {
      escaped += "\\n";
    } else if (byte < 0x20 || byte == 0x7F) {
      escaped += '\\';
      escaped += static_cast<char>('0' + (byte >> 6 & 7));
      escaped += static_cast<char>('0' + (byte >> 3 & 7));
      escaped += static_cast<char>('0' + (byte & 7));
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace

const char* SeverityName(TSeverity severity) {
  switch (severity) {
    case TSeverity::kError:
      return "error";
    case TSeverity::kWarning:
      return "warning";
    case TSeverity::kNote:
      return "note";
  }
  return "error";
}

const char* FixKindName(TFixKind kind) { return kind == TFixKind::kSafe ? "safe" : "suggested"; }

const std::string kWarningLead = MessageText(TMessage::kWarningLead);

std::string WarningLine(const std::string& text) { return kWarningLead + text; }

std::string FindingLine(const TDiagnostic& d) {
  switch (d.severity) {
    case TSeverity::kWarning: return MessageCp932(TMessage::kWarningLead) + DiagnosticText(d);
    case TSeverity::kNote: return MessageCp932(TMessage::kNoteLead) + DiagnosticText(d);
    case TSeverity::kError: break;
  }
  return DiagnosticText(d);
}

bool ParseDiagnosticsFormat(std::string_view name, TDiagnosticsFormat& format) {
  if (name == "text") {
    format = TDiagnosticsFormat::kText;
  } else if (name == "gnu") {
    format = TDiagnosticsFormat::kGnu;
  } else if (name == "json") {
    format = TDiagnosticsFormat::kJson;
  } else {
    return false;
  }
  return true;
}

TReport ReportOf(const std::string& file, const TSourceList& source, const TDiagnostic& d) {
  TReport report;
  report.file = file;
  report.severity = d.severity;
  report.code = d.code;
  report.message = Cp932ToUtf8(DiagnosticText(d));
  if (d.line >= 0 && static_cast<std::size_t>(d.line) < source.size()) {
    const std::string_view line = source[static_cast<std::size_t>(d.line)];
    report.line = d.line + 1;
    report.column = CharacterColumn(line, d.offset);
    report.endColumn = CharacterColumn(line, d.offset + d.length);
  }
  for (const TFix& fix : d.fixes) {
    TReportFix shown;
    shown.kind = fix.kind;
    shown.message = Cp932ToUtf8(FixText(fix));
    for (const TEdit& e : fix.edits) {
      if (e.line < 0 || static_cast<std::size_t>(e.line) >= source.size()) break;
      const std::string_view line = source[static_cast<std::size_t>(e.line)];
      shown.edits.push_back({e.line + 1, CharacterColumn(line, e.offset), CharacterColumn(line, e.offset + e.length),
                             Cp932ToUtf8(e.text)});
    }
    // A fix with an edit out of the source, or none, repairs nothing here.
    if (!fix.edits.empty() && shown.edits.size() == fix.edits.size()) report.fixes.push_back(std::move(shown));
  }
  return report;
}

std::vector<std::string> FixItLines(const TReport& report) {
  std::vector<std::string> lines;
  for (const TReportFix& fix : report.fixes) {
    for (const TReportEdit& e : fix.edits) {
      const std::string line = std::to_string(e.line);
      lines.push_back("fix-it:\"" + FixItEscaped(report.file) + "\":{" + line + ":" + std::to_string(e.column) + "-" +
                      line + ":" + std::to_string(e.endColumn) + "}:\"" + FixItEscaped(e.text) + "\"");
    }
  }
  return lines;
}

std::string GnuLine(const TReport& report) {
  // A name or message with a control byte or a line break would forge lines.
  std::string line = VisibleText(report.file);
  if (report.line > 0) line += ':' + std::to_string(report.line) + ':' + std::to_string(report.column);
  return line + ": " + SeverityName(report.severity) + ": " + VisibleText(report.message);
}

std::string JsonArray(const std::vector<TReport>& reports) {
  std::string json = "[";
  for (const TReport& report : reports) {
    if (json.size() > 1) json += ",";
    const bool located = report.line > 0;
    json += "\n  {\"file\": ";
    AppendJsonString(json, report.file);
    json += ", \"line\": ";
    AppendJsonNumber(json, located, report.line);
    json += ", \"column\": ";
    AppendJsonNumber(json, located, report.column);
    json += ", \"endColumn\": ";
    AppendJsonNumber(json, located, report.endColumn);
    json += ", \"severity\": \"";
    json += SeverityName(report.severity);
    json += "\", \"code\": ";
    AppendJsonNumber(json, report.code != 0, report.code);
    json += ", \"message\": ";
    AppendJsonString(json, report.message);
    if (!report.fixes.empty()) {
      json += ", \"fixes\": [";
      for (std::size_t f = 0; f < report.fixes.size(); ++f) {
        const TReportFix& fix = report.fixes[f];
        json += f == 0 ? "{\"kind\": \"" : ", {\"kind\": \"";
        json += FixKindName(fix.kind);
        json += "\", \"message\": ";
        AppendJsonString(json, fix.message);
        json += ", \"edits\": [";
        for (std::size_t i = 0; i < fix.edits.size(); ++i) {
          const TReportEdit& e = fix.edits[i];
          json += i == 0 ? "{\"line\": " : ", {\"line\": ";
          json += std::to_string(e.line) + ", \"column\": " + std::to_string(e.column) + ", \"endLine\": " +
                  std::to_string(e.line) + ", \"endColumn\": " + std::to_string(e.endColumn) + ", \"text\": ";
          AppendJsonString(json, e.text);
          json += "}";
        }
        json += "]}";
      }
      json += "]";
    }
    json += "}";
  }
  return json + (reports.empty() ? "]" : "\n]");
}

std::vector<std::string> Excerpt(const std::string& file, const TSourceList& source,
                                 const TDiagnostic& d) {
  if (d.line < 0 || static_cast<std::size_t>(d.line) >= source.size()) return {};
  const std::string_view line = source[static_cast<std::size_t>(d.line)];
  const std::size_t begin = std::min(d.offset, line.size());
  std::size_t end = std::min(d.offset + d.length, line.size());
  // A line longer than a terminal can show is cut around the command (and
  // a command that long after its start), with "..." where it was cut: a
  // line of megabytes would flood the terminal and say nothing more.
  std::size_t from = 0;
  std::size_t to = line.size();
  if (line.size() > kLongestShownLine) {
    if (begin > kShownAround) from = CharacterStart(line, begin - kShownAround);
    if (end - begin > kShownAround) {
      end = to = CharacterStart(line, begin + kShownAround);
    } else if (line.size() - end > kShownAround) {
      to = CharacterStart(line, end + kShownAround);
    }
  }
  TShownLine shown;
  if (from != 0) shown.AppendUtf8(kCut);
  shown.Append(line.substr(from, begin - from));
  const int first = shown.columns;
  shown.Append(line.substr(begin, end - begin));
  const int after = shown.columns;
  shown.Append(line.substr(end, to - end));
  if (to != line.size()) shown.AppendUtf8(kCut);

  std::string number = std::to_string(d.line + 1);
  if (number.size() < kGutterDigits) number.insert(0, kGutterDigits - number.size(), ' ');
  const std::string gutter(number.size(), ' ');
  std::string caret(static_cast<std::size_t>(first), ' ');
  caret += '^';
  caret.append(static_cast<std::size_t>(std::max(after - first - 1, 0)), '~');
  std::vector<std::string> lines = {" " + file + ":" + std::to_string(d.line + 1) + ":" +
                                        std::to_string(CharacterColumn(line, d.offset)),
                                    " " + number + " | " + shown.text, " " + gutter + " | " + caret};
  // Each fix as the line it makes, its edits of other lines left unshown.
  for (const TFix& fix : d.fixes) {
    std::vector<const TEdit*> here;
    for (const TEdit& e : fix.edits) {
      if (e.line == d.line && e.offset <= line.size() && line.size() - e.offset >= e.length) here.push_back(&e);
    }
    if (here.empty()) continue;
    std::sort(here.begin(), here.end(), [](const TEdit* a, const TEdit* b) { return a->offset < b->offset; });
    std::string fixed;
    std::size_t at = 0;
    bool apart = true;  // overlapping edits make no line
    for (const TEdit* e : here) {
      apart = apart && e->offset >= at;
      if (!apart) break;
      fixed.append(line.substr(at, e->offset - at));
      fixed += e->text;
      at = e->offset + e->length;
    }
    if (!apart) continue;
    fixed.append(line.substr(at));
    TShownLine shownFix;
    shownFix.Append(fixed);
    lines.push_back(" " + gutter + " | " + shownFix.text);
  }
  return lines;
}

std::vector<std::string> FindingDetail(const std::string& file, const TSourceList& source,
                                       const std::vector<TDiagnostic>& diagnostics, std::size_t index) {
  std::vector<std::string> lines = Excerpt(file, source, diagnostics[index]);
  for (std::size_t i = index + 1; i < diagnostics.size() && diagnostics[i].severity == TSeverity::kNote; ++i) {
    lines.push_back(" " + Cp932ToUtf8(FindingLine(diagnostics[i])));
  }
  return lines;
}

std::vector<std::string> TextLines(const std::string& file, const TSourceList& source,
                                   const std::vector<TDiagnostic>& diagnostics,
                                   const std::string& failureLine) {
  std::vector<std::string> lines;
  bool failureShown = failureLine.empty();
  for (std::size_t i = 0; i < diagnostics.size(); ++i) {
    const TDiagnostic& d = diagnostics[i];
    switch (d.severity) {
      case TSeverity::kError:
        lines.push_back(failureLine);
        failureShown = true;
        break;
      case TSeverity::kWarning:
        lines.push_back(Cp932ToUtf8(FindingLine(d)));
        break;
      case TSeverity::kNote:
        continue;  // under the finding before it, at whose place it stands
    }
    for (std::string& line : FindingDetail(file, source, diagnostics, i)) lines.push_back(std::move(line));
  }
  // The log's line stands even if no diagnostic is found for it.
  if (!failureShown) lines.push_back(failureLine);
  return lines;
}

int TextColumns(std::string_view utf8) {
  int columns = 0;
  for (std::size_t i = 0, length = 0; i < utf8.size(); i += length) columns += Width(NextCharacter(utf8, i, length));
  return columns;
}
