/*
 * Reads the command line into one TCliOptions, settles on a single mode and hands over to that
 * mode's function. ParseArguments loops over getopt_long, noting the id of each option it meets;
 * ModeOf then picks the mode, and Misfit refuses what that mode has no use for. RunCli looks the
 * mode up in kModeRuns and passes it the options, the streams and a sink for its reports.
 * Exporters bring long options of their own, so ids from kExportOption upward index
 * CliExporters(), and options.exports has a slot for each. Standard output is checked last, since
 * lost bytes change the exit status.
 */
#include "uCli.h"

#include <getopt.h>

#include <cerrno>
#include <cstddef>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "uCliMode.h"
#include "uFrontEnd.h"
#include "uMessages.h"
#include "uQktFormat.h"

namespace {

// Written by hand, while the parser takes its options from kFixedOptions and CliExporters(): an
// option added to either needs its lines here too, and its row in kOptionUses.
const char kUsage[] =
    "Usage: kestrune-cli [OPTIONS] FILE...\n"
    "Compiles each MML FILE (Shift_JIS text) into a melody file beside it,\n"
    "with the extension replaced by \".qkt\". \"-\" as FILE reads standard input.\n"
    "A MIDI FILE is imported first, as --import-midi would, and its MML compiled.\n"
    "\n"
    "Options:\n"
    "  -o, --output PATH    write the melody file to PATH (one FILE only);\n"
    "                       \"-\" writes it to standard output\n"
    "      --check          compile and report, but write nothing\n"
    "      --all-errors     report every error of a piece that fails, not only\n"
    "                       the first: the others follow it, in file order\n"
    "      --fix[=suggested]\n"
    "                       rewrite each MML FILE with the fixes of its findings\n"
    "                       that keep its music (a TAB after the track names,\n"
    "                       c+ for c#, Shift_JIS for UTF-8 ...), checking again\n"
    "                       until none is left; suggested: those that change the\n"
    "                       music too (lengths, tempos, octaves)\n"
    "      --diff           with --fix: print the changes as a unified diff\n"
    "                       (UTF-8) and write nothing\n"
    "      --diagnostics-format FORMAT\n"
    "                       text (the default): the messages, each with the\n"
    "                       source line it is about; gnu: FILE:LINE:COLUMN lines\n"
    "                       for editors; json: one array for tools\n"
    "      --dump QKT       print the MML of a melody file, which compiles to the\n"
    "                       same bytes; with -o OUT.mml write it as Shift_JIS\n"
    "      --wav OUT.wav    write the sound of FILE (MML, a .qkt melody file or a\n"
    "                       MIDI file); \"-\" writes it to standard output\n"
    "      --midi OUT.mid   write FILE as a Standard MIDI File; \"-\" as for --wav\n"
    "      --rtttl OUT.rtttl\n"
    "                       write one track of FILE as an RTTTL ringtone\n"
    "      --rtttl-voice TRACK\n"
    "                       the track --rtttl writes: its letter (A to Z, [) or\n"
    "                       number from 1 (default: the first track with notes)\n"
    "      --import-midi IN.mid\n"
    "                       print IN.mid as MML (UTF-8), or with -o OUT.mml write\n"
    "                       it as Shift_JIS; what was lost goes to standard\n"
    "                       error\n"
    "      --list           with --import-midi: print the voices IN.mid offers\n"
    "      --voices N,N...  import these voices (numbers of --list)\n"
    "      --max-voices N   otherwise the N likeliest voices, the melody first (1\n"
    "                       to 27; default 4)\n"
    "      --split-chords   notes under a chord's top one as voices of their own\n"
    "      --fit RULE       notes outside o4 c to o6 b: voice (the default: each\n"
    "                       voice moved by its own octaves, the rest folded),\n"
    "                       octave (the whole piece moved by octaves, the rest\n"
    "                       folded), fold (each note folded), none (an error)\n"
    "      --tempo T        the phone's tempo for the import: 94, 107, 125 or 150\n"
    "                       (default: the nearest the file's)\n"
    "      --scale S        what a MIDI quarter note becomes: quarter, eighth or\n"
    "                       half (default: what plays nearest the file's tempo)\n"
    "      --bars FROM-TO   import those bars only (FROM- to the end; from 1, or 0\n"
    "                       for a pickup, as the MML's comments number them), at\n"
    "                       the tempo and octaves that suit them, from their\n"
    "                       first note\n"
    "      --keep-silence   keep the silence before the first note as rests, from\n"
    "                       the file's first bar (or FROM's): bars are then\n"
    "                       counted from the file's first\n"
    "  -t, --transpose N    add N semitones to every note (-128 to 127; default 0;\n"
    "                       for a MIDI file, in place of the octaves chosen)\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "An option that means nothing to what the others ask for is refused. The\n"
    "import's options go with a MIDI file only.\n"
    "\n"
    "Exit status: 0 when every melody file was written, 1 when a piece failed to\n"
    "convert or had no title, 2 for a usage error or a file that could not be\n"
    "read or written. With --fix, 0 when every FILE compiles once fixed.\n";

// Printed as it stands by --version, so the line end belongs to the text.
const char kVersion[] = "kestrune-cli 0.1\n";

// The range is that of int8_t, so the cast at the end loses nothing. On failure transpose keeps
// the value it had.
bool ParseTranspose(const std::string& text, int8_t& transpose) {
  // Whole decimal numbers only, with an optional sign.
  std::size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  // The first test refuses "" and a sign alone. Five characters at most keep std::stoi from
  // overflowing: "+0012" gives 12, while "000012" is refused for its length although its value
  // would fit.
  if (i == text.size() || text.size() > 5) return false;
  for (std::size_t j = i; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') return false;
  }
  const int n = std::stoi(text);
  if (n < -128 || n > 127) return false;
  transpose = static_cast<int8_t>(n);
  return true;
}

// A whole number from low to high, as decimal digits (nine at most, so it
// fits an int).
bool ParseNumber(const std::string& text, int low, int high, int& number) {
  // Only digits pass, so a sign, a space or an empty text is refused before std::stoi, which would
  // throw on text without a number.
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  // number is written before the range is tested, so after a false result it may hold a value out
  // of range; callers must give up then and not read it.
  number = std::stoi(text);
  return number >= low && number <= high;
}

// voices -> number (',' number)*
// track -> letter ('A'..'[') | number (1..27); track gets it 0-based.
bool ParseTrack(const std::string& text, int& track) {
  // A selector counts from kFirstSelector, so "B" and "2" both give track 1. The cast keeps a byte
  // above 0x7F from reaching IsSelector as a negative number.
  if (text.size() == 1 && qkt::IsSelector(static_cast<unsigned char>(text[0]))) {
    track = text[0] - qkt::kFirstSelector;
    return true;
  }
  int number = 0;
  if (!ParseNumber(text, 1, qkt::kTracks, number)) return false;
  track = number - 1;
  return true;
}

// Numbers are added to what voices already holds, so a second --voices extends the first. An empty
// place, as in "1,,2" or "1,", is refused by ParseNumber. Order and duplicates are kept as
// written.
bool ParseVoices(const std::string& text, std::vector<int>& voices) {
  std::size_t at = 0;
  // For "3,12" the first turn takes one character at 0, "3", and moves on to 2; the second finds
  // no comma, and the huge count left by npos - at is cut by substr to the rest, "12".
  for (;;) {
    const std::size_t comma = text.find(',', at);
    int number = 0;
    // A file of 65,535 tracks offers voices numbered past 999.
    if (!ParseNumber(text.substr(at, comma - at), 1, 999999999, number)) return false;
    voices.push_back(number);
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}

// bars -> number ['-' [number]]: the bars from the first to the last, or to
// the end; number alone is one bar.
bool ParseBars(const std::string& text, int64_t& from, int64_t& to) {
  // "5" gives 5 to 5, "5-9" gives 5 to 9, and "5-" leaves last at 0 for an open end. "-9" is
  // refused, as nothing stands before the dash. Whether the last bar comes before the first is not
  // compared here.
  const std::size_t dash = text.find('-');
  int first = 0;
  int last = 0;
  if (!ParseNumber(text.substr(0, dash), 0, 999999999, first)) return false;
  if (dash == std::string::npos) {
    last = first;
  } else if (dash + 1 < text.size() && !ParseNumber(text.substr(dash + 1), 0, 999999999, last)) {
    return false;
  }
  // Both are written only once the whole text has been read, so a refused value leaves the
  // caller's bars as they were.
  from = first;
  to = last;
  return true;
}

// What getopt_long returns for the options that have no letter; an
// exporter's is kExportOption plus its place in CliExporters().
enum : int {
  // Starts past the values of a char, so no id here can be mistaken for 'o', 't', 'h' or the ':'
  // and '?' that getopt_long returns for errors.
  kDumpOption = 256,
  kCheckOption,
  kFormatOption,
  kVersionOption,
  kImportOption,
  kListOption,
  kVoicesOption,
  kMaxVoicesOption,
  kSplitOption,
  kFitOption,
  kTempoOption,
  kScaleOption,
  kBarsOption,
  kKeepSilenceOption,
  kRtttlVoiceOption,
  kAllErrorsOption,
  kFixOption,
  kDiffOption,
  kFileOperand,  // no option: the FILEs
  // Must stay last: the second exporter's id is kExportOption + 1, so a constant added after this
  // one would share its number with an exporter.
  kExportOption,
};

// The null flag in each row makes getopt_long return the last field, the id. OptionName searches
// this table as well, which is why a message names -t as --transpose.
const option kFixedOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"transpose", required_argument, nullptr, 't'},
    {"check", no_argument, nullptr, kCheckOption},
    {"all-errors", no_argument, nullptr, kAllErrorsOption},
    {"fix", optional_argument, nullptr, kFixOption},
    {"diff", no_argument, nullptr, kDiffOption},
    {"diagnostics-format", required_argument, nullptr, kFormatOption},
    {"dump", required_argument, nullptr, kDumpOption},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersionOption},
    {"import-midi", required_argument, nullptr, kImportOption},
    {"list", no_argument, nullptr, kListOption},
    {"voices", required_argument, nullptr, kVoicesOption},
    {"max-voices", required_argument, nullptr, kMaxVoicesOption},
    {"split-chords", no_argument, nullptr, kSplitOption},
    {"fit", required_argument, nullptr, kFitOption},
    {"tempo", required_argument, nullptr, kTempoOption},
    {"scale", required_argument, nullptr, kScaleOption},
    {"bars", required_argument, nullptr, kBarsOption},
    {"keep-silence", no_argument, nullptr, kKeepSilenceOption},
    {"rtttl-voice", required_argument, nullptr, kRtttlVoiceOption},
};

// The long options, the exporters' among them, ending as getopt_long wants.
const std::vector<option>& LongOptions() {
  // Built once, on first use, and not changed afterwards, so the data() pointer handed to
  // getopt_long stays good between calls.
  static const std::vector<option> options = [] {
    std::vector<option> all(std::begin(kFixedOptions), std::end(kFixedOptions));
    for (std::size_t i = 0; i < CliExporters().size(); ++i) {
      // The place in CliExporters() is the offset of the id, and ParseArguments subtracts it again
      // to find the slot. The order of that list must therefore not change during a run.
      all.push_back({CliExporters()[i]->id, required_argument, nullptr, kExportOption + static_cast<int>(i)});
    }
    // getopt_long is given no count and stops at this entry of zeros; the loops in Refusal stop at
    // its null name too.
    all.push_back({nullptr, 0, nullptr, 0});
    return all;
  }();
  return options;
}
// ':' first: a missing value is told apart from an unknown option.
const char kShortOptions[] = ":o:t:h";

// The modes an option means something in, as bits of TCliMode.
constexpr unsigned In(TCliMode mode) { return 1u << static_cast<unsigned>(mode); }
// One bit for each mode, joined with |, makes a set of modes that Misfit can test with a single &.
constexpr unsigned kCompiling = In(TCliMode::kCompile) | In(TCliMode::kCheck) | In(TCliMode::kExport);
constexpr unsigned kImporting = kCompiling | In(TCliMode::kImport);  // a MIDI FILE is imported too

// One row of the table that Misfit searches: id is what getopt_long returns, or kFileOperand, and
// modes is a set of In() bits.
struct TOptionUse {
  int id;
  unsigned modes;
};

// Which option goes with which modes; --diagnostics-format goes with all,
// and --help and --version end the run before any mode is chosen.
const TOptionUse kOptionUses[] = {
    {'o', In(TCliMode::kCompile) | In(TCliMode::kDump) | In(TCliMode::kImport)},
    {'t', kImporting},
    {kVoicesOption, kImporting},
    {kMaxVoicesOption, kImporting},
    {kFitOption, kImporting},
    {kTempoOption, kImporting},
    {kScaleOption, kImporting},
    {kBarsOption, kImporting},
    {kKeepSilenceOption, kImporting},
    {kSplitOption, kImporting | In(TCliMode::kList)},
    {kFileOperand, kCompiling | In(TCliMode::kFix)},
    {kCheckOption, In(TCliMode::kCheck)},
    {kAllErrorsOption, In(TCliMode::kCompile) | In(TCliMode::kCheck)},
    {kFixOption, In(TCliMode::kFix)},
    {kDiffOption, In(TCliMode::kFix)},
    {kDumpOption, In(TCliMode::kDump)},
    {kImportOption, In(TCliMode::kImport) | In(TCliMode::kList)},
    {kListOption, In(TCliMode::kList)},
    {kExportOption, In(TCliMode::kExport)},  // each exporter's
    {kRtttlVoiceOption, In(TCliMode::kExport)},
};

// The exporters' options, all of them or those given, as "--wav and --midi".
std::string ExporterNames(const std::vector<std::string>& targets = std::vector<std::string>()) {
  // An empty targets means every exporter; otherwise targets needs an entry for each exporter, as
  // it is read by the same index, and an empty entry leaves that one out.
  std::vector<std::string> names;
  for (std::size_t i = 0; i < CliExporters().size(); ++i) {
    if (targets.empty() || !targets[i].empty()) names.push_back(std::string("--") + CliExporters()[i]->id);
  }
  std::string joined;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Of three names the first gets nothing in front, the second the separator and the third the
    // "and" text. Of two, the second gets "and" at once, because the test for the last name
    // applies to it.
    joined += (i == 0                  ? ""
               : i + 1 == names.size() ? MessageText(TMessage::kCliListAnd)
                                       : MessageText(TMessage::kSummaryListSeparator)) +
              names[i];
  }
  return joined;
}

// The mode as the options given ask for it, in a usage error.
std::string ModeName(const TCliOptions& options) {
  // There is no default label, so a compiler that warns about switches can point out a mode added
  // without a name here.
  switch (options.mode) {
    case TCliMode::kCompile: return MessageText(TMessage::kCliModeCompile);
    case TCliMode::kCheck: return "--check";
    case TCliMode::kDump: return "--dump";
    case TCliMode::kExport: return ExporterNames(options.exports);
    case TCliMode::kImport: return "--import-midi";
    case TCliMode::kList: return "--import-midi --list";
    case TCliMode::kFix: return "--fix";
  }
  return std::string();
}

// An option by its id, as the user may have written it.
std::string OptionName(int id) {
  // FILEs have an id but no row in the option table, so they are named first. Ids from
  // kExportOption upward are not in kFixedOptions either and are looked up among the exporters.
  if (id == kFileOperand) return MessageText(TMessage::kCliFileOperand);
  if (id >= kExportOption) return std::string("--") + CliExporters()[static_cast<std::size_t>(id - kExportOption)]->id;
  for (const option& o : kFixedOptions) {
    if (o.val == id) return std::string("--") + o.name;
  }
  return std::string();
}

// The mode the options ask for: the MIDI file's, a melody file's, an
// export, a check, or else a compile.
TCliMode ModeOf(const TCliOptions& options, bool list) {
  // The order of these tests is the order of precedence. With --dump and --check together the mode
  // is kDump, and Misfit then refuses --check. A --list without --import-midi has no say here and
  // is left for Misfit to refuse.
  if (!options.importMidi.empty()) return list ? TCliMode::kList : TCliMode::kImport;
  if (!options.dump.empty()) return TCliMode::kDump;
  for (const std::string& target : options.exports) {
    if (!target.empty()) return TCliMode::kExport;
  }
  // --diff alone selects this mode as well, so it is not refused for want of --fix.
  if (options.fix || options.diff) return TCliMode::kFix;
  return options.check ? TCliMode::kCheck : TCliMode::kCompile;
}

// Why the options given (ids, in order) do not make a run of their mode;
// "" when they do.
std::string Misfit(const TCliOptions& options, const std::vector<int>& given) {
  // The ids are tested in the order they were given, so the message is about the first one that
  // does not fit.
  for (int id : given) {
    // The exporters share the one row of kExportOption, whichever of them was given.
    const int key = id >= kExportOption ? kExportOption : id;
    // An option without a row keeps all bits set and passes in every mode; --diagnostics-format
    // relies on this.
    unsigned modes = ~0u;
    for (const TOptionUse& use : kOptionUses) {
      if (use.id == key) modes = use.modes;
    }
    if ((modes & In(options.mode)) != 0) continue;
    // Without --import-midi the mode is some other one, and saying that --list does not go with it
    // would hide what is needed, so this option has a message of its own.
    if (id == kListOption) return MessageText(TMessage::kCliListGoesWithImport);
    return MessageOf(TMessage::kCliDoesNotGoWith, {OptionName(id), ModeName(options)});
  }
  switch (options.mode) {
    case TCliMode::kCompile:
    case TCliMode::kCheck: {
      if (options.files.empty()) return MessageText(TMessage::kCliNoFile);
      // Several pieces cannot share one output path. A check cannot get here with an output, since
      // the loop above has already refused -o for it.
      if (options.hasOutput && options.files.size() > 1) return MessageText(TMessage::kCliOutputOneFile);
      bool standardInput = false;
      for (const std::string& file : options.files) standardInput = standardInput || file == "-";
      // Standard input has no file name from which to make the melody file's, so a compile needs
      // -o. A check writes nothing and may go without.
      if (standardInput && !options.hasOutput && options.mode == TCliMode::kCompile) {
        return MessageText(TMessage::kCliStandardInputNeedsOutput);
      }
      return "";
    }
    case TCliMode::kExport: {
      if (options.files.size() != 1) return MessageOf(TMessage::kCliExportOneFile, {ExporterNames()});
      int toStandardOutput = 0;
      // Two exports both sent to "-" would run together in one stream, so one at most may go
      // there.
      for (const std::string& target : options.exports) toStandardOutput += target == "-" ? 1 : 0;
      if (toStandardOutput > 1) return MessageOf(TMessage::kCliOneToStandardOutput, {ExporterNames()});
      // Tracks are 0-based, so the test is >= 0: track 0, given as "A" or "1", counts as chosen.
      if (options.rtttlVoice >= 0) {
        bool rtttl = false;
        for (std::size_t i = 0; i < CliExporters().size(); ++i) {
          // The string_view makes this a comparison of the characters; == between two char
          // pointers would compare addresses.
          rtttl = rtttl || (CliExporters()[i]->id == std::string_view("rtttl") && !options.exports[i].empty());
        }
        if (!rtttl) return MessageText(TMessage::kCliRtttlVoiceGoesWithRtttl);
      }
      return "";
    }
    case TCliMode::kFix: {
      if (options.files.empty()) return MessageText(TMessage::kCliNoFile);
      for (const std::string& file : options.files) {
        // A fix is written back to its FILE, and "-" has none to write to; with --diff the changes
        // are only printed, so "-" is allowed.
        if (file == "-" && !options.diff) return MessageText(TMessage::kCliFixStandardInput);
      }
      return "";
    }
    // These read the path given with their own option. The loop above has already refused any
    // FILE, as the row of kFileOperand does not list these modes.
    case TCliMode::kDump:
    case TCliMode::kImport:
    case TCliMode::kList:
      return "";
  }
  return "";
}

// Why getopt_long refused word, the argument it stopped at, in our words.
std::string Refusal(const std::string& word, int letter) {
  // letter is getopt_long's optopt, which is 0 when a long name was unknown or ambiguous.
  if (letter == 0) {  // a long option no name or more than one name starts with
    // For "--vo=3" the '=' stands at 4, so two characters from 2 give "vo". Without a '=' the
    // count is huge and substr takes all the rest.
    const std::string name = word.substr(2, word.find('=') - 2);
    std::string names;
    int matches = 0;
    for (const option* o = LongOptions().data(); o->name != nullptr; ++o) {
      // The same prefix rule by which getopt_long matches abbreviations: "--f" fits both --fix and
      // --fit, so the two are listed as what it could mean.
      if (std::string_view(o->name).substr(0, name.size()) != name) continue;
      names += std::string(" '--") + o->name + "'";
      ++matches;
    }
    if (matches > 1) return MessageOf(TMessage::kCliAmbiguous, {name, names});
    return MessageOf(TMessage::kCliUnknownOption, {word});
  }
  for (const option* o = LongOptions().data(); o->name != nullptr; ++o) {
    // Here optopt is the id of a known option that got a value it does not take, as in
    // "--check=yes".
    if (o->val == letter && o->has_arg == no_argument && word.compare(0, 2, "--") == 0) {
      return MessageOf(TMessage::kCliTakesNoValue, {std::string("--") + o->name});
    }
  }
  // The letter comes from optopt and not from word, so the message names the right one wherever it
  // stood among combined letters.
  return MessageOf(TMessage::kCliUnknownOption, {std::string("-") + static_cast<char>(letter)});
}

// The options as every GNU program reads them, through getopt_long: values
// attached or in the next word, long names abbreviated, short letters
// combined, FILEs before options unless POSIXLY_CORRECT is set, "--" ending
// the options and "-" alone a FILE. Then the mode, chosen once, and every
// option checked against it. Returns the reason of a usage error.
std::string ParseArguments(const std::vector<std::string>& args, TCliOptions& options) {
  // getopt_long reorders its words: it gets copies.
  std::vector<std::string> words = args;
  // The pointers lead into words, which must not grow or shrink from here on. The first word is
  // the program's name, which getopt_long skips, and the null at the end is what a C argv has.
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
  // An empty slot means that exporter was not asked for. The size must match CliExporters(), since
  // ExporterNames and Misfit index both lists together.
  options.exports.assign(CliExporters().size(), std::string());
  // Ids in the order met, repeats included; Misfit and the list of import options are worked out
  // from it after the loop.
  std::vector<int> given;
  bool list = false;
  for (;;) {
    const int c = getopt_long(argc, argv.data(), kShortOptions, LongOptions().data(), nullptr);
    if (c == -1) break;
    // optarg is null for an option without a value, and a std::string must not be made from a null
    // pointer.
    const std::string value = optarg != nullptr ? optarg : "";
    if (c != ':' && c != '?') given.push_back(c);
    switch (c) {
      case 'o':
        // "--output=" arrives here as an empty value, not as a missing one, so it needs a refusal
        // of its own. A repeated -o replaces the earlier path.
        if (value.empty()) return MessageOf(TMessage::kCliTakesPath, {"--output"});
        options.hasOutput = true;
        options.output = value;
        break;
      case 't':
        if (!ParseTranspose(value, options.transpose)) {
          return MessageText(TMessage::kCliTransposeValue);
        }
        // Kept apart from the number so that "-t 0" differs from no -t: for a MIDI file even 0
        // stands in place of the octaves chosen.
        options.transposeGiven = true;
        break;
      case kImportOption:
        if (value.empty()) return MessageOf(TMessage::kCliTakesPath, {"--import-midi"});
        options.importMidi = value;
        break;
      case kListOption:
        list = true;
        break;
      case kVoicesOption:
        if (!ParseVoices(value, options.import.voices)) return MessageText(TMessage::kCliVoicesValue);
        break;
      case kMaxVoicesOption:
        if (!ParseNumber(value, 1, kMaxImportVoices, options.import.maxVoices)) {
          return MessageText(TMessage::kCliMaxVoicesValue);
        }
        break;
      case kSplitOption:
        options.import.splitChords = true;
        break;
      case kTempoOption:
        // Compared as text, so "094" is refused, and std::stoi below only meets one of these four.
        if (value != "94" && value != "107" && value != "125" && value != "150") {
          return "--tempo takes one of the phone's tempos: 94, 107, 125 or 150";
        }
        options.import.tempo = std::stoi(value);
        break;
      case kScaleOption:
        if (value == "quarter") {
          // The scale is the length given to a MIDI quarter note: half of kQuarterNote for eighth,
          // twice it for half.
          options.import.scale = qkt::kQuarterNote;
        } else if (value == "eighth") {
          options.import.scale = qkt::kQuarterNote / 2;
        } else if (value == "half") {
          options.import.scale = qkt::kQuarterNote * 2;
        } else {
          return "--scale takes quarter, eighth or half";
        }
        break;
      case kBarsOption:
        if (!ParseBars(value, options.import.fromBar, options.import.toBar)) {
          return MessageText(TMessage::kCliBarsValue);
        }
        break;
      case kKeepSilenceOption:
        options.import.keepSilence = true;
        break;
      case kFitOption:
        if (value == "voice") {
          options.import.fit = TPitchFit::kVoice;
        } else if (value == "octave") {
          options.import.fit = TPitchFit::kOctave;
        } else if (value == "fold") {
          options.import.fit = TPitchFit::kFold;
        } else if (value == "none") {
          options.import.fit = TPitchFit::kNone;
        } else {
          return MessageText(TMessage::kCliFitValue);
        }
        break;
      case kDumpOption:
        // Must be refused here, since ModeOf takes an empty dump to mean that --dump was not
        // given; the same holds for --import-midi and the exporters.
        if (value.empty()) return MessageOf(TMessage::kCliTakesPath, {"--dump"});
        options.dump = value;
        break;
      case kCheckOption:
        options.check = true;
        break;
      case kAllErrorsOption:
        options.allErrors = true;
        break;
      case kFixOption:
        // Only attached ("--fix=suggested"): a FILE after --fix stays a FILE.
        if (optarg != nullptr && value != "suggested") return MessageText(TMessage::kCliFixValue);
        options.fix = true;
        // Set anew by each --fix, so the last one decides: "--fix=suggested --fix" ends without
        // the suggested fixes.
        options.fixSuggested = optarg != nullptr;
        break;
      case kDiffOption:
        options.diff = true;
        break;
      case kRtttlVoiceOption:
        if (!ParseTrack(value, options.rtttlVoice)) return MessageText(TMessage::kCliRtttlVoiceValue);
        break;
      case kFormatOption:
        if (!ParseDiagnosticsFormat(value, options.format)) {
          return MessageText(TMessage::kCliFormatValue);
        }
        break;
      case 'h':
        options.help = true;
        break;
      case kVersionOption:
        options.version = true;
        break;
      case ':':  // at the end of the words, so the last one is the option
        return MessageOf(TMessage::kCliMissingValue, {argv[optind - 1]});
      default:
        // The number of exporters is known only at run time, so their ids cannot be case labels
        // and are caught by range. What is left over is '?'.
        if (c >= kExportOption && c < kExportOption + static_cast<int>(CliExporters().size())) {
          if (value.empty()) return MessageOf(TMessage::kCliTakesPath, {OptionName(c)});
          options.exports[static_cast<std::size_t>(c - kExportOption)] = value;
          break;
        }
        return Refusal(argv[optind - 1], optopt);  // '?'
    }
  }
  // getopt_long has by now moved the FILEs behind the options, with optind at the first of them.
  // The end is argc and not argv.end(), because the null pointer follows.
  options.files.assign(argv.begin() + optind, argv.begin() + argc);
  // One id stands for all the FILEs. It is added last, so an option that does not fit is reported
  // before a FILE that does not.
  if (!options.files.empty()) given.push_back(kFileOperand);

  // Leaves before any mode is chosen, so --help is not refused for what stands beside it. The loop
  // has read every word by then, so an unknown option is still an error.
  if (options.help || options.version) return "";
  options.import.transposeSet = options.transposeGiven;
  options.import.transpose = options.transpose;
  // Collects the names of options that mean something to an import alone. -t is not among them, as
  // it moves the notes of an MML file too.
  for (int id : given) {
    if (id == kVoicesOption || id == kMaxVoicesOption || id == kSplitOption || id == kFitOption ||
        id == kTempoOption || id == kScaleOption || id == kBarsOption || id == kKeepSilenceOption) {
      options.importOptionsGiven.push_back(OptionName(id));
    }
  }
  // Chosen only after the loop, because a later word can change the mode: "--check --dump x.qkt"
  // is a dump.
  options.mode = ModeOf(options, list);
  return Misfit(options, given);
}

// Each mode's run.
struct TModeRun {
  TCliMode mode;
  // Returns the exit status, which RunCli passes on through StandardOutputChecked.
  int (*run)(const TCliOptions& options, TCliStreams& streams, TSink& sink);
};

// A check shares the function of a compile, which can tell them apart by options.mode. Each mode
// needs a row: without one RunCli would run nothing and end with kExitFileError.
const TModeRun kModeRuns[] = {
    {TCliMode::kCompile, RunCompile}, {TCliMode::kCheck, RunCompile}, {TCliMode::kDump, RunDump},
    {TCliMode::kExport, RunExport},   {TCliMode::kImport, RunImport}, {TCliMode::kList, RunList},
    {TCliMode::kFix, RunFix},
};

// A stream error's reason: errno when the stream's last call left one.
int StreamError() { return errno != 0 ? errno : EIO; }

// A run whose standard output lost bytes (a full disk, a closed pipe) has
// failed, whatever it printed: status, or kExitFileError with the reason on
// standard error, unless a file error was reported already (melody bytes
// that "-" could not take, say).
int StandardOutputChecked(int status, std::ostream& out, std::ostream& err) {
  // The flush brings out errors still waiting in the buffer, such as a full disk, and its result
  // also tells of earlier failures of the stream. A status of kExitFileError is kept as it is,
  // with no second message.
  if (out.flush() || status == kExitFileError) return status;
  err << "kestrune-cli: " << MessageText(TMessage::kCannotWriteStandardOutput) << "\n "
      << SystemErrorText(StreamError()) << '\n';
  err.flush();
  return kExitFileError;
}

}  // namespace

// Expects the program's name as args[0], as main passes it. The streams are parameters, so a
// caller can run the tool within its own process on streams of its choice.
int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
           std::ostream& err) {
  TCliOptions options;
  if (const std::string why = ParseArguments(args, options); !why.empty()) {
    // A usage error is told in plain words even when JSON was asked for, as it comes before the
    // sink exists. The reason may quote the user's own words, so it goes through VisibleText.
    err << "kestrune-cli: " << VisibleText(why) << '\n'
        << "Try 'kestrune-cli --help' for more information.\n";
    return kExitFileError;
  }
  // Cleared so that an error number left over from reading the arguments is not given later as the
  // reason of a failed write; StreamError takes 0 to mean that none is known.
  errno = 0;
  if (options.help || options.version) {
    // With both given, help is printed and the version is not.
    out << (options.help ? kUsage : kVersion);
    return StandardOutputChecked(kExitWritten, out, err);
  }
  // Collects the reports of the whole run, over all its FILEs, in the format asked for.
  TSink sink{options.format, err, {}};
  TCliStreams streams{in, out, IsTerminal(out)};
  // Stands only if no row of kModeRuns matches the mode.
  int status = kExitFileError;
  for (const TModeRun& mode : kModeRuns) {
    if (mode.mode == options.mode) status = mode.run(options, streams, sink);
  }
  // JSON has to be one array, so it is written once, after the mode has finished, and not FILE by
  // FILE. It goes to standard error, which leaves standard output to the melody or MML.
  if (options.format == TDiagnosticsFormat::kJson) {
    err << JsonArray(sink.reports) << '\n';
    err.flush();
  }
  // Must come after all output, since only then does a flush show whether every byte got out.
  return StandardOutputChecked(status, out, err);
}
