// The compile command on one file, as both front ends run it: read the MML
// file, compile it, say how it went in the log's lines, and save the melody
// file whole or not at all beside it (or where the caller says).
#ifndef KESTRUNE_FRONTEND_UCOMPILEFILE_H_
#define KESTRUNE_FRONTEND_UCOMPILEFILE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "uCheck.h"
#include "uFrontEnd.h"
#include "uMMLCnv.h"
#include "uSourceList.h"

/// path with the extension of its last part replaced by ".qkt", or ".qkt"
/// appended when that part has no ".". Separators are "/" (and "\" and ":"
/// on Windows); path is UTF-8, so no byte of a multi-byte character matches.
std::string QktFileName(const std::string& path);

/// Log lines of the compile command, CP932 like the converter's messages,
/// from the message catalogue.
extern const std::string kLogTitle;    // followed by the title
extern const std::string kLogWritten;  // after the melody file was saved
extern const std::string kLogFailed;   // after the converter's one message
extern const std::string kLogNoTitle;  // success, but no file without a title

/// The size line, "QKTファイルのサイズ：%dBytes" with the size filled in.
std::string SizeLine(std::size_t bytes);
/// The log of a failed compile: the converter's messages, then kLogFailed.
std::vector<std::string> FailureLog(const std::vector<std::string>& messages);

/// What a line of a compile's log is: a warning, the error (and the lines
/// that follow it) or a line that says how it went, which the command line
/// writes on standard output.
enum class TLogKind { kWarning, kError, kInfo };

/// One line of a compile's log.
struct TLogLine {
  TLogKind kind = TLogKind::kInfo;
  std::string text;      // CP932, as the log writes it
  int diagnostic = -1;   // the diagnostic it reports, -1 for none; its excerpt follows in the text format
  std::size_t lead = 0;  // bytes of the lead ("警告：") that a report without a place leaves out
};

/// "warning", "error" or "info".
const char* LogKindName(TLogKind kind);

/// How far a compile's log goes once the melody is made.
enum class TLogEnd {
  kFindings,  // the findings only: a melody made in memory, for its sound or notes
  kSized,     // then the title and size lines (or kLogNoTitle first): not saved
  kWritten,   // and kLogWritten: the melody file saved
};

/// Whether a compile writes its melody file: it compiled, and the piece has
/// a title (a piece without one converts but writes nothing).
bool WritesMelodyFile(const TChecked& checked);

/// The lines a compile prints for checked, in the command line's order,
/// less the excerpts: the converter's warnings and its one error where it
/// found them, then kLogFailed; or, compiled and past kFindings, kLogNoTitle
/// and the warnings for a piece without a title, else the warnings, the
/// title and the size, and kLogWritten for kWritten. Every front end shows
/// these and no others.
std::vector<TLogLine> CompileLog(const TChecked& checked, TLogEnd end);

/// How the compile command on one file ended.
enum class TCompileOutcome {
  kCannotRead,   // the MML file could not be read; no log lines
  kOutputIsInput,  // the melody file would replace the MML file itself; nothing read or written
  kFailed,       // the converter's message and kLogFailed; nothing written
  kNoTitle,      // compiled, but kLogNoTitle and nothing written
  kWritten,      // the title, size and kLogWritten lines; the melody file saved
  kCannotWrite,  // the title and size lines, but the melody file could not be saved
};

struct TCompileFileResult {
  TCompileOutcome outcome = TCompileOutcome::kCannotRead;
  std::vector<TLogLine> lines;   // the whole log, CompileLog's, as far as it went
  std::vector<std::string> log;  // CP932: its lines less the warnings, which a window marks instead
  std::string title;             // CP932, as TCompiled gives it
  std::string melody;            // the melody file's bytes, once compiled
  std::string target;            // where the melody file goes
  int error = 0;                 // errno of kCannotRead or kCannotWrite; 0 when unknown
  std::vector<TDiagnostic> diagnostics;  // the converter's, once compiled; lines point into them
  TSourceList source;                    // the lines they point into
};

/// Where the source comes from and the melody file goes: plain files unless
/// a front end says otherwise (standard input and output, say). A failing
/// read or write sets error to its errno, or leaves it 0; same tells
/// whether the target is the source itself.
struct TFileAccess {
  std::function<bool(const std::string& path, std::string& bytes, int& error)> read =
      [](const std::string& path, std::string& bytes, int& error) {
        return ReadWholeFile(path, bytes, &error);
      };
  std::function<bool(const std::string& path, std::string_view bytes, int& error)> write =
      [](const std::string& path, std::string_view bytes, int& error) {
        return SaveWholeFile(path, bytes, &error);
      };
  std::function<bool(const std::string& path, const std::string& target)> same =
      [](const std::string& path, const std::string& target) { return SameFile(path, target); };
};

/// Reads the MML file at path, compiles it with transpose and, when it has a
/// title, writes the melody file to target, or to QktFileName(path) when
/// target is empty. A front end shows result.log as it is and reports
/// kCannotRead and kCannotWrite in its own words.
TCompileFileResult CompileFile(const std::string& path, int8_t transpose,
                               const std::string& target = std::string(),
                               const TFileAccess& access = TFileAccess());

#endif  // KESTRUNE_FRONTEND_UCOMPILEFILE_H_
