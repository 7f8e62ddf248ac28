/*
 * Compiles one MML file into a melody file and reports the run as ordered log lines. CompileFile
 * settles the target, refuses to overwrite the source, then reads, checks and perhaps writes.
 * CompileLog turns the checked result into lines, and their diagnostic numbers index the same list
 * that CompileFile hands back. The log has to be built after the write, whose success decides its
 * last line, and before the checked fields are moved out.
 */
#include "uCompileFile.h"

#include <utility>

#include "uDiagnosticText.h"
#include "uMessages.h"

std::string QktFileName(const std::string& path) {
#ifdef _WIN32
  static const char kSeparators[] = "/\\:";
#else
  static const char kSeparators[] = "/";
#endif
  const std::size_t dot = path.rfind('.');
  const std::size_t separator = path.find_last_of(kSeparators);
  // A dot before the last separator belongs to a folder: in "/home/u.d/song" the dot is at 7 and
  // the separator at 9, so ".qkt" is appended instead of cutting the path at "u".
  if (dot == std::string::npos ||
      (separator != std::string::npos && dot < separator)) {
    return path + ".qkt";
  }
  return path.substr(0, dot) + ".qkt";
}

// These are filled during static initialization, so a static initializer in another source file
// can't count on them being set yet.
const std::string kLogTitle = MessageCp932(TMessage::kLogTitle);
const std::string kLogWritten = MessageCp932(TMessage::kLogWritten);
const std::string kLogFailed = MessageCp932(TMessage::kLogFailed);
const std::string kLogNoTitle = MessageCp932(TMessage::kLogNoTitle);

std::string SizeLine(std::size_t bytes) {
  return Utf8ToCp932(MessageOf(TMessage::kLogSize, {std::to_string(bytes)}));
}

std::vector<std::string> FailureLog(const std::vector<std::string>& messages) {
  std::vector<std::string> log = messages;
  log.push_back(kLogFailed);
  return log;
}

const char* LogKindName(TLogKind kind) {
  switch (kind) {
    case TLogKind::kWarning: return "warning";
    case TLogKind::kError: return "error";
    case TLogKind::kInfo: break;
  }
  return "info";
}

bool WritesMelodyFile(const TChecked& checked) { return checked.ok && !checked.title.empty(); }

std::vector<TLogLine> CompileLog(const TChecked& checked, TLogEnd end) {
  static const std::string lead = MessageCp932(TMessage::kWarningLead);
  std::vector<TLogLine> lines;
  const std::vector<TDiagnostic>& diagnostics = checked.diagnostics;
  auto addWarning = [&](std::size_t i) {
    lines.push_back({TLogKind::kWarning, FindingLine(diagnostics[i]), static_cast<int>(i), lead.size()});
  };
  auto addWarnings = [&] {
    for (std::size_t i = 0; i < diagnostics.size(); ++i) {
      if (diagnostics[i].severity == TSeverity::kWarning) addWarning(i);
    }
  };
  if (!checked.ok) {
    const std::vector<std::string> failure = FailureLog(checked.messages);
    bool placed = false;
    // Walks the diagnostics in their own order so that warnings keep their place around the error.
    // Only the first error diagnostic gets the message; with no messages, failure.front() would be
    // kLogFailed, which must not be tied to a diagnostic.
    for (std::size_t i = 0; i < diagnostics.size(); ++i) {
      const TDiagnostic& d = diagnostics[i];
      if (d.severity == TSeverity::kWarning) {
        addWarning(i);
      } else if (d.severity == TSeverity::kError && !placed && !checked.messages.empty()) {
        lines.push_back({TLogKind::kError, failure.front(), static_cast<int>(i)});
        placed = true;
      }
    }
    // The converter's message stands even where no diagnostic is found for it.
    for (std::size_t i = placed ? 1 : 0; i < failure.size(); ++i) lines.push_back({TLogKind::kError, failure[i]});
    return lines;
  }
  if (end != TLogEnd::kFindings && checked.title.empty()) {
    // The line this outcome has always begun with; the converter's warnings
    // (an ignored title line, say) follow it as its detail.
    const bool led = kLogNoTitle.compare(0, lead.size(), lead) == 0;
    // lead must be 0 when the text doesn't start with the warning lead, or a reader dropping that
    // many bytes would cut into the message.
    lines.push_back({TLogKind::kWarning, kLogNoTitle, -1, led ? lead.size() : 0});
    addWarnings();
    return lines;
  }
  addWarnings();
  if (end == TLogEnd::kFindings) return lines;
  lines.push_back({TLogKind::kInfo, kLogTitle + checked.title});
  lines.push_back({TLogKind::kInfo, SizeLine(checked.melody.size())});
  if (end == TLogEnd::kWritten) lines.push_back({TLogKind::kInfo, kLogWritten});
  return lines;
}

TCompileFileResult CompileFile(const std::string& path, int8_t transpose, const std::string& target,
                               const TFileAccess& access) {
  TCompileFileResult result;
  result.target = target.empty() ? QktFileName(path) : target;
  // piece.qkt holding MML, or -o naming the source: a save would lose it.
  if (access.same(path, result.target)) {
    result.outcome = TCompileOutcome::kOutputIsInput;
    return result;
  }
  std::string bytes;
  if (!access.read(path, bytes, result.error)) {
    result.outcome = TCompileOutcome::kCannotRead;
    return result;
  }
  TChecked checked = Check(std::move(bytes), transpose, false);
  // A piece without a title converts but writes no file: an older one is
  // left as it was.
  bool written = false;
  if (!checked.ok) {
    result.outcome = TCompileOutcome::kFailed;
  } else if (!WritesMelodyFile(checked)) {
    result.outcome = TCompileOutcome::kNoTitle;
  } else {
    written = access.write(result.target, checked.melody, result.error);
    result.outcome = written ? TCompileOutcome::kWritten : TCompileOutcome::kCannotWrite;
  }
  // A failed write gives kSized, so the log stops after the size line.
  result.lines = CompileLog(checked, written ? TLogEnd::kWritten : TLogEnd::kSized);
  for (const TLogLine& line : result.lines) {
    // The missing title line is a warning too, but its diagnostic is -1, so it stays in log while
    // warnings tied to a diagnostic are left to lines.
    if (line.kind != TLogKind::kWarning || line.diagnostic < 0) result.log.push_back(line.text);
  }
  result.title = std::move(checked.title);
  result.melody = std::move(checked.melody);
  result.diagnostics = std::move(checked.diagnostics);
  result.source = std::move(checked.source);
  return result;
}
