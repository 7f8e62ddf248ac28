// --wav OUT, --midi OUT, --rtttl OUT (any of CliExporters(), each once): FILE, MML
// compiled in memory, a melody file, or a MIDI file imported and compiled,
// as its sound or its notes.
#include <iterator>
#include <ostream>
#include <string>
#include <utility>

#include "uCliMode.h"
#include "uCompileFile.h"
#include "uCheck.h"
#include "uDecompile.h"
#include "uExportFile.h"
#include "uMelodyText.h"
#include "uMidiFile.h"
#include "uRender.h"

namespace {

// input as exporter's file into output, refused before any file is touched
// when the melody makes none; false with the reason.
bool SaveTo(const TExporter& exporter, const TExportInput& input, const TOutput& output, std::string& reason) {
  if (reason = ExportRefusal(exporter, input); !reason.empty()) return false;
  if (exporter.write != nullptr) {
    return output.WriteFrom([&](int fd, std::string& error) { return exporter.write(fd, input, error); }, reason);
  }
  std::string bytes;
  if (!exporter.bytes(input, bytes, reason)) return false;
  int error = 0;
  if (output.Write(bytes, error)) return true;
  reason = SystemErrorText(error);
  return false;
}

// The melody of input, logged as the compile logs it; kExitWritten, or the
// status with the failure logged.
int MelodyOf(TInput& input, const TCliOptions& options, TCliLog& log, std::string& bytes, TMelody& melody) {
  if (input.kind == TInputKind::kMelody) {
    bytes = std::move(input.bytes);
  } else {
    std::string mml;
    int8_t transpose = 0;
    if (const int status = MmlToCompile(input, options, log, mml, transpose); status != kExitWritten) {
      return status;
    }
    TChecked checked = Check(std::move(mml), transpose, false);
    log.Compiled(checked.source, checked.diagnostics, CompileLog(checked, TLogEnd::kFindings));
    if (!checked.ok) return kExitNotWritten;
    bytes = std::move(checked.melody);
  }
  std::string error;
  if (!ReadMelodyText(bytes, melody, error)) {
    // The offset is of the melody file, which for MML exists only in memory.
    if (input.kind != TInputKind::kMelody) error = MadeMelodyUnreadableText(error);
    log.Finding(TSeverity::kError, input.path + ": " + error, error);
    return kExitNotWritten;
  }
  if (melody.droppedBlocks > 0) {
    const std::string dropped = DroppedBlocksText(melody);
    log.Finding(TSeverity::kWarning, WarningLine(dropped), dropped);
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
  std::string bytes;
  TMelody melody;
  if (const int status = MelodyOf(input, options, log, bytes, melody); status != kExitWritten) return status;
  const TExportInput exported{bytes, melody, {options.rtttlVoice, InputTitleName(file)}};
  for (std::size_t i = 0; i < CliExporters().size(); ++i) {
    const std::string& target = options.exports[i];
    if (target.empty()) continue;
    std::string error;
    if (!SaveTo(*CliExporters()[i], exported, TOutput(target, streams.out, streams.terminal), error)) {
      log.Failure(CannotCreateText(target), error);
      return kExitFileError;
    }
    // What the file leaves out is a warning, as the reader's dropped blocks are.
    if (const std::string note = ExportNote(*CliExporters()[i], exported); !note.empty()) {
      log.Finding(TSeverity::kWarning, WarningLine(note), note);
    }
    log.Info(CliExporters()[i]->written);
  }
  return kExitWritten;
}

}  // namespace

const std::vector<const TExporter*>& CliExporters() {
  static const std::vector<const TExporter*> rows = [] {
    std::vector<const TExporter*> exporters;
    for (std::size_t i = 0; i < kExporterCount; ++i) {
      if (kExporters[i].command != nullptr) exporters.push_back(&kExporters[i]);
    }
    return exporters;
  }();
  return rows;
}

int RunExport(const TCliOptions& options, TCliStreams& streams, TSink& sink) {
  // A sound on standard output pushes the log's lines to standard error.
  bool toStandardOutput = false;
  for (const std::string& target : options.exports) toStandardOutput = toStandardOutput || target == "-";
  TCliLog log(sink, toStandardOutput ? sink.error : streams.out, options.files.front(), false);
  return Guarded(log, [&] { return ExportMelody(options, streams, log); });
}
