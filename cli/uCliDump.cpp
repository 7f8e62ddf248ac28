// --dump QKT [-o OUT.mml]: the MML of a melody file, which compiles to the
// same bytes.
#include <ostream>
#include <string>

#include "uCliMode.h"
#include "uDecompile.h"
#include "uMelodyText.h"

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
  if (!ReadMelodyText(input.bytes, melody, error)) {
    log.Finding(TSeverity::kError, options.dump + ": " + error, error);
    return kExitNotWritten;
  }
  const TDecompiled mml = DecompileFile(input.bytes, melody);
  for (const TLost& lost : mml.lost) {
    const std::string text = LostText(lost);
    log.Finding(TSeverity::kWarning, WarningLine(text), text);
  }
  if (!options.hasOutput) {
    streams.out << TextForTerminal(mml.mml);
    streams.out.flush();
    return kExitWritten;
  }
  if (!output.Write(mml.mml, reason)) {
    // "-" too, as the compile says it: no failure goes without its reason.
    log.Failure(CannotCreateText(output.Path()), SystemErrorText(reason));
    return kExitFileError;
  }
  return kExitWritten;
}

}  // namespace

int RunDump(const TCliOptions& options, TCliStreams& streams, TSink& sink) {
  TCliLog log(sink, streams.out, options.dump, false);
  return Guarded(log, [&] { return DumpMelody(options, streams, log); });
}
