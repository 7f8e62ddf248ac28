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
                       const std::vector<TLogLine>& lines) {
  for (const TLogLine& line : lines) {
    const std::string text = Cp932ToUtf8(line.text);
    const bool found = line.diagnostic >= 0 && static_cast<std::size_t>(line.diagnostic) < diagnostics.size();
    const auto index = static_cast<std::size_t>(line.diagnostic);
    if (sink_.format == TDiagnosticsFormat::kText) {
      Write(line.kind == TLogKind::kInfo ? info_ : sink_.error, text);
      if (!found) continue;
      for (const std::string& detail : FindingDetail(file_, source, diagnostics, index)) {
        Write(sink_.error, detail);
      }
      continue;
    }
    if (found) {
      Report(ReportOf(file_, source, diagnostics[index]));
      for (std::size_t i = index + 1; i < diagnostics.size() && diagnostics[i].severity == TSeverity::kNote; ++i) {
        Report(ReportOf(file_, source, diagnostics[i]));
      }
    } else if (line.kind == TLogKind::kWarning) {
      // A front end's own finding, which has no place.
      Finding(TSeverity::kWarning, text, Cp932ToUtf8(line.text.substr(line.lead)));
    }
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
