// --fix: each MML FILE rewritten in place with the fixes of its findings,
// through the one safe save, then checked as --check would; --diff prints
// the changes and writes nothing.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "uCheck.h"
#include "uCliMode.h"
#include "uCompileFile.h"
#include "uFixText.h"
#include "uMessages.h"
#include "uSourceText.h"

namespace {

int FixOneFile(const std::string& file, const TCliOptions& options, TCliStreams& streams, TCliLog& log) {
  // The file itself is the output: only a device or pipe in its place is
  // refused, before anything is read.
  const TOutput output(file, streams.out, streams.terminal);
  if (!options.diff && log.Refused(output.Refusal("-", false), output.Path())) return kExitFileError;
  TInput input;
  int reason = 0;
  if (!ReadInput(file, streams.in, input, reason)) {
    log.Failure(CannotOpenText(file), ReadErrorText(reason));
    return kExitFileError;
  }
  // A melody or MIDI file is never rewritten as if it were text.
  if (input.kind != TInputKind::kMml) {
    log.Failure(MessageOf(TMessage::kFixNotMml, {file}));
    return kExitFileError;
  }
  const TFixedText fixed = FixText(input.bytes, options.fixSuggested);
  const std::string name = InputDisplayName(file);
  if (options.diff) {
    // The file's bytes are Shift_JIS (or UTF-8, which the fix turns into
    // it): both sides are shown decoded, as a terminal can read them.
    const std::string diff = UnifiedDiff(name, DecodeSource(input.bytes).text, DecodeSource(fixed.bytes).text);
    streams.out << VisibleText(diff, true);
    streams.out.flush();
  } else if (fixed.bytes != input.bytes) {
    int error = 0;
    if (!output.Write(fixed.bytes, error)) {
      log.Failure(CannotCreateText(file), SystemErrorText(error));
      return kExitFileError;
    }
  }
  for (const TMadeFix& made : fixed.made) {
    const std::string where =
        made.line > 0 ? name + ":" + std::to_string(made.line) + ":" + std::to_string(made.column) : name;
    log.Named(MessageOf(TMessage::kFixMade, {where, made.text}));
  }
  if (fixed.undone) {
    const std::string text = MessageOf(TMessage::kFixUndone, {std::to_string(fixed.rounds + 1)});
    log.Finding(TSeverity::kWarning, WarningLine(text), text);
  }
  if (fixed.made.empty()) {
    log.Named(MessageOf(TMessage::kFixNothing, {name}));
  } else {
    const TMessage summary = options.diff ? TMessage::kFixWouldFix : TMessage::kFixWritten;
    log.Named(MessageOf(summary, {name, std::to_string(fixed.made.size())}));
  }

  // What is left, as --check shows it; a failure's closing line speaks of
  // a melody file, which --fix never writes.
  const TChecked checked = Check(fixed.bytes);
  std::vector<TLogLine> lines = CompileLog(checked, TLogEnd::kFindings);
  if (!lines.empty() && lines.back().text == kLogFailed) lines.pop_back();
  log.Compiled(checked.source, checked.diagnostics, lines);
  return checked.ok ? kExitWritten : kExitNotWritten;
}

}  // namespace

int RunFix(const TCliOptions& options, TCliStreams& streams, TSink& sink) {
  // The diff has standard output to itself.
  std::ostream& info = options.diff ? sink.error : streams.out;
  const bool several = options.files.size() > 1;
  int status = kExitWritten;
  for (const std::string& file : options.files) {
    TCliLog log(sink, info, file, several);
    status = std::max(status, Guarded(log, [&] { return FixOneFile(file, options, streams, log); }));
  }
  return status;
}
