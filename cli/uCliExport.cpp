// --wav OUT, --midi OUT (any of kCliExporters, each once): FILE, MML
// compiled in memory, a melody file, or a MIDI file imported and compiled,
// as its sound or its notes.
#include <iterator>
#include <ostream>
#include <string>
#include <utility>

#include "uCliMode.h"
#include "uCompileFile.h"
#include "uCompileText.h"
#include "uDecompile.h"
#include "uExport.h"
#include "uMidiFile.h"
#include "uRender.h"

namespace {

bool SaveWav(const TMelody& melody, const TOutput& output, std::string& reason) {
  // Too long a sound is refused before any file is touched.
  if (RenderedSamples(melody) > kMaxWavSamples) return WriteWav(-1, melody, kSampleRate, reason);
  return output.WriteFrom(
      [&melody](int fd, std::string& error) { return WriteWav(fd, melody, kSampleRate, error); }, reason);
}

bool SaveMidi(const TMelody& melody, const TOutput& output, std::string& reason) {
  std::string bytes;
  if (!MidiFileBytes(melody, bytes, reason)) return false;
  int error = 0;
  if (output.Write(bytes, error)) return true;
  reason = SystemErrorText(error);
  return false;
}

// The melody of input, logged as the compile logs it; kExitWritten, or the
// status with the failure logged.
int MelodyOf(TInput& input, const TCliOptions& options, TCliLog& log, TMelody& melody) {
  std::string bytes;
  if (input.kind == TInputKind::kMelody) {
    bytes = std::move(input.bytes);
  } else {
    std::string mml;
    int8_t transpose = 0;
    if (const int status = MmlToCompile(input, options, log, mml, transpose); status != kExitWritten) {
      return status;
    }
    TCompiled compiled = CompileText(std::move(mml), transpose);
    if (!compiled.ok) {
      log.CompileFailed(compiled.source, compiled.diagnostics, FailureLog(compiled.messages));
      return kExitNotWritten;
    }
    log.Compiled(compiled.source, compiled.diagnostics, std::string());
    bytes = std::move(compiled.melody);
  }
  std::string error;
  if (!ReadMelody(bytes, melody, error)) {
    // The offset is of the melody file, which for MML exists only in memory.
    if (input.kind != TInputKind::kMelody) error = MadeMelodyUnreadableText(error);
    log.Finding(TSeverity::kError, input.path + ": " + error, error);
    return kExitNotWritten;
  }
  if (melody.droppedBlocks > 0) {
    const std::string dropped = DroppedBlocksText(melody);
    log.Finding(TSeverity::kWarning, kWarningLead + dropped, dropped);
  }
  return kExitWritten;
}

int ExportMelody(const TCliOptions& options, TCliStreams& streams, TCliLog& log) {
  const std::string& file = options.files.front();
  for (const std::string& target : options.exports) {
    if (target.empty()) continue;
    if (log.Refused(TOutput(target, streams.out, streams.terminal).Refusal(file, true), target)) {
      return kExitFileError;
    }
  }
  TInput input;
  int reason = 0;
  if (!ReadInput(file, streams.in, input, reason)) {
    log.Failure(CannotOpenText(file), ReadErrorText(reason));
    return kExitFileError;
  }
  TMelody melody;
  if (const int status = MelodyOf(input, options, log, melody); status != kExitWritten) return status;
  for (std::size_t i = 0; i < kCliExporterCount; ++i) {
    const std::string& target = options.exports[i];
    if (target.empty()) continue;
    std::string error;
    if (!kCliExporters[i].save(melody, TOutput(target, streams.out, streams.terminal), error)) {
      log.Failure(CannotCreateText(target), error);
      return kExitFileError;
    }
    log.Info(kCliExporters[i].doneText);
  }
  return kExitWritten;
}

}  // namespace

// A new format is one row here; its option, the usage checks and the run
// follow from it.
const TCliExporter kCliExporters[] = {
    {"wav", "WAVファイルの書き出しが終わりました。", SaveWav},
    {"midi", "MIDIファイルの書き出しが終わりました。", SaveMidi},
};
const std::size_t kCliExporterCount = std::size(kCliExporters);

int RunExport(const TCliOptions& options, TCliStreams& streams, TSink& sink) {
  // A sound on standard output pushes the log's lines to standard error.
  bool toStandardOutput = false;
  for (const std::string& target : options.exports) toStandardOutput = toStandardOutput || target == "-";
  TCliLog log(sink, toStandardOutput ? sink.error : streams.out, options.files.front(), false);
  return Guarded(log, [&] { return ExportMelody(options, streams, log); });
}
