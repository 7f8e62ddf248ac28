#include "uCli.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "uCompileFile.h"
#include "uCompileText.h"
#include "uDecompile.h"
#include "uDiagnosticText.h"
#include "uExportFile.h"
#include "uFrontEnd.h"
#include "uMidiFile.h"
#include "uMidiImport.h"
#include "uQktFormat.h"
#include "uQktReader.h"
#include "uRender.h"

namespace {

const char kUsage[] =
    "Usage: kestrune-cli [OPTIONS] FILE...\n"
    "Compiles each MML FILE (Shift_JIS text) into a melody file beside it,\n"
    "with the extension replaced by \".qkt\". \"-\" as FILE reads standard input.\n"
    "\n"
    "Options:\n"
    "  -o, --output PATH    write the melody file to PATH (one FILE only);\n"
    "                       \"-\" writes it to standard output\n"
    "      --check          compile and report, but write nothing\n"
    "      --diagnostics-format FORMAT\n"
    "                       text (the default): the messages, each with the\n"
    "                       source line it is about; gnu: FILE:LINE:COLUMN lines\n"
    "                       for editors; json: one array for tools\n"
    "      --dump QKT       print the MML of a melody file, which compiles to the\n"
    "                       same bytes; with -o OUT.mml write it as Shift_JIS\n"
    "      --wav OUT.wav    write the sound of FILE (MML, or a .qkt melody file)\n"
    "      --midi OUT.mid   write FILE as a Standard MIDI File\n"
    "      --rtttl OUT.rtttl\n"
    "                       write one track of FILE as an RTTTL ringtone\n"
    "      --rtttl-voice TRACK\n"
    "                       the track --rtttl writes: its letter (A to Z, [) or\n"
    "                       number from 1 (default: the one track with notes)\n"
    "      --import-midi IN.mid\n"
    "                       print IN.mid as MML (UTF-8), or with -o OUT.mml write\n"
    "                       it as Shift_JIS; what was lost goes to standard\n"
    "                       error. A .mid FILE given to compile is imported so\n"
    "      --list           with --import-midi: print the voices IN.mid offers\n"
    "      --voices N,N...  import these voices (numbers of --list)\n"
    "      --max-voices N   otherwise the N busiest voices (1 to 27; default 4)\n"
    "      --split-chords   notes under a chord's top one as voices of their own\n"
    "      --fit RULE       notes outside o4 c to o6 b: octave (the default: the\n"
    "                       piece moved by octaves, the rest folded), fold (each\n"
    "                       note folded), none (an error)\n"
    "  -t, --transpose N    add N semitones to every note (-128 to 127; default 0;\n"
    "                       for a MIDI file, in place of the octaves chosen)\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Exit status: 0 when every melody file was written, 1 when a piece failed to\n"
    "convert or had no title, 2 for a usage error or a file that could not be\n"
    "read or written.\n";

const char kVersion[] = "kestrune-cli 0.1\n";

struct Options {
  std::vector<std::string> files;
  bool hasOutput = false;
  std::string output;  // beside each FILE unless hasOutput
  std::string dump;    // a melody file to turn back into MML
  std::string wav;     // where the sound of FILE goes
  std::string midi;    // where FILE goes as MIDI
  std::string rtttl;   // where one track of FILE goes as RTTTL
  int rtttlVoice = -1; // that track, 0-based; -1 the one with notes
  int8_t transpose = 0;
  bool transposeGiven = false;
  std::string importMidi;  // a MIDI file to turn into MML
  bool list = false;       // its voices, not its MML
  TImportOptions import;
  bool check = false;  // compile and report, write nothing
  TDiagnosticsFormat format = TDiagnosticsFormat::kText;
  bool help = false;
  bool version = false;
};

// Where the findings of a whole run go: standard error, in the format asked
// for; json gathers them for one array at the end.
struct Sink {
  TDiagnosticsFormat format;
  std::ostream& error;
  std::vector<TReport> reports;
};

// One file's lines. The text format prints the lines of old, with "FILE: "
// before each when several FILEs are given, and excerpts under them that
// begin with a blank, name their file themselves and take no prefix; gnu
// and json print findings only.
class Log {
 public:
  Log(Sink& sink, std::ostream& info, const std::string& file, bool prefixed)
      : sink_(sink), info_(info), file_(file == "-" ? "<stdin>" : file),
        prefix_(prefixed ? file + ": " : std::string()) {}

  /// A line that says how it went: text only.
  void Info(const std::string& line) {
    if (sink_.format == TDiagnosticsFormat::kText) Write(info_, line);
  }
  /// A line of old on standard error that is no finding: text only.
  void Error(const std::string& line) {
    if (sink_.format == TDiagnosticsFormat::kText) Write(sink_.error, line);
  }
  /// A finding of the front end's own, which has no place: line as the text
  /// format shows it, text as the others do, and the system's reason, when
  /// there is one, under the line or after the text.
  void Finding(TSeverity severity, const std::string& line, const std::string& text,
               const std::string& reason = std::string()) {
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
  /// A failure of the front end's own, as the same text in every format.
  void Failure(const std::string& text, const std::string& reason = std::string()) {
    Finding(TSeverity::kError, text, text, reason);
  }
  /// The converter's findings on source; failureLine is the log's line for
  /// its error.
  void Compiled(const TSourceList& source, const std::vector<TDiagnostic>& diagnostics,
                const std::string& failureLine) {
    if (sink_.format == TDiagnosticsFormat::kText) {
      for (const std::string& line : TextLines(file_, source, diagnostics, failureLine)) {
        Write(sink_.error, line);
      }
      return;
    }
    for (const TDiagnostic& d : diagnostics) Report(ReportOf(file_, source, d));
  }

 private:
  void Report(const TReport& report) {
    if (sink_.format == TDiagnosticsFormat::kGnu) {
      sink_.error << GnuLine(report) << '\n';
      sink_.error.flush();
    } else {
      sink_.reports.push_back(report);
    }
  }
  void Write(std::ostream& stream, const std::string& line) {
    if (line.empty() || line[0] != ' ') stream << prefix_;
    stream << line << '\n';
    stream.flush();
  }

  Sink& sink_;
  std::ostream& info_;
  std::string file_;  // as findings name it
  std::string prefix_;
};

bool ParseTranspose(const std::string& text, int8_t& transpose) {
  // Whole decimal numbers only, with an optional sign.
  std::size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  if (i == text.size() || text.size() > 5) return false;
  for (std::size_t j = i; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') return false;
  }
  const int n = std::stoi(text);
  if (n < -128 || n > 127) return false;
  transpose = static_cast<int8_t>(n);
  return true;
}

// A whole number from low to high, as decimal digits.
bool ParseNumber(const std::string& text, int low, int high, int& number) {
  if (text.empty() || text.size() > 3) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  number = std::stoi(text);
  return number >= low && number <= high;
}

// voices -> number (',' number)*
bool ParseVoices(const std::string& text, std::vector<int>& voices) {
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = text.find(',', at);
    int number = 0;
    if (!ParseNumber(text.substr(at, comma - at), 1, 999, number)) return false;
    voices.push_back(number);
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}

// track -> letter ('A'..'[') | number (1..27); track gets it 0-based.
bool ParseTrack(const std::string& text, int& track) {
  if (text.size() == 1 && qkt::IsSelector(static_cast<unsigned char>(text[0]))) {
    track = text[0] - qkt::kFirstSelector;
    return true;
  }
  int number = 0;
  if (!ParseNumber(text, 1, qkt::kTracks, number)) return false;
  track = number - 1;
  return true;
}

// What getopt_long returns for the options that have no letter.
enum : int {
  kDumpOption = 256,
  kWavOption,
  kMidiOption,
  kRtttlOption,
  kRtttlVoiceOption,
  kCheckOption,
  kFormatOption,
  kVersionOption,
  kImportOption,
  kListOption,
  kVoicesOption,
  kMaxVoicesOption,
  kSplitOption,
  kFitOption,
};

const option kLongOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"transpose", required_argument, nullptr, 't'},
    {"check", no_argument, nullptr, kCheckOption},
    {"diagnostics-format", required_argument, nullptr, kFormatOption},
    {"dump", required_argument, nullptr, kDumpOption},
    {"wav", required_argument, nullptr, kWavOption},
    {"midi", required_argument, nullptr, kMidiOption},
    {"rtttl", required_argument, nullptr, kRtttlOption},
    {"rtttl-voice", required_argument, nullptr, kRtttlVoiceOption},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersionOption},
    {"import-midi", required_argument, nullptr, kImportOption},
    {"list", no_argument, nullptr, kListOption},
    {"voices", required_argument, nullptr, kVoicesOption},
    {"max-voices", required_argument, nullptr, kMaxVoicesOption},
    {"split-chords", no_argument, nullptr, kSplitOption},
    {"fit", required_argument, nullptr, kFitOption},
    {nullptr, 0, nullptr, 0},
};
// ':' first: a missing value is told apart from an unknown option.
const char kShortOptions[] = ":o:t:h";

// Why getopt_long refused word, the argument it stopped at, in our words.
std::string Refusal(const std::string& word, int letter) {
  if (letter == 0) {  // a long option no name or more than one name starts with
    const std::string name = word.substr(2, word.find('=') - 2);
    std::string names;
    int matches = 0;
    for (const option* o = kLongOptions; o->name != nullptr; ++o) {
      if (std::string_view(o->name).substr(0, name.size()) != name) continue;
      names += std::string(" '--") + o->name + "'";
      ++matches;
    }
    if (matches > 1) return "option '--" + name + "' is ambiguous; possibilities:" + names;
    return "unknown option '" + word + "'";
  }
  for (const option* o = kLongOptions; o->name != nullptr; ++o) {
    if (o->val == letter && o->has_arg == no_argument && word.compare(0, 2, "--") == 0) {
      return std::string("option '--") + o->name + "' takes no value";
    }
  }
  return std::string("unknown option '-") + static_cast<char>(letter) + "'";
}

// The options as every GNU program reads them, through getopt_long: values
// attached or in the next word, long names abbreviated, short letters
// combined, FILEs before options unless POSIXLY_CORRECT is set, "--" ending
// the options and "-" alone a FILE. Returns the reason of a usage error.
std::string ParseArguments(const std::vector<std::string>& args, Options& options) {
  // getopt_long reorders its words: it gets copies.
  std::vector<std::string> words = args;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());
  // Each run starts afresh, as a test runs many in one process; 0 also has
  // glibc read POSIXLY_CORRECT again. Our own words report the errors.
#ifdef __GLIBC__
  optind = 0;
#else
  optreset = 1;
  optind = 1;
#endif
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
    if (c == -1) break;
    const std::string value = optarg != nullptr ? optarg : "";
    switch (c) {
      case 'o':
        if (value.empty()) return "--output takes a PATH";
        options.hasOutput = true;
        options.output = value;
        break;
      case 't':
        if (!ParseTranspose(value, options.transpose)) {
          return "--transpose takes a whole number from -128 to 127";
        }
        options.transposeGiven = true;
        break;
      case kImportOption:
        if (value.empty()) return "--import-midi takes a PATH";
        options.importMidi = value;
        break;
      case kListOption:
        options.list = true;
        break;
      case kVoicesOption:
        if (!ParseVoices(value, options.import.voices)) return "--voices takes numbers of --list, as 1,3,4";
        break;
      case kMaxVoicesOption:
        if (!ParseNumber(value, 1, kMaxImportVoices, options.import.maxVoices)) {
          return "--max-voices takes a number from 1 to 27";
        }
        break;
      case kSplitOption:
        options.import.splitChords = true;
        break;
      case kFitOption:
        if (value == "octave") {
          options.import.fit = TPitchFit::kOctave;
        } else if (value == "fold") {
          options.import.fit = TPitchFit::kFold;
        } else if (value == "none") {
          options.import.fit = TPitchFit::kNone;
        } else {
          return "--fit takes octave, fold or none";
        }
        break;
      case kRtttlOption:
        if (value.empty()) return "--rtttl takes a PATH";
        options.rtttl = value;
        break;
      case kRtttlVoiceOption:
        if (!ParseTrack(value, options.rtttlVoice)) return "--rtttl-voice takes a track letter (A to Z, [) or 1 to 27";
        break;
      case kDumpOption:
      case kWavOption:
      case kMidiOption: {
        const char* name = c == kDumpOption ? "--dump" : c == kWavOption ? "--wav" : "--midi";
        if (value.empty()) return std::string(name) + " takes a PATH";
        (c == kDumpOption ? options.dump : c == kWavOption ? options.wav : options.midi) = value;
        break;
      }
      case kCheckOption:
        options.check = true;
        break;
      case kFormatOption:
        if (!ParseDiagnosticsFormat(value, options.format)) {
          return "--diagnostics-format takes text, gnu or json";
        }
        break;
      case 'h':
        options.help = true;
        break;
      case kVersionOption:
        options.version = true;
        break;
      case ':':  // at the end of the words, so the last one is the option
        return "missing value after '" + std::string(argv[optind - 1]) + "'";
      default:  // '?'
        return Refusal(argv[optind - 1], optopt);
    }
  }
  options.files.assign(argv.begin() + optind, argv.begin() + argc);

  if (options.help || options.version) return "";
  options.import.transposeSet = options.transposeGiven;
  options.import.transpose = options.transpose;
  if (!options.importMidi.empty()) {
    if (!options.files.empty() || !options.dump.empty() || !options.wav.empty() || !options.midi.empty() ||
        !options.rtttl.empty() || options.check) {
      return "--import-midi goes alone, with -o OUT.mml and the import's options at most";
    }
    if (options.list && options.hasOutput) return "--list prints the voices; --output does not go with it";
    return "";
  }
  if (options.list) return "--list goes with --import-midi";
  if (options.check) {
    if (!options.dump.empty() || !options.wav.empty() || !options.midi.empty() || !options.rtttl.empty()) {
      return "--check goes with FILEs to compile, not with --dump, --wav, --midi or --rtttl";
    }
    if (options.hasOutput) return "--check writes nothing; --output does not go with it";
  }
  if (!options.dump.empty()) {
    if (!options.files.empty() || !options.wav.empty() || !options.midi.empty() || !options.rtttl.empty()) {
      return "--dump goes alone, with -o OUT.mml at most";
    }
    return "";
  }
  if (options.rtttlVoice >= 0 && options.rtttl.empty()) return "--rtttl-voice goes with --rtttl";
  if (!options.wav.empty() || !options.midi.empty() || !options.rtttl.empty()) {
    if (options.files.size() != 1) return "--wav, --midi and --rtttl take one FILE";
    if (options.hasOutput) return "--wav, --midi and --rtttl write no melody file; --output does not go with them";
    return "";
  }
  if (options.files.empty()) return "no FILE given";
  if (options.hasOutput && options.files.size() > 1) return "--output goes with one FILE only";
  if (!options.hasOutput && !options.check &&
      std::find(options.files.begin(), options.files.end(), "-") != options.files.end()) {
    return "reading standard input needs --output";
  }
  return "";
}

// A stream error's reason: errno when the stream's last call left one.
int StreamError() { return errno != 0 ? errno : EIO; }

// A source, "-" for standard input, up to kMaxSourceBytes: an endless one
// is refused with EFBIG before memory runs out.
bool ReadInput(const std::string& file, std::istream& in, std::string& bytes, int& error) {
  if (file != "-") return ReadWholeFile(file, bytes, &error);
  errno = 0;
  bytes.clear();
  char buffer[1 << 16];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    if (bytes.size() + static_cast<std::size_t>(in.gcount()) > kMaxSourceBytes) {
      bytes.clear();
      bytes.shrink_to_fit();
      error = EFBIG;
      return false;
    }
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  if (!in.bad()) return true;
  error = StreamError();
  return false;
}

// Whether a writer's target is the file it is made from.
bool RefusedAsInput(const std::string& source, const std::string& target, Log& log) {
  if (source == "-" || target == "-" || !SameFile(source, target)) return false;
  log.Failure(OutputIsInputText(target));
  return true;
}

bool WriteOutput(std::ostream& out, std::string_view bytes, int& error) {
  errno = 0;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  if (out) return true;
  error = StreamError();
  return false;
}

// The converter's findings and the log of old for a compile that failed:
// the one message (with its excerpt), then kLogFailed.
void LogFailure(Log& log, const TSourceList& source, const std::vector<TDiagnostic>& diagnostics,
                const std::vector<std::string>& failureLog) {
  log.Compiled(source, diagnostics, Cp932ToUtf8(failureLog.front()));
  for (std::size_t i = 1; i < failureLog.size(); ++i) log.Error(Cp932ToUtf8(failureLog[i]));
}

// The import of bytes, a MIDI file read from path; false with error set.
TImport ImportMidiBytes(const std::string& path, const std::string& bytes, TImportOptions options,
                        std::string& error) {
  TMidiFile file;
  TImport imported;
  if (!ReadMidi(bytes, file, error)) return imported;
  options.name = path.substr(path.find_last_of('/') + 1);
  imported = ImportMidi(file, options);
  if (!imported.ok) error = imported.error;
  return imported;
}

// Whether the file at path begins as a MIDI file does; standard input is
// not looked into.
bool StartsLikeMidi(const std::string& path) {
  if (path == "-") return false;
  std::ifstream file(path, std::ios::binary);
  char head[12] = {};
  file.read(head, sizeof head);
  return LooksLikeMidi(std::string_view(head, static_cast<std::size_t>(file.gcount())));
}

// The window's compile command, on one file; "-" reads standard input, and
// as the target writes the melody bytes to standard output. --check runs it
// with a write that writes nothing.
int CompileOneFile(const std::string& file, const Options& options, std::istream& in,
                   std::ostream& out, Log& log) {
  TFileAccess access;
  std::string importError;  // why a MIDI file read gave no MML
  access.read = [&](const std::string& path, std::string& bytes, int& error) {
    if (!ReadInput(path, in, bytes, error)) return false;
    if (!LooksLikeMidi(bytes)) return true;
    // A MIDI file becomes its MML, which compiles as any other would.
    const TImport imported = ImportMidiBytes(path, bytes, options.import, importError);
    if (!imported.ok) {
      error = EINVAL;
      return false;
    }
    for (const std::string& line : imported.summary) log.Finding(TSeverity::kNote, Cp932ToUtf8(line), Cp932ToUtf8(line));
    bytes = imported.mml;
    return true;
  };
  access.write = [&out, &options](const std::string& target, std::string_view bytes, int& error) {
    if (options.check) return true;
    if (target != "-") return SaveWholeFile(target, bytes, &error);
    return WriteOutput(out, bytes, error);
  };
  access.same = [&options](const std::string& path, const std::string& target) {
    return !options.check && path != "-" && target != "-" && SameFile(path, target);
  };
  // The import moves a MIDI file's notes itself.
  const int8_t transpose = StartsLikeMidi(file) ? 0 : options.transpose;
  const TCompileFileResult result =
      CompileFile(file, transpose, options.hasOutput ? options.output : std::string(), access);
  switch (result.outcome) {
    case TCompileOutcome::kCannotRead:
      if (!importError.empty()) {
        log.Failure(file + ": " + importError);
      } else {
        log.Failure(CannotOpenText(file), ReadErrorText(result.error));
      }
      return kExitFileError;
    case TCompileOutcome::kOutputIsInput:
      log.Failure(OutputIsInputText(result.target));
      return kExitFileError;
    case TCompileOutcome::kFailed:
      LogFailure(log, result.source, result.diagnostics, result.log);
      return kExitNotWritten;
    case TCompileOutcome::kNoTitle: {
      // The line this outcome has always begun with; the converter's
      // warnings (an ignored title line, say) follow it as its detail.
      const std::string line = Cp932ToUtf8(kLogNoTitle);
      const std::string lead = kWarningLead;
      const bool led = line.compare(0, lead.size(), lead) == 0;
      log.Finding(TSeverity::kWarning, line, led ? line.substr(lead.size()) : line);
      log.Compiled(result.source, result.diagnostics, std::string());
      return kExitNotWritten;
    }
    case TCompileOutcome::kWritten:
    case TCompileOutcome::kCannotWrite:
      break;
  }
  log.Compiled(result.source, result.diagnostics, std::string());
  for (const std::string& line : result.log) {
    if (options.check && line == kLogWritten) continue;  // nothing was
    log.Info(Cp932ToUtf8(line));
  }
  if (result.outcome == TCompileOutcome::kCannotWrite) {
    log.Failure(CannotCreateText(result.target), SystemErrorText(result.error));
    return kExitFileError;
  }
  return kExitWritten;
}

bool IsMelodyFileName(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".qkt";
}

// Lines of CP932 text (CR LF, or LF) as UTF-8 lines ending in LF.
std::string TextForTerminal(const std::string& cp932) {
  std::string text;
  for (char c : Cp932ToUtf8(cp932)) {
    if (c != '\r') text += c;
  }
  return text;
}

// --dump QKT [-o OUT.mml]: the melody file's MML.
int DumpMelody(const Options& options, std::istream& in, std::ostream& out, Log& log) {
  std::string bytes;
  int reason = 0;
  if (!ReadInput(options.dump, in, bytes, reason)) {
    log.Failure(CannotOpenText(options.dump), ReadErrorText(reason));
    return kExitFileError;
  }
  TMelody melody;
  std::string error;
  if (!ReadMelody(bytes, melody, error)) {
    log.Finding(TSeverity::kError, options.dump + ": " + error, error);
    return kExitNotWritten;
  }
  const TDecompiled mml = DecompileFile(bytes, melody);
  for (const std::string& lost : mml.lost) log.Finding(TSeverity::kWarning, kWarningLead + lost, lost);
  if (!options.hasOutput) {
    out << TextForTerminal(mml.mml);
    out.flush();
    return kExitWritten;
  }
  if (options.output == "-") {
    out << mml.mml;
    out.flush();
    return out ? kExitWritten : kExitFileError;
  }
  if (RefusedAsInput(options.dump, options.output, log)) return kExitFileError;
  if (!SaveWholeFile(options.output, mml.mml, &reason)) {
    log.Failure(CannotCreateText(options.output), SystemErrorText(reason));
    return kExitFileError;
  }
  return kExitWritten;
}

// --wav, --midi and --rtttl: FILE compiled in memory, or read as a melody file.
int ExportSound(const Options& options, std::istream& in, Log& log) {
  const std::string& file = options.files.front();
  for (const std::string& target : {options.wav, options.midi, options.rtttl}) {
    if (!target.empty() && RefusedAsInput(file, target, log)) return kExitFileError;
  }
  std::string bytes;
  int reason = 0;
  if (!ReadInput(file, in, bytes, reason)) {
    log.Failure(CannotOpenText(file), ReadErrorText(reason));
    return kExitFileError;
  }
  std::string melodyBytes;
  if (IsMelodyFileName(file)) {
    melodyBytes = std::move(bytes);
  } else {
    TCompiled compiled = CompileText(std::move(bytes), options.transpose);
    if (!compiled.ok) {
      LogFailure(log, compiled.source, compiled.diagnostics, FailureLog(compiled.messages));
      return kExitNotWritten;
    }
    log.Compiled(compiled.source, compiled.diagnostics, std::string());
    melodyBytes = std::move(compiled.melody);
  }
  TMelody melody;
  std::string error;
  if (!ReadMelody(melodyBytes, melody, error)) {
    // The offset is of the melody file, which for MML exists only in memory.
    if (!IsMelodyFileName(file)) {
      error = MadeMelodyUnreadableText(error);
    }
    log.Finding(TSeverity::kError, file + ": " + error, error);
    return kExitNotWritten;
  }
  if (melody.droppedBlocks > 0) {
    const std::string dropped = DroppedBlocksText(melody);
    log.Finding(TSeverity::kWarning, kWarningLead + dropped, dropped);
  }
  if (!options.wav.empty()) {
    if (!SaveWavFile(options.wav, melody, error)) {
      log.Failure(CannotCreateText(options.wav), error);
      return kExitFileError;
    }
    log.Info("WAVファイルの書き出しが終わりました。");
  }
  if (!options.midi.empty()) {
    if (!SaveMidiFile(options.midi, melody, error)) {
      log.Failure(CannotCreateText(options.midi), error);
      return kExitFileError;
    }
    log.Info("MIDIファイルの書き出しが終わりました。");
  }
  if (!options.rtttl.empty()) {
    const TExporter& rtttl = *FindExporter("rtttl");
    if (!SaveExport(rtttl, options.rtttl, TExportInput{melodyBytes, melody, {options.rtttlVoice, file}}, error)) {
      log.Failure(CannotCreateText(options.rtttl), error);
      return kExitFileError;
    }
    log.Info(rtttl.written);
  }
  return kExitWritten;
}

// --import-midi IN.mid [-o OUT.mml] [--list]: the MML of a MIDI file, or
// the voices it offers.
int ImportMidiFile(const Options& options, std::istream& in, std::ostream& out, Log& log) {
  std::string bytes;
  int reason = 0;
  if (!ReadInput(options.importMidi, in, bytes, reason)) {
    log.Failure(CannotOpenText(options.importMidi), SystemErrorText(reason));
    return kExitFileError;
  }
  std::string error;
  if (options.list) {
    TMidiFile file;
    if (!ReadMidi(bytes, file, error)) {
      log.Failure(options.importMidi + ": " + error);
      return kExitFileError;
    }
    out << "voice  track channel  notes  lowest highest  at once  name\n";
    const std::vector<TVoiceCandidate> voices = ListVoices(file, options.import.splitChords);
    for (std::size_t i = 0; i < voices.size(); ++i) {
      const TVoiceCandidate& v = voices[i];
      char line[96];
      std::snprintf(line, sizeof line, "%5zu  %5d %7d  %5d  %6d %7d  %7d  ", i + 1, v.track + 1, v.channel + 1,
                    v.notes, v.lowest, v.highest, v.mostAtOnce);
      out << line << Cp932ToUtf8(v.name) << '\n';
    }
    out.flush();
    return kExitWritten;
  }
  const TImport imported = ImportMidiBytes(options.importMidi, bytes, options.import, error);
  if (!imported.ok) {
    log.Failure(options.importMidi + ": " + error);
    return kExitFileError;
  }
  for (const std::string& line : imported.summary) log.Finding(TSeverity::kNote, Cp932ToUtf8(line), Cp932ToUtf8(line));
  if (!options.hasOutput) {
    out << TextForTerminal(imported.mml);
    out.flush();
    return out ? kExitWritten : kExitFileError;
  }
  if (options.output == "-") {
    out << imported.mml;
    out.flush();
    return out ? kExitWritten : kExitFileError;
  }
  if (!SaveWholeFile(options.output, imported.mml, &reason)) {
    log.Failure(CannotCreateText(options.output), SystemErrorText(reason));
    return kExitFileError;
  }
  return kExitWritten;
}

// The run after its options: each FILE, or the one --dump, --wav or --midi.
int Run(const Options& options, std::istream& in, std::ostream& out, Sink& sink) {
  if (!options.importMidi.empty()) {
    Log log(sink, out, options.importMidi, false);
    try {
      return ImportMidiFile(options, in, out, log);
    } catch (const std::bad_alloc&) {
      log.Failure(OutOfMemoryText());
      return kExitFileError;
    }
  }
  if (!options.dump.empty() || !options.wav.empty() || !options.midi.empty() || !options.rtttl.empty()) {
    const std::string& file = !options.dump.empty() ? options.dump : options.files.front();
    Log log(sink, out, file, false);
    try {
      if (!options.dump.empty()) return DumpMelody(options, in, out, log);
      return ExportSound(options, in, log);
    } catch (const std::bad_alloc&) {
      log.Failure(OutOfMemoryText());
      return kExitFileError;
    }
  }

  // Melody bytes on standard output push every log line to standard error.
  std::ostream& info = options.hasOutput && options.output == "-" ? sink.error : out;
  const bool several = options.files.size() > 1;
  int status = kExitWritten;
  for (const std::string& file : options.files) {
    Log log(sink, info, file, several);
    int fileStatus;
    try {
      fileStatus = CompileOneFile(file, options, in, out, log);
    } catch (const std::bad_alloc&) {
      // Nothing was written; the next file may well fit.
      log.Failure(OutOfMemoryText());
      fileStatus = kExitFileError;
    }
    status = std::max(status, fileStatus);
  }
  return status;
}

// A run whose standard output lost bytes (a full disk, a closed pipe) has
// failed, whatever it printed: status, or kExitFileError with the reason on
// standard error, unless a file error was reported already (melody bytes
// that "-" could not take, say).
int StandardOutputChecked(int status, std::ostream& out, std::ostream& err) {
  if (out.flush() || status == kExitFileError) return status;
  err << "kestrune-cli: 標準出力に書き込めません\n " << SystemErrorText(StreamError()) << '\n';
  err.flush();
  return kExitFileError;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
           std::ostream& err) {
  Options options;
  if (const std::string why = ParseArguments(args, options); !why.empty()) {
    err << "kestrune-cli: " << why << '\n'
        << "Try 'kestrune-cli --help' for more information.\n";
    return kExitFileError;
  }
  errno = 0;
  if (options.help || options.version) {
    out << (options.help ? kUsage : kVersion);
    return StandardOutputChecked(kExitWritten, out, err);
  }
  Sink sink{options.format, err, {}};
  const int status = Run(options, in, out, sink);
  if (options.format == TDiagnosticsFormat::kJson) {
    err << JsonArray(sink.reports) << '\n';
    err.flush();
  }
  return StandardOutputChecked(status, out, err);
}
