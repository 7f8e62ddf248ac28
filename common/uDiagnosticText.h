// What a compile found, as a front end shows it, in three forms:
//
//   text  the log lines as they always were, each finding's message followed
//         by an excerpt of the source pointing at it, as gcc and clang do
//   gnu   one line a finding, "FILE:LINE:COLUMN: error: TEXT", which editors
//         jump to, and a line for each edit of its fixes, as clang's
//         -fdiagnostics-parseable-fixits writes them
//   json  one array of objects, for tools
//
// A finding with a fix shows it in each: in text as the fixed source line
// under the caret line, in gnu as fix-it lines, in json as "fixes".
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

/// "safe" or "suggested".
const char* FixKindName(TFixKind kind);

/// One edit of a fix as it is reported: the characters from column to
/// endColumn (past the last, so equal for an insertion) of line become
/// text. Lines and columns count as TReport's do.
struct TReportEdit {
  int line = 0;
  int column = 0;
  int endColumn = 0;
  std::string text;  // UTF-8
};

/// A fix as it is reported.
struct TReportFix {
  TFixKind kind = TFixKind::kSafe;
  std::string message;  // what it does, UTF-8
  std::vector<TReportEdit> edits;
};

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
  std::vector<TReportFix> fixes;  // of the converter's diagnostic; none for a front end's finding
};

/// The converter's diagnostic d, found in source, as a report on file.
TReport ReportOf(const std::string& file, const TSourceList& source, const TDiagnostic& d);

/// "FILE:LINE:COLUMN: error: TEXT", or "FILE: error: TEXT" without a place.
std::string GnuLine(const TReport& report);

/// The lines under GnuLine for the edits of report's fixes, one an edit:
/// fix-it:"FILE":{LINE:COLUMN-LINE:END}:"TEXT", the columns in characters
/// as the gnu line counts them, and in the name and text a backslash, a
/// double quote, TAB and LF escaped as "\\", "\"", "\t" and "\n" and
/// other control bytes as three octal digits after a backslash, as clang
/// writes them; the text is UTF-8.
std::vector<std::string> FixItLines(const TReport& report);

/// The reports as one JSON array of objects with file, line, column,
/// endColumn (null without a place), severity, code (null for a front
/// end's own finding) and message, and fixes for a report that has any: an
/// array of objects with kind ("safe" or "suggested"), message and edits,
/// each edit an object with line, column, endLine, endColumn and text;
/// bytes that are no UTF-8 become U+FFFD.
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
/// over it. Under the caret line, a line for each fix of d that edits its
/// source line: that line with the fix's edits made, in the same columns.
/// Empty for a diagnostic without a place.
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
