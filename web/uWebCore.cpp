// The core as the web page sees it, through embind: the layer's check of one
// MML file with the log lines kestrune-cli prints for it,
// the scanner's commands for highlighting, a melody file read back as
// MML and sound, the exporters' table and its files (WAV, MIDI, RTTTL...),
// and a MIDI file imported as MML, its length and its preview's sound. Text goes out and comes in as CP932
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

#include "uCheck.h"
#include "uCompileFile.h"
#include "uDecompile.h"
#include "uInput.h"
#include "uDiagnosticText.h"
#include "uExportFile.h"
#include "uImportPreview.h"
#include "uMMLCnv.h"
#include "uMMLLines.h"
#include "uMMLScanner.h"
#include "uMelodyText.h"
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


// Edits of a fix as the page applies them: {line, from, to, text}, from and
// to in UTF-16 units of the line.
val EditsOf(const std::vector<TPlacedEdit>& edits) {
  val list = val::array();
  for (const TPlacedEdit& e : edits) {
    val edit = val::object();
    edit.set("line", e.place.line);
    edit.set("from", e.place.column.unit);
    edit.set("to", e.place.end.unit);
    edit.set("text", e.text);
    list.call<void>("push", edit);
  }
  return list;
}

// The compile command on one file, as kestrune-cli runs it with transpose,
// on input, the file's bytes (a Uint8Array) or the editor's text (a
// string, encoded as it is saved): ok as its exit status 0, the melody
// file's bytes where it writes one, the log lines it prints (CP932) less
// the excerpts, each with its kind, and beside them the checked
// diagnostics, placed in the line's UTF-16 units too, the transposition
// hint, and, when withEvents, every note and rest written: nine numbers an
// event (track, byte0, ticks, line, offset, length, from, to, start), from
// and to in UTF-16 units of the line, start the tick it starts at. With
// allErrors the diagnostics go on past the failure, as --all-errors does.
// Each diagnostic carries what is shown under it (notes), its related
// places and its fixes, and safeEdits are what applying every safe fix
// edits, each edit {line, from, to, text} in UTF-16 units of the line.
val CompileBytes(const val& input, int transpose, bool withEvents, bool allErrors) {
  const int8_t semitones = static_cast<int8_t>(transpose);
  const TChecked checked = input.isString() ? CheckEditorText(input.as<std::string>(), semitones, allErrors)
                                            : Check(BytesOf(input), semitones, withEvents, allErrors);
  const bool written = WritesMelodyFile(checked);

  val out = val::object();
  out.set("ok", written);
  out.set("compiled", checked.ok);
  out.set("qkt", written ? ArrayOf(checked.melody) : val::null());
  out.set("melody", checked.ok ? ArrayOf(checked.melody) : val::null());
  out.set("title", ArrayOf(checked.title));
  val messages = val::array();
  val kinds = val::array();
  for (const TLogLine& line : CompileLog(checked, written ? TLogEnd::kWritten : TLogEnd::kSized)) {
    messages.call<void>("push", ArrayOf(line.text));
    kinds.call<void>("push", std::string(LogKindName(line.kind)));
  }
  out.set("messages", messages);
  out.set("kinds", kinds);
  out.set("hint", checked.hint);
  out.set("hintTranspose", checked.hintTranspose);

  val diagnostics = val::array();
  for (std::size_t i = 0; i < checked.diagnostics.size(); ++i) {
    const TDiagnostic& d = checked.diagnostics[i];
    const TPlace& place = checked.places[i];
    val item = val::object();
    item.set("code", d.code);
    item.set("severity", SeverityName(d.severity));
    item.set("line", d.line);
    item.set("offset", static_cast<double>(d.offset));
    item.set("length", static_cast<double>(d.length));
    item.set("argument", d.argument);
    item.set("column", place.line < 0 ? 0 : place.column.character + 1);
    item.set("from", place.column.unit);
    item.set("to", place.end.unit);
    item.set("text", checked.texts[i]);
    val notes = val::array();
    for (const std::string& line : FindingNotes(checked, i)) notes.call<void>("push", line);
    item.set("notes", notes);
    val related = val::array();
    for (const TRelatedPlace& r : checked.related[i]) {
      val place = val::object();
      place.set("line", r.place.line);
      place.set("column", r.place.column.character + 1);
      place.set("from", r.place.column.unit);
      place.set("to", r.place.end.unit);
      place.set("text", r.text);
      related.call<void>("push", place);
    }
    item.set("related", related);
    val fixes = val::array();
    for (const TPlacedFix& f : checked.fixes[i]) {
      val fix = val::object();
      fix.set("kind", std::string(f.kind == TFixKind::kSafe ? "safe" : "suggested"));
      fix.set("text", f.text);
      fix.set("edits", EditsOf(f.edits));
      fixes.call<void>("push", fix);
    }
    item.set("fixes", fixes);
    diagnostics.call<void>("push", item);
  }
  out.set("diagnostics", diagnostics);
  out.set("safeEdits", EditsOf(SafeFixEdits(checked)));

  if (withEvents) {
    std::vector<int32_t> flat;
    flat.reserve(checked.events.size() * 9);
    for (std::size_t i = 0; i < checked.events.size(); ++i) {
      const TPlacedEvent& e = checked.events[i];
      const TUnitSpan& units = checked.eventUnits[i];
      flat.insert(flat.end(), {e.track, e.byte0, e.ticks, e.line, static_cast<int32_t>(e.offset),
                               static_cast<int32_t>(e.length), units.from, units.to,
                               static_cast<int32_t>(checked.starts[i])});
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
  const bool ok = ReadMelodyText(bytes, melody, error);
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

// The MML of a melody file (CP932, CR LF) and what it could not keep, as
// warnings' lines (UTF-8), as kestrune-cli --dump prints them.
val DecompileQkt(const val& input) {
  const std::string bytes = BytesOf(input);
  TMelody melody;
  val result = val::object();
  if (!Read(bytes, melody, result)) return result;
  const TDecompiled decompiled = DecompileFile(bytes, melody);
  result.set("mml", ArrayOf(decompiled.mml));
  val lost = val::array();
  for (const TLost& line : decompiled.lost) lost.call<void>("push", WarningLine(LostText(line)));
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

// The most samples of sound the page makes: Web Audio holds them as
// 32-bit floats, and browsers make no AudioBuffer of much more than 2^31
// bytes; a WAV file of them (1 GiB) is as much as the module's memory
// (2 GiB at most) holds beside the rest.
constexpr TSampleCount kMaxPageSamples = (TSampleCount{1} << 31) / 4;

// Hours of sound in samples, rounded down, as the WAV file's refusal says them.
std::string Hours(TSampleCount samples) { return std::to_string(samples / kSampleRate / 3600); }

// The sound of a melody file, 16-bit mono at kSampleRate: with into null,
// only how many samples it lasts, or error, why the page cannot play it;
// with into an Int16Array of that many, the samples written into it a
// block at a time, so the module's memory does not grow with the sound.
// refused is the text for a sound the browser will not hold after all, its
// reason as %1.
val SoundOf(const TMelody& melody, val& result, const val& into);

val Render(const val& input, const val& into) {
  TMelody melody;
  val result = val::object();
  if (!Read(BytesOf(input), melody, result)) return result;
  return SoundOf(melody, result, into);
}

// Render's answer for melody, set on result, whose ok is true.
val SoundOf(const TMelody& melody, val& result, const val& into) {
  const TSampleCount samples = RenderedSamples(melody);
  result.set("samples", static_cast<double>(samples));
  result.set("sampleRate", kSampleRate);
  result.set("tempo", melody.voices.empty() ? 0 : melody.voices[0].tempo);
  result.set("refused", std::string(MessageText(TMessage::kPlayRefused)));
  if (samples > kMaxPageSamples) {
    result.set("ok", false);
    result.set("error", MessageOf(TMessage::kPlayTooLong, {Hours(samples), Hours(kMaxPageSamples)}));
    return result;
  }
  if (into.isNull() || into["length"].as<double>() != static_cast<double>(samples)) return result;
  double at = 0;
  RenderMelodyBlocks(melody, kSampleRate, [&into, &at](const int16_t* block, std::size_t count) {
    into.call<void>("set", val(emscripten::typed_memory_view(count, block)), at);
    at += static_cast<double>(count);
    return true;
  });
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
// RTTTL track, 0-based, -1 for the first with notes) and name (the file's,
// UTF-8): ok with its bytes and note (UTF-8, what it leaves out, empty for
// nothing), or error (UTF-8), why it makes no such file.
val ExportFile(const std::string& id, const val& input, const val& options) {
  const std::string qkt = BytesOf(input);
  TMelody melody;
  val result = val::object();
  if (!Read(qkt, melody, result)) return result;
  const TExporter* exporter = FindExporter(id);
  std::string bytes;
  std::string error = "no exporter " + id;
  const TExportInput in{qkt, melody, {options["voice"].as<int>(), options["name"].as<std::string>()}};
  // A WAV file is made whole in the module's memory: one too large for it
  // is refused before it is rendered (after the file's own refusal, which
  // kestrune-cli gives too), not left to abort the module.
  const bool tooLarge = exporter != nullptr && id == "wav" && ExportRefusal(*exporter, in).empty() &&
                        RenderedSamples(melody) > kMaxPageSamples;
  if (tooLarge) error = MessageOf(TMessage::kPageWavTooLong, {Hours(RenderedSamples(melody)), Hours(kMaxPageSamples)});
  if (tooLarge || exporter == nullptr || !exporter->bytes(in, bytes, error)) {
    result.set("ok", false);
    result.set("error", error);
    return result;
  }
  result.set("bytes", ArrayOf(bytes));
  result.set("note", ExportNote(*exporter, in));
  return result;
}

// The tracks one of which the exporter id's file holds, each its voice
// (0-based) and name ("トラックA"): those the page offers to pick from; empty where every track is written, or for a
// melody file the reader refuses.
val ExportVoicesOf(const std::string& id, const val& input) {
  const std::string qkt = BytesOf(input);
  TMelody melody;
  val result = val::object();
  val voices = val::array();
  const TExporter* exporter = FindExporter(id);
  if (exporter == nullptr || !Read(qkt, melody, result)) return voices;
  for (int v : ExportVoices(*exporter, TExportInput{qkt, melody, {}})) {
    val track = val::object();
    track.set("voice", v);
    track.set("name", MessageOf(TMessage::kExportVoiceItem, {std::string(1, qkt::Selector(v))}));
    voices.call<void>("push", track);
  }
  return voices;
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
  return static_cast<double>(TicksToSamples(static_cast<int64_t>(ticks), tempo));
}

// ImportMidiFile's options as the import takes them.
TImportOptions ImportOptionsOf(const val& options) {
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
  o.fromBar = static_cast<int64_t>(options["fromBar"].as<double>());
  o.toBar = static_cast<int64_t>(options["toBar"].as<double>());
  o.keepSilence = options["keepSilence"].as<bool>();
  return o;
}

// A MIDI file's bytes imported as kestrune-cli --import-midi does with
// options (voices, maxVoices, splitChords, transposeSet, transpose, fit 0
// octave, 1 fold, 2 none, 3 voice, tempo, the phone's or 0, fromBar and
// toBar, 0 for the ends, keepSilence, and name, the file's name as bytes): ok with the
// MML (CP932, CR LF), the summary's lines (CP932) as its comments hold
// them, and its length beside the file's (seconds, and the text that says
// so), or error (UTF-8) as the command prints it after the file's name;
// and, when the file reads, the voices it offers as --list shows
// them (up to kMaxListedVoices of them, each with its number, and how many
// more with the text that says so), and those kept.
val ImportMidiFile(const val& input, const val& options) {
  const TImportOptions o = ImportOptionsOf(options);
  val result = val::object();
  TMidiFile file;
  TMidiReadError error;
  if (!ReadMidi(BytesOf(input), file, error)) {
    result.set("ok", false);
    result.set("error", MidiReadErrorText(error));
    return result;
  }
  const std::vector<TVoiceCandidate> candidates = ListVoices(file, o.splitChords);
  // Only those a list shows, each with its number: a file of thousands
  // of voices would take seconds to hand over, and the page to list.
  const std::vector<int> listed = ListedVoices(candidates);
  val voices = val::array();
  for (const int number : listed) {
    const TVoiceCandidate& c = candidates[static_cast<std::size_t>(number - 1)];
    val item = val::object();
    item.set("number", number);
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
  const std::size_t unlisted = candidates.size() - listed.size();
  result.set("unlisted", static_cast<double>(unlisted));
  result.set("unlistedText", unlisted == 0 ? std::string()
                                           : MessageOf(TMessage::kVoicesUnlisted, {std::to_string(unlisted)}));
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
  const double seconds = ImportSeconds(imported);
  const double midiSeconds = MidiSeconds(file);
  result.set("seconds", seconds);
  result.set("midiSeconds", midiSeconds);
  result.set("lengthText", ImportLengthsText(midiSeconds, seconds));
  return result;
}

// The sound of a MIDI file imported under options (as ImportMidiFile takes
// them) as the phone plays it, the voices (numbers of the candidates)
// muted and soloed as given: Render's answer, into null or an Int16Array
// as there; or ok false with error (UTF-8), why there is none.
val RenderImport(const val& input, const val& options, const val& muted, const val& soloed, const val& into) {
  val result = val::object();
  result.set("ok", false);
  TMidiFile file;
  TMidiReadError readError;
  if (!ReadMidi(BytesOf(input), file, readError)) {
    result.set("error", MidiReadErrorText(readError));
    return result;
  }
  const TImport imported = ImportMidiMml(file, ImportOptionsOf(options));
  if (!imported.ok) {
    result.set("error", ImportErrorText(imported.error));
    return result;
  }
  std::vector<int> kept;
  for (const TImportedVoice& v : imported.summary.voices) kept.push_back(v.number);
  const std::vector<int> heard =
      HeardVoices(kept, emscripten::vecFromJSArray<int>(muted), emscripten::vecFromJSArray<int>(soloed));
  TMelody melody;
  std::string error;
  if (!PreviewMelody(imported, heard, melody, error)) {
    result.set("error", error);
    return result;
  }
  result.set("ok", true);
  result.set("error", std::string());
  return SoundOf(melody, result, into);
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

// The page's own lines by the names it uses, from the catalogue, so the page
// says what the other front ends say.
struct TPageText {
  const char* name;
  TMessage id;
};

const TPageText kPageTexts[] = {
    {"downloaded", TMessage::kPageDownloaded},
    {"playing", TMessage::kPagePlaying},
    {"playingFromCursor", TMessage::kPagePlayingFromCursor},
    {"playEnded", TMessage::kPagePlayEnded},
    {"nothingToPlay", TMessage::kPageNothingToPlay},
    {"stopped", TMessage::kStopped},
    {"downloadTitle", TMessage::kPageDownloadTitle},
    {"saved", TMessage::kPageSaved},
    {"tooLarge", TMessage::kPageTooLarge},
    {"notMml", TMessage::kPageNotMml},
    {"loaded", TMessage::kPageLoaded},
    {"qktUnreadable", TMessage::kPageQktUnreadable},
    {"chooseVoices", TMessage::kPageChooseVoices},
    {"midiUnreadable", TMessage::kPageMidiUnreadable},
    {"voice", TMessage::kPageVoice},
    {"solo", TMessage::kSoloColumn},
    {"mute", TMessage::kMuteColumn},
    {"converted", TMessage::kPageConverted},
    {"ready", TMessage::kPageReady},
    {"pageUntitled", TMessage::kPageUntitled},
    {"notKept", TMessage::kPageNotKept},
    {"discard", TMessage::kPageDiscard},
    {"newPiece", TMessage::kPageNewPiece},
    {"isNew", TMessage::kPageNew},
    {"renamed", TMessage::kPageRenamed},
    {"shareTooLarge", TMessage::kPageShareTooLarge},
    {"shared", TMessage::kPageShared},
    {"copied", TMessage::kPageCopied},
    {"shareBroken", TMessage::kPageShareBroken},
    {"openShared", TMessage::kPageOpenShared},
    {"sharedKept", TMessage::kPageSharedKept},
    {"sharedOpened", TMessage::kPageSharedOpened},
    {"openFile", TMessage::kPageOpenFile},
    {"guidePieceOpened", TMessage::kPageGuidePieceOpened},
    {"warningLead", TMessage::kWarningLead},
    {"noteLead", TMessage::kNoteLead},
    {"fixSafe", TMessage::kFixSafe},
    {"fixSuggested", TMessage::kFixSuggested},
    {"fixAllSafe", TMessage::kActApplySafeFixes},
    {"exportVoice", TMessage::kExportVoiceLabel},
    {"ok", TMessage::kOkButton},
    {"cancel", TMessage::kCancelButton},
};

// The text named name, its "%1".. filled by values (an array of strings);
// "" for a name the table does not hold.
std::string PageText(const std::string& name, const val& values) {
  std::vector<std::string> filled;
  if (values.isArray()) {
    const auto count = values["length"].as<unsigned>();
    for (unsigned i = 0; i < count; ++i) filled.push_back(values[i].as<std::string>());
  }
  for (const TPageText& text : kPageTexts) {
    if (name == text.name) return Fill(MessageText(text.id), filled);
  }
  return std::string();
}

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
  emscripten::function("exportVoices", &ExportVoicesOf);
  emscripten::function("importMidi", &ImportMidiFile);
  emscripten::function("renderImport", &RenderImport);
  emscripten::function("phoneTempos", &PhoneTempos);
  emscripten::constant("defaultImportVoices", kDefaultImportVoices);
  emscripten::constant("maxImportVoices", kMaxImportVoices);
  emscripten::function("ticksToSamples", &TicksToSamplesAt);
  emscripten::function("pageText", &PageText);
}
