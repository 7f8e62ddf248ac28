// The compile mode, the window's compile command on each FILE, and --check,
// which runs it with a write that writes nothing.
#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "uCliMode.h"
#include "uCompileFile.h"
#include "uCompileText.h"

namespace {

// One FILE; "-" reads standard input, and "-" as the target writes the
// melody bytes to standard output.
int CompileOneFile(const std::string& file, const TCliOptions& options, TCliStreams& streams,
                   TCliLog& log) {
  const bool check = options.mode == TCliMode::kCheck;
  const TOutput output(options.hasOutput ? options.output : QktFileName(file), streams.out,
                       streams.terminal);
  // piece.qkt holding MML, or -o naming the source: a save would lose it.
  if (!check && log.Refused(output.Refusal(file, true), output.Path())) return kExitFileError;
  TInput input;
  int reason = 0;
  if (!ReadInput(file, streams.in, input, reason)) {
    log.Failure(CannotOpenText(file), ReadErrorText(reason));
    return kExitFileError;
  }
  std::string mml;
  int8_t transpose = 0;
  if (const int status = MmlToCompile(input, options, log, mml, transpose); status != kExitWritten) {
    return status;
  }
  TFileAccess access;
  access.read = [&mml](const std::string&, std::string& bytes, int&) {
    bytes = std::move(mml);
    return true;
  };
  access.write = [check, &output](const std::string&, std::string_view bytes, int& error) {
    return check || output.Write(bytes, error);
  };
  access.same = [](const std::string&, const std::string&) { return false; };  // refused above
  const TCompileFileResult result = CompileFile(file, transpose, output.Path(), access);
  switch (result.outcome) {
    case TCompileOutcome::kCannotRead:  // neither: both were asked above
    case TCompileOutcome::kOutputIsInput:
      return kExitFileError;
    default:
      break;
  }
  std::vector<TLogLine> lines = result.lines;
  // --check writes nothing, so it says nothing was written.
  if (check && !lines.empty() && lines.back().text == kLogWritten) lines.pop_back();
  log.Compiled(result.source, result.diagnostics, lines);
  if (options.allErrors && result.outcome == TCompileOutcome::kFailed) {
    // The compile once more, going on past its first error.
    log.MoreErrors(result.source, AllErrorsDiagnostics(result.source, transpose), result.diagnostics);
  }
  switch (result.outcome) {
    case TCompileOutcome::kFailed:
    case TCompileOutcome::kNoTitle:
      return kExitNotWritten;
    case TCompileOutcome::kCannotWrite:
      log.Failure(CannotCreateText(result.target), SystemErrorText(result.error));
      return kExitFileError;
    default:
      return kExitWritten;
  }
}

}  // namespace

int RunCompile(const TCliOptions& options, TCliStreams& streams, TSink& sink) {
  // Melody bytes on standard output push every log line to standard error.
  std::ostream& info = options.hasOutput && options.output == "-" ? sink.error : streams.out;
  const bool several = options.files.size() > 1;
  int status = kExitWritten;
  for (const std::string& file : options.files) {
    TCliLog log(sink, info, file, several);
    // A memory shortage writes nothing; the next file may well fit.
    status = std::max(status, Guarded(log, [&] { return CompileOneFile(file, options, streams, log); }));
  }
  return status;
}
