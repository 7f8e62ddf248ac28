#include "uCli.h"

#include <getopt.h>

#include <algorithm>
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
#include "uExport.h"
#include "uFrontEnd.h"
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
    "      --dump QKT       print the MML of a melody file, which compiles to the\n"
    "                       same bytes; with -o OUT.mml write it as Shift_JIS\n"
    "      --wav OUT.wav    write the sound of FILE (MML, or a .qkt melody file)\n"
    "      --midi OUT.mid   write FILE as a Standard MIDI File\n"
    "  -t, --transpose N    add N semitones to every note (-128 to 127; default 0)\n"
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
  int8_t transpose = 0;
  bool help = false;
  bool version = false;
};

// Where one file's lines go; "FILE: " leads each line when several are given.
class Log {
 public:
  Log(std::ostream& info, std::ostream& error, std::string prefix)
      : info_(info), error_(error), prefix_(std::move(prefix)) {}

  void Info(const std::string& line) { Write(info_, line); }
  void Error(const std::string& line) { Write(error_, line); }

 private:
  void Write(std::ostream& stream, const std::string& line) {
    stream << prefix_ << line << '\n';
    stream.flush();
  }

  std::ostream& info_;
  std::ostream& error_;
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

// What getopt_long returns for the options that have no letter.
enum : int {
  kDumpOption = 256,
  kWavOption,
  kMidiOption,
  kVersionOption,
};

const option kLongOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"transpose", required_argument, nullptr, 't'},
    {"dump", required_argument, nullptr, kDumpOption},
    {"wav", required_argument, nullptr, kWavOption},
    {"midi", required_argument, nullptr, kMidiOption},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersionOption},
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
        break;
      case kDumpOption:
      case kWavOption:
      case kMidiOption: {
        const char* name = c == kDumpOption ? "--dump" : c == kWavOption ? "--wav" : "--midi";
        if (value.empty()) return std::string(name) + " takes a PATH";
        (c == kDumpOption ? options.dump : c == kWavOption ? options.wav : options.midi) = value;
        break;
      }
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
  if (!options.dump.empty()) {
    if (!options.files.empty() || !options.wav.empty() || !options.midi.empty()) {
      return "--dump goes alone, with -o OUT.mml at most";
    }
    return "";
  }
  if (!options.wav.empty() || !options.midi.empty()) {
    if (options.files.size() != 1) return "--wav and --midi take one FILE";
    if (options.hasOutput) return "--wav and --midi write no melody file; --output does not go with them";
    return "";
  }
  if (options.files.empty()) return "no FILE given";
  if (options.hasOutput && options.files.size() > 1) return "--output goes with one FILE only";
  if (!options.hasOutput &&
      std::find(options.files.begin(), options.files.end(), "-") != options.files.end()) {
    return "reading standard input needs --output";
  }
  return "";
}

bool ReadInput(const std::string& file, std::istream& in, std::string& bytes, int* error = nullptr) {
  if (file != "-") return ReadWholeFile(file, bytes, error);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The window's compile command, on one file; "-" reads standard input, and
// as the target writes the melody bytes to standard output.
int CompileOneFile(const std::string& file, const Options& options, std::istream& in,
                   std::ostream& out, Log& log) {
  TFileAccess access;
  access.read = [&in](const std::string& path, std::string& bytes, int& error) {
    return ReadInput(path, in, bytes, &error);
  };
  access.write = [&out](const std::string& target, std::string_view bytes, int& error) {
    if (target != "-") return SaveWholeFile(target, bytes, &error);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    return static_cast<bool>(out);
  };
  const TCompileFileResult result =
      CompileFile(file, options.transpose, options.hasOutput ? options.output : std::string(), access);
  switch (result.outcome) {
    case TCompileOutcome::kCannotRead:
      log.Error(CannotOpenText(file));
      return kExitFileError;
    case TCompileOutcome::kFailed:
    case TCompileOutcome::kNoTitle:
      for (const std::string& line : result.log) log.Error(Cp932ToUtf8(line));
      return kExitNotWritten;
    case TCompileOutcome::kWritten:
    case TCompileOutcome::kCannotWrite:
      break;
  }
  for (const std::string& line : result.log) log.Info(Cp932ToUtf8(line));
  if (result.outcome == TCompileOutcome::kCannotWrite) {
    log.Error(CannotCreateText(result.target));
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
int DumpMelody(const Options& options, std::istream& in, std::ostream& out, std::ostream& err) {
  Log log(out, err, std::string());
  std::string bytes;
  if (!ReadInput(options.dump, in, bytes)) {
    log.Error(CannotOpenText(options.dump));
    return kExitFileError;
  }
  TMelody melody;
  std::string error;
  if (!ReadMelody(bytes, melody, error)) {
    log.Error(options.dump + ": " + error);
    return kExitNotWritten;
  }
  const TDecompiled mml = DecompileFile(bytes, melody);
  for (const std::string& lost : mml.lost) log.Error("警告：" + lost);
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
  if (!SaveWholeFile(options.output, mml.mml)) {
    log.Error(CannotCreateText(options.output));
    return kExitFileError;
  }
  return kExitWritten;
}

// --wav and --midi: FILE compiled in memory, or read as a melody file.
int ExportSound(const Options& options, std::istream& in, std::ostream& out, std::ostream& err) {
  const std::string& file = options.files.front();
  Log log(out, err, std::string());
  std::string bytes;
  if (!ReadInput(file, in, bytes)) {
    log.Error(CannotOpenText(file));
    return kExitFileError;
  }
  std::string melodyBytes;
  if (IsMelodyFileName(file)) {
    melodyBytes = std::move(bytes);
  } else {
    TCompiled compiled = CompileText(std::move(bytes), options.transpose);
    if (!compiled.ok) {
      for (const std::string& line : FailureLog(compiled.messages)) log.Error(Cp932ToUtf8(line));
      return kExitNotWritten;
    }
    melodyBytes = std::move(compiled.melody);
  }
  TMelody melody;
  std::string error;
  if (!ReadMelody(melodyBytes, melody, error)) {
    log.Error(file + ": " + error);
    return kExitNotWritten;
  }
  if (!options.wav.empty()) {
    if (!WriteWav(options.wav, RenderMelody(melody), kSampleRate, error)) {
      log.Error(CannotCreateText(options.wav));
      return kExitFileError;
    }
    log.Info("WAVファイルの書き出しが終わりました。");
  }
  if (!options.midi.empty()) {
    if (!WriteMidi(options.midi, melody, error)) {
      log.Error(CannotCreateText(options.midi));
      return kExitFileError;
    }
    log.Info("MIDIファイルの書き出しが終わりました。");
  }
  return kExitWritten;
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
  if (options.help) {
    out << kUsage;
    return kExitWritten;
  }
  if (options.version) {
    out << kVersion;
    return kExitWritten;
  }
  try {
    if (!options.dump.empty()) return DumpMelody(options, in, out, err);
    if (!options.wav.empty() || !options.midi.empty()) return ExportSound(options, in, out, err);
  } catch (const std::bad_alloc&) {
    err << OutOfMemoryText() << '\n';
    return kExitFileError;
  }

  // Melody bytes on standard output push every log line to standard error.
  std::ostream& info = options.hasOutput && options.output == "-" ? err : out;
  const bool several = options.files.size() > 1;
  int status = kExitWritten;
  for (const std::string& file : options.files) {
    Log log(info, err, several ? file + ": " : std::string());
    int fileStatus;
    try {
      fileStatus = CompileOneFile(file, options, in, out, log);
    } catch (const std::bad_alloc&) {
      // Nothing was written; the next file may well fit.
      log.Error(OutOfMemoryText());
      fileStatus = kExitFileError;
    }
    status = std::max(status, fileStatus);
  }
  return status;
}
