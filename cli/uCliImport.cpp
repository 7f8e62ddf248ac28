// --import-midi IN.mid [-o OUT.mml]: the MML of a MIDI file, UTF-8 on
// standard output or a Shift_JIS file; what was lost goes to standard error.
#include <ostream>
#include <string>

#include "uCliMode.h"

namespace {

int ImportMidiFile(const TCliOptions& options, TCliStreams& streams, TCliLog& log) {
  const TOutput output(options.output, streams.out, streams.terminal);
  // -o IN.mid would put MML where its MIDI file was.
  if (options.hasOutput && log.Refused(output.Refusal(options.importMidi, false), output.Path())) {
    return kExitFileError;
  }
  TInput input;
  int reason = 0;
  if (!ReadInput(options.importMidi, streams.in, input, reason)) {
    log.Failure(CannotOpenText(options.importMidi), SystemErrorText(reason));
    return kExitFileError;
  }
  TImport imported;
  if (!ImportLogged(options.importMidi, input.bytes, options.import, log, imported)) return kExitFileError;
  if (!options.hasOutput) {
    streams.out << TextForTerminal(imported.mml);
    streams.out.flush();
    return kExitWritten;  // lost bytes are RunCli's to report, with the reason
  }
  if (!output.Write(imported.mml, reason)) {
    // "-" too, as the compile says it: no failure goes without its reason.
    log.Failure(CannotCreateText(output.Path()), SystemErrorText(reason));
    return kExitFileError;
  }
  return kExitWritten;
}

}  // namespace

int RunImport(const TCliOptions& options, TCliStreams& streams, TSink& sink) {
  TCliLog log(sink, streams.out, options.importMidi, false);
  return Guarded(log, [&] { return ImportMidiFile(options, streams, log); });
}
