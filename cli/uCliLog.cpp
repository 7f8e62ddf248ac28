/*
 * Turns what happens to one file into output in the format asked for: lines and excerpts in text,
 * findings alone in gnu and json. Text lines go through Write, except those of Named, which
 * already carry their file's name. The other formats build a TReport for Report, which prints gnu
 * at once and gathers json in the sink that the run's logs share. MoreErrors continues what
 * Compiled has logged, so it must come after it. ImportLogged and MmlToCompile turn a source's
 * bytes into MML and log a failure themselves, so a caller only passes the result on.
 */
#include <algorithm>
#include <ostream>
#include <utility>

#include "uCliMode.h"
#include "uSourceText.h"
#include "uCompileFile.h"
#include "uMessages.h"
#include "uMidiFile.h"
#include "uMidiImportText.h"

// The sink and the info stream are held by reference and must outlive the log. Findings use the
// display name, while the prefix keeps the name as it was given.
TCliLog::TCliLog(TSink& sink, std::ostream& info, const std::string& file, bool prefixed)
    : sink_(sink), info_(info), file_(InputDisplayName(file)),
      prefix_(prefixed ? file + ": " : std::string()) {}

void TCliLog::Info(const std::string& line) {
  if (sink_.format == TDiagnosticsFormat::kText) Write(info_, line);
}

void TCliLog::Named(const std::string& line) {
  if (sink_.format != TDiagnosticsFormat::kText) return;
  info_ << VisibleText(line) << '\n';
  info_.flush();
}

void TCliLog::Error(const std::string& line) {
  if (sink_.format == TDiagnosticsFormat::kText) Write(sink_.error, line);
}

void TCliLog::Finding(TSeverity severity, const std::string& line, const std::string& text,
                      const std::string& reason) {
  if (sink_.format == TDiagnosticsFormat::kText) {
    Write(sink_.error, line);
    // The leading blank makes Write leave out the prefix, which marks the reason as belonging to
    // the line above.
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
    // For a line without a finding, diagnostic may be negative and this wraps to a huge number, so
    // index may be used only where found is true.
    const auto index = static_cast<std::size_t>(line.diagnostic);
    if (sink_.format == TDiagnosticsFormat::kText) {
      Write(line.kind == TLogKind::kInfo ? info_ : sink_.error, text);
      if (!found) continue;
      for (const std::string& detail : FindingDetail(file_, source, diagnostics, index)) {
        Write(sink_.error, detail);
      }
      continue;
    }
    // Here a line with neither a finding nor the kind kWarning is dropped, such as the title and
    // size lines. lead counts bytes of the CP932 text, so the cut below is made before the
    // conversion to UTF-8.
    if (found) {
      Report(ReportOf(file_, source, diagnostics[index]));
      // The notes right after a finding belong to it and have no log line of their own to bring
      // them out. With error, note, note, warning, the error's line reports the first three and
      // stops at the warning.
      for (std::size_t i = index + 1; i < diagnostics.size() && diagnostics[i].severity == TSeverity::kNote; ++i) {
        Report(ReportOf(file_, source, diagnostics[i]));
      }
    } else if (line.kind == TLogKind::kWarning) {
      // A front end's own finding, which has no place.
      Finding(TSeverity::kWarning, text, Cp932ToUtf8(line.text.substr(line.lead)));
    }
  }
}

void TCliLog::MoreErrors(const TSourceList& source, const std::vector<TDiagnostic>& all,
                         const std::vector<TDiagnostic>& shown) {
  // One error (or note) with its related places as notes that point at
  // their lines.
  const auto Show = [&](const TDiagnostic& d, bool withItself) {
    // The finding itself, if wanted, comes first, then its related places in their order; the code
    // below relies on that order.
    std::vector<TDiagnostic> placed;
    if (withItself) placed.push_back(d);
    for (const TDiagnostic::TRelated& r : d.related) {
      TDiagnostic note;
      note.code = r.code;
      note.severity = TSeverity::kNote;
      note.line = r.line;
      note.offset = r.offset;
      note.length = r.length;
      placed.push_back(note);
    }
    // Only the copy loses its related places, as they already follow it as separate notes.
    if (withItself) placed.front().related.clear();
    if (sink_.format != TDiagnosticsFormat::kText) {
      for (const TDiagnostic& p : placed) Report(ReportOf(file_, source, p));
      return;
    }
    // i is the first entry still to be printed as a note with its excerpt: 1 once the finding
    // itself is out, 0 when only its related places are wanted.
    std::size_t i = 0;
    if (withItself && d.severity == TSeverity::kNote) {
      // A note sits under the error before it, as one line.
      Write(sink_.error, std::string(" ") + MessageText(TMessage::kNoteLead) + Cp932ToUtf8(DiagnosticText(d)));
      i = 1;
    } else if (withItself) {
      const std::string line = d.severity == TSeverity::kError ? Cp932ToUtf8(ErrorMessage(d)) : std::string();
      for (const std::string& text : TextLines(file_, source, {placed.front()}, line)) Write(sink_.error, text);
      i = 1;
    }
    for (; i < placed.size(); ++i) {
      Write(sink_.error, std::string(" ") + MessageText(TMessage::kNoteLead) + Cp932ToUtf8(DiagnosticText(placed[i])));
      for (const std::string& text : Excerpt(file_, source, placed[i])) Write(sink_.error, text);
    }
  };
  // The description's error was logged with Compile's own findings; what
  // the check adds to it (where its value came from, what is allowed)
  // follows, then every other finding in file order.
  bool first = true;
  // With errors at 2:11, 2:15 and 3:8, of which Compiled logged the first, this adds only the
  // related places of 2:11, then shows the other two in full.
  for (const TDiagnostic& d : all) {
    const bool logged = std::any_of(shown.begin(), shown.end(), [&d](const TDiagnostic& s) {
      return s.code == d.code && s.line == d.line && s.offset == d.offset && s.severity == d.severity;
    });
    // The first error is taken as logged by its position alone, without a look at logged, so all
    // must begin its errors with the one Compile stopped at.
    if (first && d.severity == TSeverity::kError) {
      first = false;
      Show(d, false);
      continue;
    }
    if (!logged) Show(d, true);
  }
}

bool TCliLog::Refused(TOutputRefusal refusal, const std::string& path) {
  if (refusal == TOutputRefusal::kNone) return false;
  Failure(RefusalText(refusal, path), RefusalReason(refusal));
  return true;
}

// Reached only outside the text format; whatever is not gnu is gathered for the json array.
void TCliLog::Report(const TReport& report) {
  if (sink_.format == TDiagnosticsFormat::kGnu) {
    sink_.error << GnuLine(report) << '\n';
    for (const std::string& line : FixItLines(report)) sink_.error << line << '\n';
    sink_.error.flush();
  } else {
    sink_.reports.push_back(report);
  }
}

void TCliLog::Write(std::ostream& stream, const std::string& line) {
  // Names and titles are shown, never obeyed: a track name's ESC is "^[".
  if (line.empty() || line[0] != ' ') stream << VisibleText(prefix_);
  // Flushing each line keeps the order right when info and error lines reach the same terminal
  // through different streams.
  stream << VisibleText(line) << '\n';
  stream.flush();
}

// Every CR is dropped, not just one before an LF, so "A\r\nB" becomes "A\nB".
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
  // Clears what the caller passed in. When ReadMidi fails nothing else sets ok, so the one check
  // further down covers both failures only because a fresh TImport is not ok.
  imported = TImport();
  if (!ReadMidi(bytes, file, readError)) {
    error = MidiReadErrorText(readError);
  } else {
    // The caller's options are const, so the title name taken from the path goes into a copy.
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

// On failure mml and transpose are left as they were. On success with MML the bytes are moved out,
// so input.bytes must not be read afterwards.
int MmlToCompile(TInput& input, const TCliOptions& options, TCliLog& log, std::string& mml,
                 int8_t& transpose) {
  if (input.kind != TInputKind::kMidi) {
    // The import options would have no effect here, so they are refused rather than ignored; only
    // the first one given is named.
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
  // Handing on options.transpose as well would move the notes twice: -t 2 would raise them by 4.
  transpose = 0;  // the import moved the notes
  return kExitWritten;
}
