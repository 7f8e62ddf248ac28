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
  std::vector<std::string> log;  // CP932 lines, in order
  std::string title;             // CP932, as TCompiled gives it
  std::string melody;            // the melody file's bytes, once compiled
  std::string target;            // where the melody file goes
  int error = 0;                 // errno of kCannotRead or kCannotWrite; 0 when unknown
  std::vector<TDiagnostic> diagnostics;  // the converter's, once compiled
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
