// What the modes of kestrune-cli share: the options as read, the streams,
// where findings go, and the one function each mode runs. uCli.cpp reads
// the options, chooses the mode once and calls it; each mode lives in a
// file of its own (uCliCompile, uCliDump, uCliExport, uCliFix, uCliImport,
// uCliList) and writes only through TOutput.
#ifndef KESTRUNE_CLI_UCLIMODE_H_
#define KESTRUNE_CLI_UCLIMODE_H_

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <new>
#include <string>
#include <vector>

#include "uCli.h"
#include "uCompileFile.h"
#include "uDiagnosticText.h"
#include "uFrontEnd.h"
#include "uInput.h"
#include "uExportFile.h"
#include "uMidiImport.h"
#include "uOutput.h"
#include "uQktReader.h"

/// What a run does, chosen once from its options.
enum class TCliMode { kCompile, kCheck, kDump, kExport, kImport, kList, kFix };

/// The layer's formats that --ID OUT writes from a melody, in the order
/// they write: those the window exports too (the melody file and the MML
/// have modes of their own).
const std::vector<const TExporter*>& CliExporters();

struct TCliOptions {
  TCliMode mode = TCliMode::kCompile;
  std::vector<std::string> files;
  bool hasOutput = false;
  std::string output;  // beside each FILE unless hasOutput
  std::string dump;    // a melody file to turn back into MML
  std::vector<std::string> exports;  // a target for each of CliExporters(), "" for none
  int rtttlVoice = -1;  // the track --rtttl writes, 0-based; -1 the first with notes
  int8_t transpose = 0;
  bool transposeGiven = false;
  std::string importMidi;  // a MIDI file to turn into MML, or to list
  TImportOptions import;
  std::vector<std::string> importOptionsGiven;  // as named: for a FILE that is no MIDI file
  bool check = false;  // --check given
  bool allErrors = false;  // --all-errors: a failing piece's every error
  bool fix = false;           // --fix: each FILE rewritten with its fixes
  bool fixSuggested = false;  // --fix=suggested: those that change the music too
  bool diff = false;          // --diff: the fixes shown, nothing written
  TDiagnosticsFormat format = TDiagnosticsFormat::kText;
  bool help = false;
  bool version = false;
};

/// The streams of a run: in for "-" as a source, out for standard output,
/// terminal whether a terminal shows out.
struct TCliStreams {
  std::istream& in;
  std::ostream& out;
  bool terminal;
};

/// Where the findings of a whole run go: standard error, in the format
/// asked for; json gathers them for one array at the end.
struct TSink {
  TDiagnosticsFormat format;
  std::ostream& error;
  std::vector<TReport> reports;
};

/// One file's lines. The text format prints the lines of old, with "FILE: "
/// before each when several FILEs are given, and excerpts under them that
/// begin with a blank, name their file themselves and take no prefix; gnu
/// and json print findings only.
class TCliLog {
 public:
  TCliLog(TSink& sink, std::ostream& info, const std::string& file, bool prefixed);

  /// A line that says how it went: text only.
  void Info(const std::string& line);
  /// As Info, of a line that names its file itself: never prefixed with it.
  void Named(const std::string& line);
  /// A line of old on standard error that is no finding: text only.
  void Error(const std::string& line);
  /// A finding of the front end's own, which has no place: line as the text
  /// format shows it, text as the others do, and the system's reason, when
  /// there is one, under the line or after the text.
  void Finding(TSeverity severity, const std::string& line, const std::string& text,
               const std::string& reason = std::string());
  /// A failure of the front end's own, as the same text in every format.
  void Failure(const std::string& text, const std::string& reason = std::string());
  /// A compile's log (CompileLog's lines) on source and its diagnostics:
  /// the text format prints each line, info on standard output, with the
  /// excerpt of its finding under it; gnu and json report the findings.
  void Compiled(const TSourceList& source, const std::vector<TDiagnostic>& diagnostics,
                const std::vector<TLogLine>& lines);
  /// What a check that went on past the first error found beyond shown,
  /// the findings Compiled logged: the first error's related places and
  /// notes, then the other errors in file order, each with its own.
  void MoreErrors(const TSourceList& source, const std::vector<TDiagnostic>& all,
                  const std::vector<TDiagnostic>& shown);
  /// An output's refusal, when there is one; true then.
  bool Refused(TOutputRefusal refusal, const std::string& path);

 private:
  void Report(const TReport& report);
  void Write(std::ostream& stream, const std::string& line);

  TSink& sink_;
  std::ostream& info_;
  std::string file_;  // as findings name it
  std::string prefix_;
};

/// Lines of CP932 text (CR LF, or LF) as UTF-8 lines ending in LF, their
/// control bytes shown (VisibleText).
std::string TextForTerminal(const std::string& cp932);

/// The import of a MIDI file's bytes read from path (its name a title when
/// the file has none; standard input has no name); the summary lines are
/// logged as notes. false with the failure logged.
bool ImportLogged(const std::string& path, const std::string& bytes, const TImportOptions& options,
                  TCliLog& log, TImport& imported);

/// The MML of a source to compile, with the transposition the compile
/// adds: its own bytes, or a MIDI file's import, which moves the notes
/// itself. kExitWritten, or the status with the failure logged (an import
/// option on a file that is no MIDI file, a refused import).
int MmlToCompile(TInput& input, const TCliOptions& options, TCliLog& log, std::string& mml,
                 int8_t& transpose);

/// mode run, with a memory shortage reported as the failure it is.
template <typename Run>
int Guarded(TCliLog& log, Run run) {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    log.Failure(OutOfMemoryText());
    return kExitFileError;
  }
}

/// The modes, one file each.
int RunCompile(const TCliOptions& options, TCliStreams& streams, TSink& sink);  // and --check
int RunDump(const TCliOptions& options, TCliStreams& streams, TSink& sink);
int RunExport(const TCliOptions& options, TCliStreams& streams, TSink& sink);
int RunImport(const TCliOptions& options, TCliStreams& streams, TSink& sink);
int RunList(const TCliOptions& options, TCliStreams& streams, TSink& sink);
int RunFix(const TCliOptions& options, TCliStreams& streams, TSink& sink);  // and --diff

#endif  // KESTRUNE_CLI_UCLIMODE_H_
