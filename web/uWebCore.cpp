// The core as the web page sees it, through embind: the compile command on
// the bytes of one MML file with the log lines kestrune-cli prints for it,
// the scanner's commands for highlighting, a melody file read back as
// MML and sound, the exporters' table and its files (WAV, MIDI, RTTTL...),
// and a MIDI file imported as MML. Text goes out and comes in as CP932
// bytes; the page turns them into its strings and back with encode and
// decode here, by the layer's own table (uSourceText), as the window does.
//
// The converter runs on one thread here as everywhere: the module is built
// without -pthread, so it needs no SharedArrayBuffer and no special headers
// from the server.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "uCompileFile.h"
#include "uCompileText.h"
#include "uDecompile.h"
#include "uInput.h"
#include "uDiagnosticText.h"
#include "uExportFile.h"
#include "uMMLCnv.h"
#include "uMMLLines.h"
#include "uMMLScanner.h"
#include "uMidiFile.h"
#include "uMessages.h"
#include "uMidiImport.h"
#include "uMidiImportText.h"
#include "uQktFormat.h"
#include "uMmlWriter.h"
#include "uQktReader.h"
#include "uRender.h"
#include "uSourceList.h"
#include "uSourceText.h"

using emscripten::val;

namespace {

// The bytes of a Uint8Array, copied once into the module's memory.
std::string BytesOf(const val& array) {
  std::string bytes(array["length"].as<std::size_t>(), '\0');
  val view(emscripten::typed_memory_view(bytes.size(), reinterpret_cast<unsigned char*>(bytes.data())));
  view.call<void>("set", array);
  return bytes;
}

// A Uint8Array of its own holding bytes (not a view of the module's memory,
// which moves when it grows).
val ArrayOf(const std::string& bytes) {
  val view(emscripten::typed_memory_view(bytes.size(), reinterpret_cast<const unsigned char*>(bytes.data())));
  return val::global("Uint8Array").new_(view);
}

template <typename T>
val TypedArrayOf(const char* type, const std::vector<T>& values) {
  val view(emscripten::typed_memory_view(values.size(), values.data()));
  return val::global(type).new_(view);
}


// The compile command on one file's bytes, as kestrune-cli runs it with
// transpose: ok as its exit status 0, the melody file's bytes where it
// writes one, the log lines it prints (CP932), and beside them the
// diagnostics and, when withEvents, every note and rest written with its
// place: six numbers an event (track, byte0, ticks, line, offset, length).
val CompileBytes(const val& input, int transpose, bool withEvents) {
  const TCompiled result = CompileText(BytesOf(input), static_cast<int8_t>(transpose), withEvents);
  const bool compiled = result.ok;
  const std::string& melody = result.melody;
  const std::string& title = result.title;
  const TSourceList& source = result.source;

  // The lines kestrune-cli prints for the file, in its order, less the
  // excerpts that follow some of them (each begins with a blank, and the
  // page shows the place in the editor instead): the converter's warnings
  // and its one error where it found them, then the log's lines.
  std::vector<std::string> log;
  bool written = false;
  std::vector<std::string> findings;
  // The lead of a warning's line, in CP932 as the page's other lines.
  const std::string warningLead = MessageCp932(TMessage::kWarningLead);
  for (const TDiagnostic& d : result.diagnostics) {
    if (d.severity == TSeverity::kWarning) findings.push_back(warningLead + DiagnosticText(d));
    if (d.severity == TSeverity::kError && !result.messages.empty()) findings.push_back(result.messages.front());
  }
  if (!compiled) {
    log = findings;
    const std::vector<std::string> failure = FailureLog(result.messages);
    log.insert(log.end(), failure.begin() + 1, failure.end());
  } else if (title.empty()) {
    log.push_back(kLogNoTitle);
    log.insert(log.end(), findings.begin(), findings.end());
  } else {
    log = findings;
    log.push_back(kLogTitle + title);
    log.push_back(SizeLine(melody.size()));
    log.push_back(kLogWritten);
    written = true;
  }

  val out = val::object();
  out.set("ok", written);
  out.set("compiled", compiled);
  out.set("qkt", written ? ArrayOf(melody) : val::null());
  out.set("melody", compiled ? ArrayOf(melody) : val::null());
  out.set("title", ArrayOf(title));
  val messages = val::array();
  for (const std::string& line : log) messages.call<void>("push", ArrayOf(line));
  out.set("messages", messages);

  val diagnostics = val::array();
  for (const TDiagnostic& d : result.diagnostics) {
    val item = val::object();
    item.set("code", d.code);
    item.set("severity", SeverityName(d.severity));
    item.set("line", d.line);
    item.set("offset", static_cast<double>(d.offset));
    item.set("length", static_cast<double>(d.length));
    item.set("argument", d.argument);
    const bool placed = d.line >= 0 && static_cast<std::size_t>(d.line) < source.size();
    item.set("column", placed ? CharacterColumn(source[static_cast<std::size_t>(d.line)], d.offset) : 0);
    item.set("text", ArrayOf(DiagnosticText(d)));
    diagnostics.call<void>("push", item);
  }
  out.set("diagnostics", diagnostics);

  if (withEvents) {
    std::vector<int32_t> flat;
    flat.reserve(result.events.size() * 6);
    for (const TPlacedEvent& e : result.events) {
      flat.insert(flat.end(), {e.track, e.byte0, e.ticks, e.line, static_cast<int32_t>(e.offset),
                               static_cast<int32_t>(e.length)});
    }
    out.set("events", TypedArrayOf("Int32Array", flat));
  }
  return out;
}

// What a highlighter colours; the page names a style for each.
enum TTokenClass : int32_t {
  kTokTitleWord = 0,  // "#TITLE" up to the opening quote
  kTokTitle,          // the title between the quotes
  kTokCommentLine,    // a line starting with "#" or ";", blanks before it or not
  kTokTrackHead,      // the track letters before the TAB
  kTokComment,        // ";" to the end of a track line
  kTokNote,
  kTokRest,
  kTokOctave,         // o < >
  kTokDefault,        // l
  kTokTempo,          // t
  kTokIgnored,        // @ Q m n s v
  kTokUnknown,        // no command
  kTokPassedOver,     // a line that is neither title, comment nor track line
};

TTokenClass ClassOf(TCommandKind kind) {
  switch (kind) {
    case TCommandKind::kComment: return kTokComment;
    case TCommandKind::kNote: return kTokNote;
    case TCommandKind::kRest: return kTokRest;
    case TCommandKind::kOctave:
    case TCommandKind::kOctaveDown:
    case TCommandKind::kOctaveUp: return kTokOctave;
    case TCommandKind::kDefault: return kTokDefault;
    case TCommandKind::kTempo: return kTokTempo;
    case TCommandKind::kIgnored: return kTokIgnored;
    default: return kTokUnknown;
  }
}

// The tokens of a text whose lines end in "\n" (the editor's), three
// numbers each: class, byte offset into the text, bytes. Lines are read as
// the converter reads them: LineRole, then ScanLine on a track line's text;
// blanks get no token.
val Highlight(const val& input) {
  const std::string text = BytesOf(input);
  std::vector<int32_t> tokens;
  auto add = [&tokens](TTokenClass c, std::size_t at, std::size_t length) {
    if (length > 0) tokens.insert(tokens.end(), {c, static_cast<int32_t>(at), static_cast<int32_t>(length)});
  };
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = std::string_view(text).substr(start, end - start);
    switch (LineRole(line)) {
      case TLineRole::kTitle: {
        const TTitleLine titleLine = ReadTitleLine(line);
        add(kTokTitleWord, start, titleLine.offset);
        add(kTokTitle, start + titleLine.offset, titleLine.length);
        break;
      }
      case TLineRole::kComment: add(kTokCommentLine, start, line.size()); break;
      case TLineRole::kTrack: {
        const TTrackLine trackLine = ClassifyLine(line);
        add(kTokTrackHead, start, trackLine.offset);
        const std::string_view mml = line.substr(trackLine.offset, trackLine.length);
        for (const TCommand& command : ScanLine(mml)) {
          if (command.kind == TCommandKind::kBlank) continue;
          add(ClassOf(command.kind), start + trackLine.offset + command.offset, command.length);
        }
        break;
      }
      case TLineRole::kPassedOver: add(kTokPassedOver, start, line.size()); break;
    }
    start = end + 1;
  }
  return TypedArrayOf("Int32Array", tokens);
}

// A melody file read back: ok, or error saying where it does not follow the
// layout; its title (CP932), the tempo, and the voices as four numbers an
// event (rest, note, ticks, tied).
bool Read(const std::string& bytes, TMelody& melody, val& result) {
  std::string error;
  const bool ok = ReadMelody(bytes, melody, error);
  result.set("ok", ok);
  result.set("error", error);
  return ok;
}

val ReadQkt(const val& input) {
  const std::string bytes = BytesOf(input);
  TMelody melody;
  val result = val::object();
  if (!Read(bytes, melody, result)) return result;
  result.set("title", ArrayOf(melody.title));
  val voices = val::array();
  for (const TVoice& voice : melody.voices) {
    std::vector<int32_t> flat;
    for (const TMelodyEvent& e : voice.events) flat.insert(flat.end(), {e.rest, e.note, e.ticks, e.tied});
    val item = val::object();
    item.set("tempo", voice.tempo);
    item.set("events", TypedArrayOf("Int32Array", flat));
    voices.call<void>("push", item);
  }
  result.set("voices", voices);
  return result;
}

// The MML of a melody file (CP932, CR LF) and what it could not keep (UTF-8).
val DecompileQkt(const val& input) {
  const std::string bytes = BytesOf(input);
  TMelody melody;
  val result = val::object();
  if (!Read(bytes, melody, result)) return result;
  const TDecompiled decompiled = DecompileFile(bytes, melody);
  result.set("mml", ArrayOf(decompiled.mml));
  val lost = val::array();
  for (const std::string& line : decompiled.lost) lost.call<void>("push", line);
  result.set("lost", lost);
  return result;
}

// What a file opened on the page is, by its bytes alone, whatever its name:
// "midi", "melody" or "mml", as every front end tells them.
std::string InputKind(const val& input) {
  switch (InputKindOf(BytesOf(input))) {
    case TInputKind::kMidi: return "midi";
    case TInputKind::kMelody: return "melody";
    case TInputKind::kMml: break;
  }
  return "mml";
}

// The sound of a melody file, 16-bit mono at kSampleRate.
val Render(const val& input) {
  TMelody melody;
  val result = val::object();
  if (!Read(BytesOf(input), melody, result)) return result;
  result.set("pcm", TypedArrayOf("Int16Array", RenderMelody(melody)));
  result.set("sampleRate", kSampleRate);
  result.set("tempo", melody.voices.empty() ? 0 : melody.voices[0].tempo);
  return result;
}

// The exporters' table, for the page's download buttons (texts UTF-8;
// command null for the files other commands give).
val Exporters() {
  val rows = val::array();
  for (std::size_t i = 0; i < kExporterCount; ++i) {
    const TExporter& e = kExporters[i];
    val row = val::object();
    row.set("id", std::string(e.id));
    row.set("name", std::string(e.name));
    row.set("extension", std::string(e.extension));
    row.set("filter", std::string(e.filter));
    row.set("mime", std::string(e.mime));
    row.set("command", e.command == nullptr ? val::null() : val(std::string(e.command)));
    rows.call<void>("push", row);
  }
  return rows;
}

// A melody file as the file of the exporter id, with options voice (the
// RTTTL track, 0-based, -1 for the one with notes) and name (the file's,
// UTF-8): ok with its bytes, or error (UTF-8), why it makes no such file.
val ExportFile(const std::string& id, const val& input, const val& options) {
  const std::string qkt = BytesOf(input);
  TMelody melody;
  val result = val::object();
  if (!Read(qkt, melody, result)) return result;
  const TExporter* exporter = FindExporter(id);
  std::string bytes;
  std::string error = "no exporter " + id;
  const TExportInput in{qkt, melody, {options["voice"].as<int>(), options["name"].as<std::string>()}};
  if (exporter == nullptr || !exporter->bytes(in, bytes, error)) {
    result.set("ok", false);
    result.set("error", error);
    return result;
  }
  result.set("bytes", ArrayOf(bytes));
  return result;
}

// The phone's tempos, slowest first: those an import may be given.
val PhoneTempos() {
  std::vector<int32_t> tempos;
  for (const qkt::Tempo& tempo : qkt::kTempos) tempos.push_back(tempo.value);
  std::sort(tempos.begin(), tempos.end());
  return TypedArrayOf("Int32Array", tempos);
}

// How many samples ticks last at tempo, for the playhead and play from here.
double TicksToSamplesAt(double ticks, int tempo) {
  return static_cast<double>(TicksToSamples(static_cast<long>(ticks), tempo));
}

// The voices the import keeps under options, as 1-based numbers of
// candidates: those named, or its default ones, in the order of their
// tracks (the melody first); the page checks them first.
std::vector<int> KeptVoices(const std::vector<TVoiceCandidate>& candidates, const TImportOptions& options) {
  if (options.voices.empty()) return DefaultVoices(candidates, options.maxVoices);
  std::vector<int> kept = options.voices;
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  // A number the file does not offer fails the import, which keeps none.
  if (!kept.empty() && (kept.front() < 1 || static_cast<std::size_t>(kept.back()) > candidates.size())) return kept;
  return TrackOrder(candidates, kept);
}

// A MIDI file's bytes imported as kestrune-cli --import-midi does with
// options (voices, maxVoices, splitChords, transposeSet, transpose, fit 0
// octave, 1 fold, 2 none, 3 voice, tempo, the phone's or 0, and name, the file's
// name as bytes): ok with the MML (CP932, CR LF) and the summary's lines
// (CP932) as its comments hold them, or error (UTF-8) as the command prints
// it after the file's name; and, when the file reads, the voices it offers
// as --list shows them, and those kept.
val ImportMidiFile(const val& input, const val& options) {
  TImportOptions o;
  o.voices = emscripten::vecFromJSArray<int>(options["voices"]);
  o.maxVoices = options["maxVoices"].as<int>();
  o.splitChords = options["splitChords"].as<bool>();
  o.transposeSet = options["transposeSet"].as<bool>();
  o.transpose = options["transpose"].as<int>();
  o.tempo = options["tempo"].as<int>();
  const int fit = options["fit"].as<int>();
  o.fit = fit == 1 ? TPitchFit::kFold : fit == 2 ? TPitchFit::kNone : fit == 3 ? TPitchFit::kVoice : TPitchFit::kOctave;
  o.name = BytesOf(options["name"]);

  val result = val::object();
  TMidiFile file;
  TMidiReadError error;
  if (!ReadMidi(BytesOf(input), file, error)) {
    result.set("ok", false);
    result.set("error", MidiReadErrorText(error));
    return result;
  }
  const std::vector<TVoiceCandidate> candidates = ListVoices(file, o.splitChords);
  val voices = val::array();
  for (const TVoiceCandidate& c : candidates) {
    val item = val::object();
    item.set("track", c.track);
    item.set("channel", c.channel);
    item.set("layer", c.layer);
    item.set("name", TextToUtf8(c.name));  // UTF-8 or Shift_JIS in the file, as the window reads it
    item.set("range", KeyRangeName(c.lowest, c.highest));
    item.set("notes", c.notes);
    item.set("lowest", c.lowest);
    item.set("highest", c.highest);
    item.set("mostAtOnce", c.mostAtOnce);
    voices.call<void>("push", item);
  }
  result.set("voices", voices);
  val kept = val::array();
  for (int number : KeptVoices(candidates, o)) kept.call<void>("push", number);
  result.set("kept", kept);

  const TImport imported = ImportMidiMml(file, o);
  result.set("ok", imported.ok);
  result.set("error", imported.ok ? std::string() : ImportErrorText(imported.error));
  if (!imported.ok) return result;
  result.set("mml", ArrayOf(imported.mml));
  val summary = val::array();
  for (const std::string& line : ImportSummaryLinesCp932(imported)) summary.call<void>("push", ArrayOf(line));
  result.set("summary", summary);
  result.set("tempo", imported.tempo);
  result.set("scale", imported.scale);
  result.set("transpose", imported.transpose);
  return result;
}

// text (a JS string, UTF-8 here) as CP932 bytes, and for each byte the
// UTF-16 index of its character in text, one more for the end: the page's
// positions beside the converter's.
val Encode(const std::string& text) {
  std::vector<int> unitOf;
  const std::string bytes = Utf8ToCp932(text, nullptr, &unitOf);
  val result = val::object();
  result.set("bytes", ArrayOf(bytes));
  result.set("charOf", TypedArrayOf("Int32Array", unitOf));
  return result;
}

// CP932 bytes as text, as the command line shows them.
std::string Decode(const val& input) { return Cp932ToUtf8(BytesOf(input)); }

// A file's bytes as the window opens them: the encoding judged ("Shift_JIS"
// or "UTF-8", as the compile's warning judges it) and the text.
val DecodeSourceBytes(const val& input) {
  const TSourceText source = DecodeSource(BytesOf(input));
  val result = val::object();
  result.set("encoding", std::string(EncodingName(source.encoding)));
  result.set("text", source.text);
  return result;
}

}  // namespace

EMSCRIPTEN_BINDINGS(kestrune) {
  emscripten::function("encode", &Encode);
  emscripten::function("decode", &Decode);
  emscripten::function("decodeSource", &DecodeSourceBytes);
  emscripten::function("compile", &CompileBytes);
  emscripten::function("highlight", &Highlight);
  emscripten::function("inputKind", &InputKind);
  emscripten::function("readQkt", &ReadQkt);
  emscripten::function("decompile", &DecompileQkt);
  emscripten::function("render", &Render);
  emscripten::function("exporters", &Exporters);
  emscripten::function("exportFile", &ExportFile);
  emscripten::function("importMidi", &ImportMidiFile);
  emscripten::function("phoneTempos", &PhoneTempos);
  emscripten::constant("defaultImportVoices", kDefaultImportVoices);
  emscripten::constant("maxImportVoices", kMaxImportVoices);
  emscripten::function("ticksToSamples", &TicksToSamplesAt);
}
