// --dump QKT [-o OUT.mml]: the MML of a melody file, which compiles to the
// same bytes.
#include <ostream>
#include <string>

#include "uCliMode.h"
#include "uDecompile.h"

namespace {

int DumpMelody(const TCliOptions& options, TCliStreams& streams, TCliLog& log) {
  const TOutput output(options.output, streams.out, streams.terminal);
  // Shift_JIS text, not binary: a terminal may take it.
  if (options.hasOutput && log.Refused(output.Refusal(options.dump, false), output.Path())) {
    return kExitFileError;
  }
  TInput input;
  int reason = 0;
  if (!ReadInput(options.dump, streams.in, input, reason)) {
    log.Failure(CannotOpenText(options.dump), ReadErrorText(reason));
    return kExitFileError;
  }
  // Read as a melody file whatever it looks like: the reader says why not.
  TMelody melody;
  std::string error;
  if (!ReadMelody(input.bytes, melody, error)) {
    log.Finding(TSeverity::kError, options.dump + ": " + error, error);
    return kExitNotWritten;
  }
  const TDecompiled mml = DecompileFile(input.bytes, melody);
  for (const std::string& lost : mml.lost) log.Finding(TSeverity::kWarning, WarningLine(lost), lost);
  if (!options.hasOutput) {
    streams.out << TextForTerminal(mml.mml);
    streams.out.flush();
    return kExitWritten;
  }
  if (!output.Write(mml.mml, reason)) {
    // Standard output that lost bytes fails the run with no line of its
    // own, as it always has.
    if (!output.IsStandardOutput()) log.Failure(CannotCreateText(output.Path()), SystemErrorText(reason));
    return kExitFileError;
  }
  return kExitWritten;
}

}  // namespace

int RunDump(const TCliOptions& options, TCliStreams& streams, TSink& sink) {
  TCliLog log(sink, streams.out, options.dump, false);
  return Guarded(log, [&] { return DumpMelody(options, streams, log); });
}
