// What a compile found, as a front end shows it, in three forms:
//
//   text  the log lines as they always were, each finding's message followed
//         by an excerpt of the source pointing at it, as gcc and clang do
//   gnu   one line a finding, "FILE:LINE:COLUMN: error: TEXT", which editors
//         jump to
//   json  one array of objects, for tools
//
// Everything here is UTF-8; the source and the converter's texts are decoded
// from CP932 on the way.
#ifndef KESTRUNE_FRONTEND_UDIAGNOSTICTEXT_H_
#define KESTRUNE_FRONTEND_UDIAGNOSTICTEXT_H_

#include <string>
#include <string_view>
#include <vector>

#include "uMMLCnv.h"
#include "uSourceList.h"

enum class TDiagnosticsFormat { kText, kGnu, kJson };

/// "text", "gnu" or "json" as a format; false for any other name.
bool ParseDiagnosticsFormat(std::string_view name, TDiagnosticsFormat& format);

/// "error", "warning" or "note": a severity as every front end names it.
const char* SeverityName(TSeverity severity);

/// One finding as it is reported. Lines and columns count from 1, as
/// editors do; line is 0 for a finding that has no place in the source.
struct TReport {
  std::string file;  // the name as the user gave it
  TSeverity severity = TSeverity::kError;
  int code = 0;       // the converter's code; 0 for a front end's own finding
  int line = 0;
  int column = 0;     // of the command's first character (CharacterColumn)
  int endColumn = 0;  // of the character after its last; column itself for a place
  std::string message;  // without "Error:(k)"
};

/// The converter's diagnostic d, found in source, as a report on file.
TReport ReportOf(const std::string& file, const TSourceList& source, const TDiagnostic& d);

/// "FILE:LINE:COLUMN: error: TEXT", or "FILE: error: TEXT" without a place.
std::string GnuLine(const TReport& report);

/// The reports as one JSON array of objects with file, line, column,
/// endColumn (null without a place), severity, code (null for a front
/// end's own finding) and message; bytes that are no UTF-8 become U+FFFD.
std::string JsonArray(const std::vector<TReport>& reports);

/// The columns a terminal shows UTF-8 text in, a full-width character
/// counted as two.
int TextColumns(std::string_view utf8);

/// What starts a warning's line in the text format, "警告：".
extern const std::string kWarningLead;

/// A front end's own warning (UTF-8) as its line in the text format, after
/// kWarningLead.
std::string WarningLine(const std::string& text);

/// The line of d as every front end writes it, CP932 like the log: a
/// warning's text after its lead "警告：", a note's after "備考：", an
/// error's text alone.
std::string FindingLine(const TDiagnostic& d);

/// The excerpt under the message of d in the text format: its place as
/// " FILE:LINE:COLUMN", the source line with TABs at 8-column stops, and a
/// caret line with "^" under the command's first character and "~" under
/// the rest, a full-width character counted as two columns. Each line
/// begins with a blank, so that a script reading the messages can pass
/// over it. Empty for a diagnostic without a place.
std::vector<std::string> Excerpt(const std::string& file, const TSourceList& source,
                                 const TDiagnostic& d);

/// What the text format shows under the line of diagnostics[index]: its
/// excerpt, then a line for each note that follows it, which stands at its
/// place (" 備考：TEXT").
std::vector<std::string> FindingDetail(const std::string& file, const TSourceList& source,
                                       const std::vector<TDiagnostic>& diagnostics, std::size_t index);

/// The text format of one compile's diagnostics, in the converter's order:
/// a warning as kWarningLead and its text, and the error as failureLine
/// (the log's own line, kept as it is; last when no diagnostic is an
/// error), each followed by its excerpt; a note as one more excerpt line.
std::vector<std::string> TextLines(const std::string& file, const TSourceList& source,
                                   const std::vector<TDiagnostic>& diagnostics,
                                   const std::string& failureLine);

#endif  // KESTRUNE_FRONTEND_UDIAGNOSTICTEXT_H_
