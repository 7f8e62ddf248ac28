#include <ostream>
#include <utility>

#include "uCliMode.h"
#include "uSourceText.h"
#include "uCompileFile.h"
#include "uMessages.h"
#include "uMidiFile.h"
#include "uMidiImportText.h"

TCliLog::TCliLog(TSink& sink, std::ostream& info, const std::string& file, bool prefixed)
    : sink_(sink), info_(info), file_(InputDisplayName(file)),
      prefix_(prefixed ? file + ": " : std::string()) {}

void TCliLog::Info(const std::string& line) {
  if (sink_.format == TDiagnosticsFormat::kText) Write(info_, line);
}

void TCliLog::Error(const std::string& line) {
  if (sink_.format == TDiagnosticsFormat::kText) Write(sink_.error, line);
}

void TCliLog::Finding(TSeverity severity, const std::string& line, const std::string& text,
                      const std::string& reason) {
  if (sink_.format == TDiagnosticsFormat::kText) {
    Write(sink_.error, line);
    if (!reason.empty()) Write(sink_.error, " " + reason);
    return;
  }
  TReport report;
  report.file = file_;
  report.severity = severity;
  report.message = reason.empty() ? text : text + ": " + reason;
  Report(report);
}

void TCliLog::Failure(const std::string& text, const std::string& reason) {
  Finding(TSeverity::kError, text, text, reason);
}

void TCliLog::Compiled(const TSourceList& source, const std::vector<TDiagnostic>& diagnostics,
                       const std::string& failureLine) {
  if (sink_.format == TDiagnosticsFormat::kText) {
    for (const std::string& line : TextLines(file_, source, diagnostics, failureLine)) {
      Write(sink_.error, line);
    }
    return;
  }
  for (const TDiagnostic& d : diagnostics) Report(ReportOf(file_, source, d));
}

void TCliLog::CompileFailed(const TSourceList& source, const std::vector<TDiagnostic>& diagnostics,
                            const std::vector<std::string>& failureLog) {
  Compiled(source, diagnostics, Cp932ToUtf8(failureLog.front()));
  for (std::size_t i = 1; i < failureLog.size(); ++i) Error(Cp932ToUtf8(failureLog[i]));
}

void TCliLog::CompileFailedAll(const TSourceList& source, const std::vector<TDiagnostic>& diagnostics,
                               const std::vector<std::string>& failureLog) {
  // Compile's own diagnostics, its error's notes among them, end where the
  // second error begins.
  std::size_t others = diagnostics.size();
  for (std::size_t i = 0, errors = 0; i < diagnostics.size() && others == diagnostics.size(); ++i) {
    if (diagnostics[i].severity == TSeverity::kError && ++errors == 2) others = i;
  }
  const auto Show = [&](const TDiagnostic& d, const std::string& failureLine) {
    std::vector<TDiagnostic> placed = {d};
    placed[0].related.clear();
    for (const TDiagnostic::TRelated& r : d.related) {
      TDiagnostic note;
      note.code = r.code;
      note.severity = TSeverity::kNote;
      note.line = r.line;
      note.offset = r.offset;
      note.length = r.length;
      placed.push_back(note);
    }
    if (sink_.format != TDiagnosticsFormat::kText) {
      for (const TDiagnostic& p : placed) Report(ReportOf(file_, source, p));
      return;
    }
    for (const std::string& line : TextLines(file_, source, {placed[0]}, failureLine)) Write(sink_.error, line);
    // A related place is a note with the line it points at.
    for (std::size_t i = 1; i < placed.size(); ++i) {
      Write(sink_.error, std::string(" ") + MessageText(TMessage::kNoteLead) +
                             Cp932ToUtf8(DiagnosticText(placed[i])));
      for (const std::string& line : Excerpt(file_, source, placed[i])) Write(sink_.error, line);
    }
  };
  for (std::size_t i = 0; i < others; ++i) {
    const bool error = diagnostics[i].severity == TSeverity::kError;
    Show(diagnostics[i], error ? Cp932ToUtf8(failureLog.front()) : std::string());
  }
  for (std::size_t i = 1; i < failureLog.size(); ++i) Error(Cp932ToUtf8(failureLog[i]));
  for (std::size_t i = others; i < diagnostics.size(); ++i) {
    const TDiagnostic& d = diagnostics[i];
    Show(d, d.severity == TSeverity::kError ? Cp932ToUtf8(ErrorMessage(d)) : std::string());
  }
}

bool TCliLog::Refused(TOutputRefusal refusal, const std::string& path) {
  if (refusal == TOutputRefusal::kNone) return false;
  Failure(RefusalText(refusal, path), RefusalReason(refusal));
  return true;
}

void TCliLog::Report(const TReport& report) {
  if (sink_.format == TDiagnosticsFormat::kGnu) {
    sink_.error << GnuLine(report) << '\n';
    sink_.error.flush();
  } else {
    sink_.reports.push_back(report);
  }
}

void TCliLog::Write(std::ostream& stream, const std::string& line) {
  // Names and titles are shown, never obeyed: a track name's ESC is "^[".
  if (line.empty() || line[0] != ' ') stream << VisibleText(prefix_);
  stream << VisibleText(line) << '\n';
  stream.flush();
}

std::string TextForTerminal(const std::string& cp932) {
  std::string text;
  for (char c : Cp932ToUtf8(cp932)) {
    if (c != '\r') text += c;
  }
  return VisibleText(text, true);
}

bool ImportLogged(const std::string& path, const std::string& bytes, const TImportOptions& options,
                  TCliLog& log, TImport& imported) {
  TMidiFile file;
  TMidiReadError readError;
  std::string error;
  imported = TImport();
  if (!ReadMidi(bytes, file, readError)) {
    error = MidiReadErrorText(readError);
  } else {
    TImportOptions named = options;
    named.name = InputTitleName(path);
    imported = ImportMidiMml(file, named);
    if (!imported.ok) error = ImportErrorText(imported.error);
  }
  if (!imported.ok) {
    log.Failure(path + ": " + error);
    return false;
  }
  for (const std::string& line : ImportSummaryLines(imported, TSummaryReader::kCommandLine)) {
    log.Finding(TSeverity::kNote, line, line);
  }
  return true;
}

int MmlToCompile(TInput& input, const TCliOptions& options, TCliLog& log, std::string& mml,
                 int8_t& transpose) {
  if (input.kind != TInputKind::kMidi) {
    if (!options.importOptionsGiven.empty()) {
      log.Failure(input.path + ": " + MessageOf(TMessage::kCliNotMidi, {options.importOptionsGiven.front()}));
      return kExitFileError;
    }
    mml = std::move(input.bytes);
    transpose = options.transpose;
    return kExitWritten;
  }
  TImport imported;
  if (!ImportLogged(input.path, input.bytes, options.import, log, imported)) return kExitFileError;
  mml = std::move(imported.mml);
  transpose = 0;  // the import moved the notes
  return kExitWritten;
}
