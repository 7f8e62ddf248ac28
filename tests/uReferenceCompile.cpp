#include "uReferenceCompile.h"

#include <cstddef>
#include <cstdint>

#include "uConverterMessages.h"

namespace {

// ------------------------------------------------------------ melody bytes
// The few bytes of the melody file that a compile writes, spelled out here
// rather than taken from the converter's format header.

const std::string kBlockStart = "\x1B\x24\x44";  // ESC $ D
const char kBlockEnd = '\x0F';                   // SI
const std::string kToOctaveFive = "\x21\x24";    // !$
const std::string kOctaveLower = "\x21\x23";     // !#
const std::string kOctaveHigher = "\x21\x22";    // ! and a double quote
const char kContinuation = '\x22';               // a double quote
const int kBlockOctave = 5;                      // where every block body starts

// The pieces a note or a rest is cut into, largest first.
struct TPiece {
  int ticks;
  int lengthCode;  // of a note code
  char restCode;
};
const TPiece kPieces[] = {
    {96, 3, '\x26'},
    {48, 2, '\x25'},
    {24, 1, '\x24'},
    {12, 0, '\x23'},
};

// note code = 4 * (semitone + 13) + length code
char NoteCode(int semitone, int lengthCode) {
  return static_cast<char>(4 * (semitone + 13) + lengthCode);
}

// Empty for 125, which has no code; empty too for a tempo never written.
std::string TempoCode(int tempo) {
  if (tempo == 94) return "\x21\x2B";
  if (tempo == 107) return "\x21\x2A";
  if (tempo == 150) return "\x21\x28";
  return "";
}

bool IsAllowedTempo(int tempo) {
  return tempo == 94 || tempo == 107 || tempo == 125 || tempo == 150;
}

// ----------------------------------------------------------- phone profile

const int kMinNote = 36;  // c of octave 4
const int kMaxNote = 71;  // b of octave 6
const uint8_t kNoteLengths = 0x1F;
const uint8_t kNoteDotted = 0x0E;
const uint8_t kNoteTriplets = 0x1E;
const uint8_t kRestLengths = 0x1F;
const uint8_t kRestDotted = 0x0E;
const uint8_t kRestTriplets = 0x00;

const int kWholeNote = 192;  // ticks

// Result codes, as the converter's callers see them.
const int kUnknownCommand = 1;
const int kInvalidLength = 2;
const int kPitchOutOfRange = 3;
const int kLengthNotSupported = 64;
const int kPitchNotSupported = 65;
const int kTripletNotSupported = 128;
const int kRestNotReproducible = 129;
const int kNoteNotReproducible = 130;

const unsigned char kRestMarker = 0xFF;
const unsigned char kTieFlag = 0x80;

unsigned char Byte(const std::string& s, std::size_t i) {
  return static_cast<unsigned char>(s[i]);
}

bool IsLeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// ------------------------------------------------------------ title search

char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A title line: "#", then "TITLE" in any case, then anywhere after it a
// double quote, the title, and another double quote.
bool FindTitleIn(const std::string& line, std::string& title) {
  if (line.size() < 6 || line[0] != '#') return false;
  for (std::size_t i = 0; i < 5; ++i) {
    if (UpperAscii(line[1 + i]) != "TITLE"[i]) return false;
  }
  const std::size_t open = line.find('"', 6);
  if (open == std::string::npos) return false;
  const std::size_t close = line.find('"', open + 1);
  if (close == std::string::npos) return false;
  title = line.substr(open + 1, close - open - 1);
  return true;
}

// The first title line wins; none leaves the title empty.
std::string FindTitle(const std::vector<std::string>& lines) {
  std::string title;
  for (const std::string& line : lines) {
    if (FindTitleIn(line, title)) break;
  }
  return title;
}

// ---------------------------------------------------------- title as JIS

// The arithmetic of the shift coding, row and cell kept to 7 bits; bytes
// that are no trail byte get what the same sums give them.
void SJisToJis(unsigned char lead, unsigned char trail, unsigned char& row, unsigned char& cell) {
  const int baseRow = lead <= 0x9F ? 2 * lead - 0xE1 : 2 * lead - 0x161;
  int r = 0;
  int c = 0;
  if (trail <= 0x1E) {
    r = baseRow + 1;
    c = trail + 2;
  } else if (trail <= 0x3F) {
    r = baseRow + 1;
    c = trail - 0x1F;
  } else if (trail <= 0x7E) {
    r = baseRow;
    c = trail - 0x1F;
  } else if (trail == 0x7F) {
    r = baseRow;
    c = 0x60;  // as for 0x80
  } else if (trail <= 0x9E) {
    r = baseRow;
    c = trail - 0x20;
  } else if (trail <= 0xFC) {
    r = baseRow + 1;
    c = trail - 0x7E;
  } else {
    r = baseRow + 1;
    c = trail == 0xFD ? 0x7F : trail == 0xFE ? 0x00 : 0x01;
  }
  row = static_cast<unsigned char>(r & 0x7F);
  cell = static_cast<unsigned char>(c & 0x7F);
}

enum class TTitleMode { kAscii, kKana, kKanji };

// Leaves the mode for ASCII, writing the switch back when one was open.
void ToAscii(TTitleMode& mode, std::string& out) {
  if (mode == TTitleMode::kKanji) out += "\x1B\x28\x42";  // ESC ( B
  if (mode == TTitleMode::kKana) out += '\x0F';           // SI
  mode = TTitleMode::kAscii;
}

void ToKana(TTitleMode& mode, std::string& out) {
  if (mode == TTitleMode::kKana) return;
  ToAscii(mode, out);
  out += '\x0E';  // SO
  mode = TTitleMode::kKana;
}

void ToKanji(TTitleMode& mode, std::string& out) {
  if (mode == TTitleMode::kKanji) return;
  ToAscii(mode, out);
  out += "\x1B\x24\x42";  // ESC $ B
  mode = TTitleMode::kKanji;
}

// Printable ASCII as it is, half-width katakana as 7-bit kana after SO,
// double-byte characters as JIS after ESC $ B; every other byte is dropped
// and leaves the mode alone. A lead byte at the very end pairs with 0x00.
std::string EncodeTitle(const std::string& title) {
  std::string out;
  TTitleMode mode = TTitleMode::kAscii;
  std::size_t i = 0;
  while (i < title.size()) {
    const unsigned char b = Byte(title, i);
    if (b >= 0x20 && b <= 0x7E) {
      ToAscii(mode, out);
      out += static_cast<char>(b);
      i += 1;
    } else if (b >= 0xA0 && b <= 0xDF) {
      ToKana(mode, out);
      out += static_cast<char>(b & 0x7F);
      i += 1;
    } else if (IsLeadByte(b)) {
      ToKanji(mode, out);
      const unsigned char trail = i + 1 < title.size() ? Byte(title, i + 1) : 0x00;
      unsigned char row = 0;
      unsigned char cell = 0;
      SJisToJis(b, trail, row, cell);
      out += static_cast<char>(row);
      out += static_cast<char>(cell);
      i += 2;
    } else {
      i += 1;
    }
  }
  ToAscii(mode, out);
  return out;
}

// ---------------------------------------------------------------- state

// What the commands of a track change, and what the encoder remembers.
struct TTrackState {
  int defaultLength = 48;
  int octave = 4;
  int outOctave = kBlockOctave;
  int tempo = 0;  // runs on from pass to pass
  int transpose = 0;
};

// A stretch of the parser's text, 0-based.
struct TSpan {
  std::size_t offset = 0;
  std::size_t length = 0;
};

// ------------------------------------------------------------------ parser

// One line's reading: the text, a cursor that counts from 1 as the rules
// do, and the track state the commands change.
struct TLineReader {
  const std::string& text;
  TTrackState& state;
  std::size_t cursor = 1;
};

// The byte at the 1-based position, 0 past the end.
unsigned char CharAt(const TLineReader& r, std::size_t position) {
  return position >= 1 && position <= r.text.size() ? Byte(r.text, position - 1) : 0;
}

unsigned char Current(const TLineReader& r) {
  return CharAt(r, r.cursor);
}

bool IsDigit(unsigned char b) {
  return b >= '0' && b <= '9';
}

// number -> digit* ; 0 when there is none, -1 from 256 on.
int ReadNumber(TLineReader& r) {
  int value = 0;
  while (IsDigit(Current(r))) {
    if (value < 256) value = value * 10 + (Current(r) - '0');
    ++r.cursor;
  }
  return value < 256 ? value : -1;
}

// length -> number ['.'] ; no number (or 0) is the default length, n is
// 192 div n ticks, and a dot adds half.
int ReadLength(TLineReader& r) {
  const int n = ReadNumber(r);
  int length = n == 0 ? r.state.defaultLength : kWholeNote / n;
  if (Current(r) == '.') {
    ++r.cursor;
    length = length + length / 2;
  }
  return length;
}

bool IsPlainLength(int length) {
  for (int l : {3, 6, 12, 24, 48, 96, 192}) {
    if (length == l) return true;
  }
  return false;
}

bool IsDottedLength(int length) {
  for (int l : {9, 18, 36, 72, 144}) {
    if (length == l) return true;
  }
  return false;
}

bool IsTripletLength(int length) {
  for (int l : {1, 2, 4, 8, 16, 32, 64}) {
    if (length == l) return true;
  }
  return false;
}

// Each class of lengths has its mask; bit value 192 div P of the plain note
// P the length stands for, and bit 7 for every length of the class.
bool IsSupportedLength(int length, bool rest) {
  uint8_t mask = 0;
  int plain = 0;
  if (IsPlainLength(length)) {
    mask = rest ? kRestLengths : kNoteLengths;
    plain = length;
  } else if (IsDottedLength(length)) {
    mask = rest ? kRestDotted : kNoteDotted;
    plain = length - length / 3;
  } else if (IsTripletLength(length)) {
    mask = rest ? kRestTriplets : kNoteTriplets;
    plain = 3 * length;
  } else {
    return false;
  }
  const int bit = kWholeNote / plain;
  return (bit & mask) != 0 || (mask & 0x80) != 0;
}

int SemitoneOf(unsigned char letter) {
  switch (letter) {
    case 'c': return 0;
    case 'd': return 2;
    case 'e': return 4;
    case 'f': return 5;
    case 'g': return 7;
    case 'a': return 9;
    case 'b': return 11;
  }
  return -1;
}

// What ParseLine gives back besides its code.
struct TParsed {
  std::string events;        // 2 bytes a note or rest
  std::vector<TSpan> spans;  // where each event's command stands
  TSpan failed;              // the command that failed
  bool hasTempo = false;     // a "t" was read
  TSpan lastTempo;           // the last one
};

// Ends the command begun at start, at the cursor, as its span.
TSpan SpanFrom(const TLineReader& r, std::size_t start) {
  return TSpan{start - 1, r.cursor - start};
}

// note -> ('c'|'d'|'e'|'f'|'g'|'a'|'b') ['+'|'-'] length ['&']
int ReadNote(TLineReader& r, TParsed& p) {
  const std::size_t start = r.cursor;
  int note = SemitoneOf(Current(r)) + 12 * (r.state.octave - 1) + r.state.transpose;
  ++r.cursor;
  if (Current(r) == '+') {
    ++note;
    ++r.cursor;
  } else if (Current(r) == '-') {
    --note;
    ++r.cursor;
  }
  int code = 0;
  if (note < 0 || note > 95) {
    code = kPitchOutOfRange;
  } else if (note < kMinNote || note > kMaxNote) {
    code = kPitchNotSupported;
  }
  if (code != 0) {
    // A note that fails is pointed at whole, as written, though its pitch
    // was judged before its length was read.
    while (Current(r) >= '0' && Current(r) <= '9') ++r.cursor;
    if (Current(r) == '.') ++r.cursor;
    if (Current(r) == '&') ++r.cursor;
    p.failed = SpanFrom(r, start);
    return code;
  }
  const int length = ReadLength(r);
  if (length < 1 || length > kWholeNote) {
    code = kInvalidLength;
  } else if (!IsSupportedLength(length, false)) {
    code = kLengthNotSupported;
  }
  if (code != 0) {
    if (Current(r) == '&') ++r.cursor;
    p.failed = SpanFrom(r, start);
    return code;
  }
  unsigned char first = static_cast<unsigned char>(note);
  if (Current(r) == '&') {
    ++r.cursor;
    first = static_cast<unsigned char>(note + kTieFlag);
  }
  p.events += static_cast<char>(first);
  p.events += static_cast<char>(length);
  p.spans.push_back(SpanFrom(r, start));
  return 0;
}

// rest -> 'r' length
int ReadRest(TLineReader& r, TParsed& p) {
  const std::size_t start = r.cursor;
  ++r.cursor;
  const int length = ReadLength(r);
  int code = 0;
  if (length < 1 || length > kWholeNote) {
    code = kInvalidLength;
  } else if (!IsSupportedLength(length, true)) {
    code = kLengthNotSupported;
  }
  if (code != 0) {
    p.failed = SpanFrom(r, start);
    return code;
  }
  p.events += static_cast<char>(kRestMarker);
  p.events += static_cast<char>(length);
  p.spans.push_back(SpanFrom(r, start));
  return 0;
}

// octave -> 'o' number, 1..8
int ReadOctave(TLineReader& r, TParsed& p) {
  const std::size_t start = r.cursor;
  ++r.cursor;
  const int octave = ReadNumber(r);
  if (octave < 1 || octave > 8) {
    p.failed = SpanFrom(r, start);
    return kPitchOutOfRange;
  }
  r.state.octave = octave;
  return 0;
}

// default length -> 'l' length, 1..192 ticks
int ReadDefaultLength(TLineReader& r, TParsed& p) {
  const std::size_t start = r.cursor;
  ++r.cursor;
  const int length = ReadLength(r);
  if (length < 1 || length > kWholeNote) {
    p.failed = SpanFrom(r, start);
    return kInvalidLength;
  }
  r.state.defaultLength = length;
  return 0;
}

// tempo -> 't' number ; any number at all, the driver judges it
void ReadTempo(TLineReader& r, TParsed& p) {
  const std::size_t start = r.cursor;
  ++r.cursor;
  r.state.tempo = ReadNumber(r);
  p.hasTempo = true;
  p.lastTempo = SpanFrom(r, start);
}

// A byte no command takes; a double-byte character is one character.
int Unknown(TLineReader& r, TParsed& p) {
  const std::size_t width = IsLeadByte(Current(r)) && r.cursor < r.text.size() ? 2 : 1;
  p.failed = TSpan{r.cursor - 1, width};
  return kUnknownCommand;
}

// line -> (blank | ';' rest-of-line | '<' | '>' | octave | default length
//          | tempo | note | rest | ignored)* ; reads to the end or to a
// byte 0, stopping at the first error with the events so far.
int ParseLine(const std::string& text, TTrackState& state, TParsed& p) {
  TLineReader r{text, state};
  for (;;) {
    const unsigned char b = Current(r);
    if (b == 0) return 0;
    int code = 0;
    if (b <= 0x20) {
      ++r.cursor;
    } else if (b == ';') {
      return 0;
    } else if (b == '<') {
      ++r.cursor;
      if (--state.octave < 1) state.octave = 1;
    } else if (b == '>') {
      ++r.cursor;
      if (++state.octave > 8) state.octave = 8;
    } else if (b == 'o') {
      code = ReadOctave(r, p);
    } else if (b == 'l') {
      code = ReadDefaultLength(r, p);
    } else if (b == 't') {
      ReadTempo(r, p);
    } else if (SemitoneOf(b) >= 0) {
      code = ReadNote(r, p);
    } else if (b == 'r') {
      code = ReadRest(r, p);
    } else if (b == '@' || b == 'Q' || b == 'm' || b == 'n' || b == 's' || b == 'v') {
      ++r.cursor;  // the phone has one sound: the number is read and dropped
      ReadNumber(r);
    } else {
      code = Unknown(r, p);
    }
    if (code != 0) return code;
  }
}

// ----------------------------------------------------------------- encoder

// "!$" is the only way to octave 5; every other octave is reached a step
// at a time, through 5 if need be.
void MoveOctave(int octave, TTrackState& state, std::string& track) {
  if (octave == state.outOctave) return;
  if (octave == kBlockOctave) {
    track += kToOctaveFive;
    state.outOctave = kBlockOctave;
    return;
  }
  while (state.outOctave != octave) {
    if (octave < state.outOctave) {
      track += kOctaveLower;
      --state.outOctave;
    } else {
      track += kOctaveHigher;
      ++state.outOctave;
    }
  }
}

// The largest piece not longer than ticks, or nullptr below 12.
const TPiece* PieceFor(int ticks) {
  for (const TPiece& piece : kPieces) {
    if (piece.ticks <= ticks) return &piece;
  }
  return nullptr;
}

int EncodeRest(int ticks, std::string& track) {
  while (ticks > 0) {
    const TPiece* piece = PieceFor(ticks);
    if (piece == nullptr) return kRestNotReproducible;
    track += piece->restCode;
    ticks -= piece->ticks;
  }
  return 0;
}

// Pieces of one note are joined by the continuation byte, and a tied note
// ends with one too.
int EncodeNote(int semitone, int ticks, bool tied, std::string& track) {
  if (ticks == 4 || ticks == 8 || ticks == 16 || ticks == 32) return kTripletNotSupported;
  while (ticks > 0) {
    const TPiece* piece = PieceFor(ticks);
    if (piece == nullptr) return kNoteNotReproducible;
    track += NoteCode(semitone, piece->lengthCode);
    if (ticks > piece->ticks || tied) track += kContinuation;
    ticks -= piece->ticks;
  }
  return 0;
}

// Encodes the events in order; failed is the index of the one that failed.
int EncodeEvents(const std::string& events, TTrackState& state, std::string& track,
                 std::size_t& failed) {
  for (std::size_t i = 0; i + 1 < events.size(); i += 2) {
    const unsigned char first = Byte(events, i);
    const int ticks = Byte(events, i + 1);
    int code = 0;
    if (first == kRestMarker) {
      code = EncodeRest(ticks, track);
    } else {
      const int note = first & 0x7F;
      MoveOctave(note / 12 + 1, state, track);
      code = EncodeNote(note % 12, ticks, (first & kTieFlag) != 0, track);
    }
    if (code != 0) {
      failed = i / 2;
      return code;
    }
  }
  return 0;
}

// ------------------------------------------------------------------ driver

// Where a failure lies, in the line as stored.
struct TLocation {
  int line = -1;
  int offset = -1;
  int length = 0;
};

// One track line as the passes see it: the head's selectors and the text
// from the separator on, and where that text starts in the stored line.
struct TTrackLine {
  bool isTrackLine = false;
  std::string head;
  std::string text;
  std::size_t textStart = 0;
};

// Trimmed of bytes up to 0x20 at both ends; not empty, no comment, and with
// a byte below 0x20 inside to end the head.
TTrackLine ClassifyLine(const std::string& line) {
  TTrackLine t;
  std::size_t begin = 0;
  std::size_t end = line.size();
  while (begin < end && Byte(line, begin) <= 0x20) ++begin;
  while (end > begin && Byte(line, end - 1) <= 0x20) --end;
  const std::string trimmed = line.substr(begin, end - begin);
  if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';') return t;
  std::size_t sep = 0;
  while (sep < trimmed.size() && Byte(trimmed, sep) >= 0x20) ++sep;
  if (sep == trimmed.size()) return t;
  t.isTrackLine = true;
  t.head = trimmed.substr(0, sep + 1);
  t.text = trimmed.substr(sep);
  t.textStart = begin + sep;
  return t;
}

TLocation At(std::size_t line, std::size_t textStart, TSpan span) {
  return TLocation{static_cast<int>(line), static_cast<int>(textStart + span.offset),
                   static_cast<int>(span.length)};
}

TReferenceResult Fail(TReferenceResult& r, const std::string& message, TLocation where) {
  r.ok = false;
  r.errors.push_back(message);
  r.line = where.line;
  r.offset = where.offset;
  r.length = where.length;
  return r;
}

}  // namespace

TReferenceResult ReferenceCompile(const std::vector<std::string>& lines, int transpose) {
  TReferenceResult r;
  if (lines.empty()) return Fail(r, kNoMmlText, TLocation{});
  r.title = FindTitle(lines);
  r.output = EncodeTitle(r.title);

  TTrackState state;
  state.transpose = static_cast<int8_t>(transpose);
  state.tempo = 0;
  int fileTempo = 0;
  bool anyTempo = false;
  TLocation lastTempo;

  for (int selector = 'A'; selector <= '['; ++selector) {
    std::string track;
    state.defaultLength = 48;
    state.octave = 4;
    state.outOctave = kBlockOctave;
    int firstLine = -1;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const TTrackLine t = ClassifyLine(lines[k]);
      if (!t.isTrackLine) continue;
      if (t.head.find(static_cast<char>(selector)) == std::string::npos) continue;
      if (firstLine < 0) firstLine = static_cast<int>(k);

      TParsed parsed;
      int code = ParseLine(t.text, state, parsed);
      TSpan failed = parsed.failed;
      if (code == 0) {
        std::size_t event = 0;
        code = EncodeEvents(parsed.events, state, track, event);
        if (code != 0) failed = parsed.spans[event];
      }
      if (code != 0) {
        return Fail(r, "Error:(" + std::to_string(k) + ")" + CodeMessage(code),
                    At(k, t.textStart, failed));
      }
      if (parsed.hasTempo) {
        anyTempo = true;
        lastTempo = At(k, t.textStart, parsed.lastTempo);
      }
    }
    if (track.empty()) continue;

    // No "t" at all: the track's first line, at its start.
    const TLocation tempoAt = anyTempo ? lastTempo : TLocation{firstLine, 0, 0};
    if (fileTempo == 0) {
      fileTempo = state.tempo;
      if (!IsAllowedTempo(fileTempo)) return Fail(r, kTempoNotAllowedText, tempoAt);
    } else if (state.tempo != fileTempo) {
      return Fail(r, kTempoDiffersText, tempoAt);
    }
    r.output += kBlockStart;
    r.output += TempoCode(fileTempo);
    r.output += track;
    r.output += kBlockEnd;
  }
  r.ok = true;
  return r;
}
