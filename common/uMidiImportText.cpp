/*
 * Puts the outcome of a MIDI import into words, and turns a MIDI file into MML with a title and
 * comments. ImportMidiMml runs the import, chooses the piece's title and the voices' titles from
 * names in the file, then hands the CP932 summary lines to ImportMml as comments. The summary is
 * built once, in SummaryLines, and a TWords passed down through it decides whether words and
 * values come out in UTF-8 or CP932. Names from a MIDI file carry no encoding, so MidiNameCp932
 * works it out from the bytes and replaces what CP932 lacks with near ASCII. Reader errors,
 * warnings, import errors and voice reasons are each matched to a catalogue text and filled with
 * their numbers.
 */
#include "uMidiImportText.h"

#include <cstdio>

#include "uFrontEnd.h"
#include "uMMLCheck.h"
#include "uMessages.h"
#include "uQktFormat.h"

namespace {

// The most tempos of each kind that the summary names one by one.
constexpr std::size_t kTemposNamed = 8;

std::string Number(int64_t n) { return std::to_string(n); }

// Whether bytes are UTF-8 all through (ASCII is).
bool IsUtf8(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // How many bytes follow the lead byte. 9 stands for a byte that cannot start a character: a
    // stray continuation byte, 0xC0 or 0xC1, or 0xF5 and above.
    const std::size_t more = c < 0x80 ? 0 : c >= 0xF5 ? 9 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : 9;
    // The last byte of the character, at i + more, must lie inside the string. With two bytes to
    // follow at i = 0, a size of 3 passes and a size of 2 fails. For ASCII the bound is raised by
    // one, so a single byte at the end still passes.
    if (more == 9 || i + more >= bytes.size() + (more == 0 ? 1 : 0)) return false;
    for (std::size_t k = 1; k <= more; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    i += more + 1;
  }
  return true;
}

// The texts of one summary, in UTF-8 or in CP932: the catalogue's words and
// the values put into them in the same encoding.
struct TWords {
  // False by default, so TWords{} means UTF-8, as MidiWarningText and ImportErrorText use it.
  bool cp932 = false;

  std::string Text(TMessage id) const { return cp932 ? MessageCp932(id) : std::string(MessageText(id)); }
  // The values must already be in the encoding of this TWords, since Fill puts them in byte for
  // byte. Filling a CP932 pattern works on bytes because the second byte of a CP932 pair is 0x40
  // or higher, so it cannot be mistaken for "%" or a digit.
  std::string Of(TMessage id, std::initializer_list<std::string> values) const { return Fill(Text(id), values); }
  // CP932 bytes, as a title is.
  std::string FromCp932(const std::string& bytes) const { return cp932 ? bytes : Cp932ToUtf8(bytes); }
  // A file's name: UTF-8 where it is that, else CP932.
  std::string Name(const std::string& bytes) const {
    // UTF-8 is tried first because its bytes can often be read as CP932 too, while CP932 Japanese
    // text seldom passes as UTF-8. Plain ASCII passes here and comes out the same either way.
    if (IsUtf8(bytes)) return cp932 ? Utf8ToCp932(bytes) : bytes;
    return FromCp932(bytes);
  }
};

std::string Bpm(double bpm) {
  char text[32];
  // One decimal place, rounded: 119.96 gives "120.0". snprintf cuts off whatever would not fit in
  // the buffer.
  std::snprintf(text, sizeof text, "%.1f", bpm);
  return text;
}

// Track, channel and layer count from 0 inside and are shown from 1. Layer 0 gets no suffix, so
// the first layer ever named is 2, for a candidate whose layer is 1.
std::string VoiceLabel(const TWords& words, const TVoiceCandidate& c) {
  std::string label = words.Of(TMessage::kVoiceLabel, {Number(c.track + 1), Number(c.channel + 1)});
  if (c.layer > 0) label += words.Of(TMessage::kVoiceLayer, {Number(c.layer + 1)});
  return label;
}

// A key as MML names its note; a transposition can take it below key 0.
std::string KeyName(int key) { return qkt::NoteName(key - kMidiNoteOffset); }

// Only equality with a quarter note is exact here: any smaller scale is worded as an eighth and
// any larger one as a half.
TMessage ScaleMessage(int scale) {
  return scale == qkt::kQuarterNote ? TMessage::kScaleQuarter
         : scale < qkt::kQuarterNote ? TMessage::kScaleEighth
                                     : TMessage::kScaleHalf;
}

// Every notice handled here takes a single number as its %1. A notice with no case gives an empty
// text, which SummaryLines would still add as a line.
std::string WarningText(const TWords& words, const TMidiWarning& warning) {
  switch (warning.notice) {
    case TMidiNotice::kNotesEnded: return words.Of(TMessage::kMidiNotesEnded, {Number(warning.number)});
    case TMidiNotice::kNoEndOfTrack: return words.Of(TMessage::kMidiNoEndOfTrack, {Number(warning.number)});
    case TMidiNotice::kSequencesInTurn: return words.Of(TMessage::kMidiSequencesInTurn, {Number(warning.number)});
    case TMidiNotice::kTracksPast: return words.Of(TMessage::kMidiTracksPast, {Number(warning.number)});
    case TMidiNotice::kDataClipped: return words.Of(TMessage::kMidiDataClipped, {Number(warning.number)});
  }
  return "";
}

// The order of the lines is the order the reader sees: file, bars, tempo, other tempos,
// transposition, voices, voices left out, counts, warnings. Lines for things that did not occur
// are skipped, but the counts line is there even when all its numbers are 0.
std::vector<std::string> SummaryLines(const TImport& imported, TSummaryReader reader, const TWords& words) {
  const TImportSummary& s = imported.summary;
  std::vector<std::string> lines;
  lines.push_back(words.Of(TMessage::kSummaryFrom, {s.fileName.empty() ? words.Text(TMessage::kSummaryAMidiFile)
                                                                        : words.Name(s.fileName),
                                                    Number(s.format), Number(s.tracks), Number(s.division)}));
  if (s.part) lines.push_back(words.Of(TMessage::kSummaryBars, {Number(s.fromBar), Number(s.toBar)}));
  lines.push_back(words.Of(s.tempoAsked ? TMessage::kSummaryTempoAsked : TMessage::kSummaryTempo,
                           {Bpm(s.fileBpm), Number(imported.tempo), words.Text(ScaleMessage(imported.scale))}));
  // Those kept at their speed, then those played at the piece's tempo.
  for (const auto& [tempos, message] : {std::make_pair(&s.otherTempos, TMessage::kSummaryTempos),
                                        std::make_pair(&s.briefTempos, TMessage::kSummaryBriefTempos)}) {
    if (tempos->empty()) continue;
    std::string list;
    // At most kTemposNamed tempos are spelled out, so a file full of tempo changes cannot make an
    // endless line. With 11 tempos, 8 are named and kSummaryMore gets 3.
    for (std::size_t i = 0; i < tempos->size() && i < kTemposNamed; ++i) {
      if (i > 0) list += words.Text(TMessage::kSummaryListSeparator);
      const TMidiTempo& t = (*tempos)[i];
      // The file gives microseconds per quarter note, and a minute has 60000000 of them: 500000
      // becomes 120.0.
      list += words.Of(TMessage::kSummaryTempoAt, {Bpm(60000000.0 / t.microsPerQuarter), Number(t.tick)});
    }
    if (tempos->size() > kTemposNamed) {
      list += words.Of(TMessage::kSummaryMore, {Number(static_cast<int64_t>(tempos->size() - kTemposNamed))});
    }
    lines.push_back(words.Of(message, {list}));
  }
  lines.push_back(words.Of(TMessage::kSummaryTranspose, {Number(imported.transpose)}));
  for (const TImportedVoice& v : s.voices) {
    // A selector of 0 marks a voice that got no track: its letter is replaced by
    // kSummaryNotWritten, and the last value says that none of its notes was long enough. The same
    // value also carries the voice's own transposition when it differs from the piece's. With the
    // piece at -12 and a voice at -24, the line ends with the shift text for -24.
    lines.push_back(words.Of(
        TMessage::kSummaryVoice,
        {Number(v.number), v.selector != 0 ? std::string(1, v.selector) : words.Text(TMessage::kSummaryNotWritten),
         VoiceLabel(words, v.candidate),
         v.title.empty() ? std::string() : words.Of(TMessage::kSummaryVoiceName, {words.FromCp932(v.title)}),
         Number(v.candidate.notes),
         (v.selector != 0 ? std::string() : words.Text(TMessage::kSummaryNoneLongEnough)) +
             (v.transpose != imported.transpose ? words.Of(TMessage::kSummaryVoiceShift, {Number(v.transpose)})
                                                : std::string())}));
  }
  // Voices offered but not taken are reported as a difference: 12 offered and 5 taken gives 7 left
  // out of 12. The command line gets its own wording, as only its reader can use the options named
  // there.
  if (s.voices.size() < static_cast<std::size_t>(s.offered)) {
    lines.push_back(words.Of(
        reader == TSummaryReader::kCommandLine ? TMessage::kSummaryLeftOutCli : TMessage::kSummaryLeftOut,
        {Number(s.offered - static_cast<int>(s.voices.size())), Number(s.offered)}));
  }
  const TImportCounts& c = s.counts;
  // The later sentences are joined to this same line, each only when its count is above 0. The
  // catalogue words them to follow one another in this order, so keep it when adding one.
  lines.push_back(words.Of(TMessage::kSummaryCounts, {Number(c.hidden), Number(c.merged), Number(c.dropped),
                                                      Number(c.moved), Number(c.folded)}) +
                  (c.shifted > 0 ? words.Of(TMessage::kSummaryShifted, {Number(c.shifted)}) : std::string()) +
                  (c.lent > 0 ? words.Of(TMessage::kSummaryLent, {Number(c.lent)}) : std::string()) +
                  (c.replaced > 0 ? words.Of(TMessage::kSummaryReplaced, {Number(c.replaced)}) : std::string()));
  for (const TMidiWarning& w : s.warnings) lines.push_back(WarningText(words, w));
  return lines;
}

}  // namespace

std::string MidiReadErrorText(const TMidiReadError& error) {
  // Both numbers are passed whatever the fault is; a text without "%1" or "%2" simply leaves them
  // out.
  const std::string a = Number(error.first);
  const std::string b = Number(error.second);
  // Also the answer for a fault that has no case below, so id is never unset.
  TMessage id = TMessage::kMidiNoHeader;
  switch (error.fault) {
    case TMidiFault::kNone:
    case TMidiFault::kNoHeader: id = TMessage::kMidiNoHeader; break;
    case TMidiFault::kTooLarge: id = TMessage::kMidiTooLarge; break;
    case TMidiFault::kRiffNotRmid: id = TMessage::kMidiRiffNotRmid; break;
    case TMidiFault::kNoDataChunk: id = TMessage::kMidiNoDataChunk; break;
    case TMidiFault::kDataChunkTooLong: id = TMessage::kMidiDataChunkTooLong; break;
    case TMidiFault::kHeaderTooShort: id = TMessage::kMidiHeaderTooShort; break;
    case TMidiFault::kUnknownFormat: id = TMessage::kMidiUnknownFormat; break;
    case TMidiFault::kSmpteTime: id = TMessage::kMidiSmpteTime; break;
    case TMidiFault::kNoDivision: id = TMessage::kMidiNoDivision; break;
    case TMidiFault::kNoTracks: id = TMessage::kMidiNoTracks; break;
    case TMidiFault::kFileEnds: id = TMessage::kMidiFileEnds; break;
    case TMidiFault::kTrackCut: id = TMessage::kMidiTrackCut; break;
    case TMidiFault::kChunkTooLong: id = TMessage::kMidiChunkTooLong; break;
    case TMidiFault::kLongDelta: id = TMessage::kMidiLongDelta; break;
    case TMidiFault::kTooLate: id = TMessage::kMidiTooLate; break;
    case TMidiFault::kNoEvent: id = TMessage::kMidiNoEvent; break;
    case TMidiFault::kNoMetaType: id = TMessage::kMidiNoMetaType; break;
    case TMidiFault::kLongLength: id = TMessage::kMidiLongLength; break;
    case TMidiFault::kEventTooLong: id = TMessage::kMidiEventTooLong; break;
    case TMidiFault::kSystemMessage: id = TMessage::kMidiSystemMessage; break;
    case TMidiFault::kNoStatus: id = TMessage::kMidiNoStatus; break;
    case TMidiFault::kNoData: id = TMessage::kMidiNoData; break;
    case TMidiFault::kDataTooHigh: id = TMessage::kMidiDataTooHigh; break;
  }
  // The inner text is filled first and goes into kMidiAt as a value. Fill does not look for places
  // inside a value, so the inner text is not filled twice.
  return MessageOf(TMessage::kMidiAt, {std::to_string(error.offset), MessageOf(id, {a, b})});
}

std::string MidiWarningText(const TMidiWarning& warning) { return WarningText(TWords{}, warning); }

std::string ImportErrorText(const TImportError& error) {
  const std::string number = Number(error.number);
  const std::string count = Number(error.count);
  // number and count change meaning with the fault: for kTooLong they are the most bars and the
  // tempo, for kBadBars the first and the last bar asked for. The order in each case must match
  // the "%1" and "%2" of its catalogue text.
  switch (error.fault) {
    case TImportFault::kNone:
    case TImportFault::kNoNotes: return MessageText(TMessage::kImportNoNotes);
    case TImportFault::kNoSuchVoice: return MessageOf(TMessage::kImportNoSuchVoice, {number, count});
    case TImportFault::kTooManyVoices: return MessageOf(TMessage::kImportTooManyVoices, {number});
    case TImportFault::kBadTempo: return MessageOf(TMessage::kImportBadTempo, {number});
    case TImportFault::kBadScale: return MessageOf(TMessage::kImportBadScale, {number});
    case TImportFault::kTooLong: return MessageOf(TMessage::kImportTooLong, {number, count});
    case TImportFault::kOutOfRange:
      // The only fault with more to tell than two numbers: the note, its tick, bar and beat, and
      // the voice, labelled as in the summary.
      return MessageOf(TMessage::kImportOutOfRange, {KeyName(error.key), Number(error.tick), Number(error.bar),
                                                     Number(error.beat), VoiceLabel(TWords{}, error.voice)});
    case TImportFault::kNothingLongEnough: return MessageText(TMessage::kImportNothingLongEnough);
    case TImportFault::kBadBars: return MessageOf(TMessage::kImportBadBars, {number, count});
    case TImportFault::kBarsPastEnd: return MessageOf(TMessage::kImportBarsPastEnd, {number, count});
  }
  return MessageText(TMessage::kImportNoNotes);
}

std::vector<std::string> ImportSummaryLines(const TImport& imported, TSummaryReader reader) {
  return SummaryLines(imported, reader, TWords{false});
}

std::vector<std::string> ImportSummaryLinesCp932(const TImport& imported, TSummaryReader reader) {
  return SummaryLines(imported, reader, TWords{true});
}

namespace {

// The code points of UTF-8 text, one at a time; a byte that starts none is
// U+FFFD.
char32_t NextCharacter(const std::string& s, std::size_t& i) {
  // i must be below the string's size. At least this one byte is always consumed, so a loop over
  // the text ends even on broken input.
  const auto c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  if (more == 0) return 0xFFFD;
  // The mask keeps the lead byte's data bits: 0x1F, 0x0F or 0x07 for one, two or three bytes to
  // follow. For C3 A9, 0xC3 gives 3, and 3 << 6 | 0x29 is 0xE9, "é".
  char32_t code = c & (0x3F >> more);
  for (int k = 0; k < more; ++k) {
    // A byte that does not continue the character is left unread, so the next call starts at it
    // and a good character after a broken one survives.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    code = code << 6 | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return code;
}

std::string Utf8Of(char32_t c) {
  std::string out;
  AppendUtf8(out, c);
  return out;
}

// Windows' characters at 0x80..0x9F, where Latin-1 has control codes; 0
// where it has none.
const char16_t kWindows1252[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// The letters of U+00C0..U+017F without their marks, as the nearest
// ASCII: "" for none. Two letters where one will not do.
const char* const kLatinNearest[] = {
    // U+00C0
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
    "D", "N", "O", "O", "O", "O", "O", "x", "O", "U", "U", "U", "U", "Y", "Th", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o", "/", "o", "u", "u", "u", "u", "y", "th", "y",
    // U+0100
    "A", "a", "A", "a", "A", "a", "C", "c", "C", "c", "C", "c", "C", "c", "D", "d",
    "D", "d", "E", "e", "E", "e", "E", "e", "E", "e", "E", "e", "G", "g", "G", "g",
    "G", "g", "G", "g", "H", "h", "H", "h", "I", "i", "I", "i", "I", "i", "I", "i",
    "I", "i", "IJ", "ij", "J", "j", "K", "k", "k", "L", "l", "L", "l", "L", "l", "L",
    "l", "L", "l", "N", "n", "N", "n", "N", "n", "n", "N", "n", "O", "o", "O", "o",
    "O", "o", "OE", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s",
    "S", "s", "T", "t", "T", "t", "T", "t", "U", "u", "U", "u", "U", "u", "U", "u",
    "U", "u", "U", "u", "W", "w", "Y", "y", "Y", "Z", "z", "Z", "z", "Z", "z", "s",
};

// The nearest ASCII of a character CP932 has not: "" for none.
std::string Nearest(char32_t c) {
  // The table has one entry for each code point of the range, so the offset from 0xC0 is the
  // index: "é" is 0xE9, entry 41, "e". Adding or removing an entry would shift all those after it.
  if (c >= 0xC0 && c <= 0x17F) return kLatinNearest[c - 0xC0];
  switch (c) {
    case 0xA0: return " ";
    case 0x2018: case 0x2019: case 0x201A: case 0x2039: case 0x203A: case 0xB4: return "'";
    case 0x201C: case 0x201D: case 0x201E: case 0xAB: case 0xBB: return "";  // a quote would end the title
    case 0x2013: case 0x2014: case 0x2212: return "-";
    case 0x2026: return "...";
    case 0x2022: case 0xB7: return ".";
    case 0x20AC: return "EUR";
    case 0x2122: return "TM";
    case 0xA9: return "(C)";
    case 0xAE: return "(R)";
    case 0x0192: return "f";
    case 0x02C6: return "^";
    case 0x02DC: return "~";
    // Anything else, an emoji for one, is dropped rather than shown as a question mark.
    default: return "";
  }
}

// Whether bytes are CP932 all through: every byte past ASCII a half-width
// kana or a pair of a character.
bool IsCp932(const std::string& bytes) {
  // EF BF BD is U+FFFD in UTF-8. No CP932 character maps to it, so the test relies on Cp932ToUtf8
  // putting it wherever the bytes cannot be read.
  return Cp932ToUtf8(bytes).find("\xEF\xBF\xBD") == std::string::npos;
}

// Bytes that are neither UTF-8 nor CP932, as Latin-1 with Windows'
// characters, in UTF-8.
std::string Latin1ToUtf8(const std::string& bytes) {
  std::string out;
  for (char b : bytes) {
    const auto c = static_cast<unsigned char>(b);
    // Outside 0x80 to 0x9F a Latin-1 byte is its own code point. Inside, the table decides: 0x92
    // becomes U+2019.
    const char32_t code = c >= 0x80 && c < 0xA0 ? kWindows1252[c - 0x80] : c;
    // Skips the bytes that Windows leaves undefined, such as 0x81, and a zero byte as well.
    if (code != 0) out += Utf8Of(code);
  }
  return out;
}

}  // namespace

std::string MidiNameCp932(const std::string& bytes) {
  // UTF-8 must be ruled out first, because its bytes may also be valid CP932: "é" as C3 A9 would
  // read as two half-width kana. Bytes that are CP932 already are returned untouched.
  if (!LooksLikeUtf8(bytes) && IsCp932(bytes)) return bytes;
  const std::string text = LooksLikeUtf8(bytes) ? bytes : Latin1ToUtf8(bytes);
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t from = i;
    const char32_t c = NextCharacter(text, i);
    TUncodable uncodable;
    // Converted one character at a time, with a fresh uncodable each turn, so a mark left in it
    // speaks of this character alone. A line still at 0 means that CP932 has the character;
    // otherwise Nearest supplies the replacement, and "café" becomes "cafe".
    const std::string code = Utf8ToCp932(text.substr(from, i - from), &uncodable);
    out += uncodable.line == 0 ? code : Nearest(c);
  }
  return out;
}

TImport ImportMidiMml(const TMidiFile& file, const TImportOptions& options) {
  TImport imported = ImportMidi(file, options);
  // A failed import goes back as it is, with its error and without a title or MML from here.
  if (!imported.ok) return imported;
  std::string title;
  for (const std::string& name : file.trackNames) {
    // The first track name that is not generic and still has text after TitleBytes becomes the
    // title. A name that comes out empty does not stop the search.
    if (!IsGenericName(name)) title = TitleBytes(MidiNameCp932(name));
    if (!title.empty()) break;
  }
  // Falls back on the file's name up to its last dot: "a.b.mid" gives "a.b". Without a dot rfind
  // returns npos, and substr then takes the whole name. A name such as ".mid" leaves nothing, and
  // the title becomes "MIDI".
  if (title.empty()) title = TitleBytes(MidiNameCp932(options.name.substr(0, options.name.rfind('.'))));
  imported.melody.title = title.empty() ? "MIDI" : title;
  // Must come before the summary is made below, since its voice lines print these titles and take
  // them to be CP932.
  for (TImportedVoice& voice : imported.summary.voices) voice.title = TitleBytes(MidiNameCp932(voice.candidate.name));
  const std::string word = MessageCp932(TMessage::kBarComment);
  // The summary and the bar comments are both CP932, like the titles, so the MML holds a single
  // encoding. The lambda borrows word by reference and is meant for use during this call only.
  imported.mml = ImportMml(imported, ImportSummaryLinesCp932(imported),
                           [&](int64_t bar) { return "; " + Fill(word, {Number(bar)}); });
  return imported;
}

std::string VoiceReasonText(const TVoiceCandidate& v) {
  // The role's text leads and the reason follows it. A voice that is neither melody nor bass
  // starts from an empty string, so its text is the reason alone.
  std::string why = v.role == TVoiceRole::kMelody ? MessageText(TMessage::kReasonMelody)
                    : v.role == TVoiceRole::kBass ? MessageText(TMessage::kReasonBass)
                                                  : "";
  switch (v.reason) {
    case TVoiceReason::kNamedMelody:
    case TVoiceReason::kNamedBass: why += MessageText(TMessage::kReasonName); break;
    case TVoiceReason::kNamedAccompaniment: why += MessageText(TMessage::kReasonPartName); break;
    case TVoiceReason::kLowest: why += MessageText(TMessage::kReasonLowest); break;
    case TVoiceReason::kDoubles: why += MessageOf(TMessage::kReasonDoubles, {std::to_string(v.doubles)}); break;
    case TVoiceReason::kHighest:
    // Both reasons rest on how much of the time the voice is on top, so they share one text with
    // that share filled in.
    case TVoiceReason::kBusy: why += MessageOf(TMessage::kReasonOnTop, {std::to_string(v.topShare)}); break;
  }
  return why;
}
