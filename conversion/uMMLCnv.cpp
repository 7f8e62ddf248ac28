#include "uMMLCnv.h"

#include <string_view>

#include "uHenkanJ.h"
#include "uQktFormat.h"

namespace {

struct CodeEntry {
  int code;
  const char* text;
};

const CodeEntry kCodeTexts[] = {
    {kUnknownCommand, "\x95\x73\x96\xBE\x82\xC8\x83\x52\x83\x7D\x83\x93\x83\x68\x82\xC5\x82\xB7\x81\x42"},  // 不明なコマンドです。
    {kInvalidLength, "\x89\xB9\x92\xB7\x82\xCC\x8E\x77\x92\xE8\x82\xAA\x95\x73\x90\xB3\x82\xC5\x82\xB7\x81\x42"},  // 音長の指定が不正です。
    {kPitchOutOfRange, "\x89\xB9\x92\xF6\x82\xAA\x94\xCD\x88\xCD\x8A\x4F\x82\xC5\x82\xB7\x81\x42"},  // 音程が範囲外です。
    {kLengthNotSupported, "\x82\xB1\x82\xCC\x89\xB9\x92\xB7\x82\xCD\x8C\x67\x91\xD1\x93\x64\x98\x62\x82\xC5\x83\x54\x83\x7C\x81\x5B\x83\x67\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1\x81\x42"},  // この音長は携帯電話でサポートされていません。
    {kPitchNotSupported, "\x89\xB9\x92\xF6\x82\xAA\x8C\x67\x91\xD1\x93\x64\x98\x62\x82\xC5\x83\x54\x83\x7C\x81\x5B\x83\x67\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xE9\x94\xCD\x88\xCD\x82\xF0\x89\x7A\x82\xA6\x82\xDC\x82\xB5\x82\xBD\x81\x42"},  // 音程が携帯電話でサポートされている範囲を越えました。
    {kTripletNotSupported, "\x8C\xBB\x8D\xDD\x82\x52\x98\x41\x95\x84\x82\xCD\x83\x54\x83\x7C\x81\x5B\x83\x67\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1\x81\x42"},  // 現在３連符はサポートしていません。
    {kRestNotReproducible, "\x82\xB1\x82\xCC\x8B\x78\x95\x84\x82\xCD\x8D\xC4\x8C\xBB\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81\x42"},  // この休符は再現できません。
    {kNoteNotReproducible, "\x82\xB1\x82\xCC\x89\xB9\x95\x84\x82\xCD\x8D\xC4\x8C\xBB\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81\x42"},  // この音符は再現できません。
};

const char kNoSource[] = "MML\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";  // MMLがありません
const char kTempoNotAllowed[] = "\x83\x65\x83\x93\x83\x7C\x82\xCD" "94,107,125,150\x82\xCC\x82\xA2\x82\xB8\x82\xEA\x82\xA9\x82\xC5\x82\xC8\x82\xAF\x82\xEA\x82\xCE\x82\xC8\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81\x42";  // テンポは94,107,125,150のいずれかでなければなりません。
const char kTempoDiffers[] = "\x83\x65\x83\x93\x83\x7C\x82\xCD\x8A\x65\x83\x67\x83\x89\x83\x62\x83\x4E\x82\xC5\x93\xAF\x88\xEA\x82\xC5\x82\xC8\x82\xAF\x82\xEA\x82\xCE\x82\xC8\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81\x42";  // テンポは各トラックで同一でなければなりません。

// The phone profile that Compile installs.
constexpr uint8_t kPhoneMinNote = 36;  // c of octave 4
constexpr uint8_t kPhoneMaxNote = 71;  // b of octave 6
constexpr uint8_t kPhoneNoteLengths = 0x1F;
constexpr uint8_t kPhoneNoteDotted = 0x0E;
constexpr uint8_t kPhoneNoteTriplets = 0x1E;
constexpr uint8_t kPhoneRestLengths = 0x1F;
constexpr uint8_t kPhoneRestDotted = 0x0E;
constexpr uint8_t kPhoneRestTriplets = 0x00;

constexpr int kTrackDefaultLength = 48;
constexpr int kTrackOctave = 4;
constexpr int kMaxLength = qkt::kWholeNote;
constexpr int kMaxNoteNumber = 95;
constexpr uint8_t kEverything = 0x80;

// The length classes, worked out once: every note or rest asks, and a
// division by a variable costs more than the rest of reading the note.
enum : uint8_t { kNoClass, kPlain, kDotted, kTriplet };
struct TLengthClass {
  uint8_t kind = kNoClass;
  uint8_t bit = 0;  // 192 div the plain note the length belongs to
};
struct TLengthTables {
  TLengthClass classes[qkt::kWholeNote + 1];
  int16_t ticks[256];  // ticks of an MML length number 1..255
};
constexpr TLengthTables MakeLengthTables() {
  TLengthTables t{};
  for (int plain = 3; plain <= qkt::kWholeNote; plain *= 2) {
    const auto bit = static_cast<uint8_t>(qkt::kWholeNote / plain);
    t.classes[plain] = {kPlain, bit};  // 3, 6, 12 ... 192
    if (plain >= 6 && plain <= 96) t.classes[plain + plain / 2] = {kDotted, bit};  // 9 ... 144
    t.classes[plain / 3] = {kTriplet, bit};  // 1, 2, 4 ... 64
  }
  for (int n = 1; n < 256; ++n) t.ticks[n] = static_cast<int16_t>(qkt::kWholeNote / n);
  return t;
}
constexpr TLengthTables kLengthTables = MakeLengthTables();
constexpr const TLengthClass (&kLengthClasses)[qkt::kWholeNote + 1] = kLengthTables.classes;

// Trailing bytes of both kinds go, as do CR and TAB; compared unsigned so a
// CP932 byte is never taken for white space.
std::string_view Trim(std::string_view s) {
  std::size_t begin = 0;
  std::size_t end = s.size();
  while (begin < end && static_cast<unsigned char>(s[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(s[end - 1]) <= 0x20) --end;
  return s.substr(begin, end - begin);
}

bool IsTitleLine(std::string_view line, std::string& title) {
  // "#" then five bytes that upper-case to "TITLE"; only a-z are folded.
  if (line.size() < 6 || line[0] != '#') return false;
  static const char kWord[] = "TITLE";
  for (int i = 0; i < 5; ++i) {
    char c = line[1 + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kWord[i]) return false;
  }
  const std::size_t open = line.find('"', 6);
  if (open == std::string_view::npos) return false;
  const std::size_t close = line.find('"', open + 1);
  if (close == std::string_view::npos) return false;
  title = line.substr(open + 1, close - open - 1);
  return true;
}

constexpr int kSelectors = 27;  // "A" to "Z", then "[" (the code after "Z")

// A track line's text from its separator on, and in selectors the tracks its
// head names (bit 0 "A" ... bit 26 "["); 0 for any other line.
struct TTrackLine {
  uint32_t selectors = 0;
  std::string_view text;
};

TTrackLine ClassifyLine(std::string_view line) {
  TTrackLine result;
  line = Trim(line);
  if (line.empty() || line[0] == '#' || line[0] == ';') return result;
  std::size_t separator = 0;
  while (separator < line.size() && static_cast<unsigned char>(line[separator]) >= 0x20) {
    ++separator;
  }
  if (separator == line.size()) return result;  // no separator: never compiled
  // A plain byte search of the head, as the phone's tools always did, so a
  // CP932 trail byte can select a track too.
  for (std::size_t i = 0; i < separator; ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c >= 'A' && c <= '[') result.selectors |= 1u << (c - 'A');
  }
  result.text = line.substr(separator);
  return result;
}

// What one note or rest of a given length becomes, worked out once for all
// 256 lengths by the piece rule: take the largest piece that fits, again and
// again; a note's pieces are joined by continuation bytes.
constexpr uint8_t kJoin = 0xFF;  // in a note's pattern: a continuation byte
struct TPattern {
  uint8_t size = 0;
  uint8_t bytes[8] = {};  // a note's length codes and kJoin; a rest's codes
  bool tieJoins = false;  // a tie adds a continuation byte at the end
  int code = kSuccess;    // after the bytes
};
struct TPatterns {
  TPattern notes[256];
  TPattern rests[256];
};
constexpr const qkt::Piece* LargestPiece(int ticks) {
  for (const qkt::Piece& piece : qkt::kPieces) {
    if (piece.ticks <= ticks) return &piece;
  }
  return nullptr;
}
constexpr TPatterns MakePatterns() {
  TPatterns t{};
  for (int length = 0; length < 256; ++length) {
    TPattern& rest = t.rests[length];
    for (int n = length; n > 0;) {
      const qkt::Piece* piece = LargestPiece(n);
      if (piece == nullptr) {
        rest.code = kRestNotReproducible;
        break;
      }
      rest.bytes[rest.size++] = static_cast<uint8_t>(piece->restCode);
      n -= piece->ticks;
    }

    TPattern& note = t.notes[length];
    if (length == 4 || length == 8 || length == 16 || length == 32) {
      note.code = kTripletNotSupported;  // the triplet lengths
      continue;
    }
    for (int n = length; n > 0;) {
      const qkt::Piece* piece = LargestPiece(n);
      if (piece == nullptr) {
        note.code = kNoteNotReproducible;
        break;
      }
      note.bytes[note.size++] = piece->lengthCode;
      if (n > piece->ticks) note.bytes[note.size++] = kJoin;
      n -= piece->ticks;
    }
    note.tieJoins = note.code == kSuccess && note.size > 0;
  }
  return t;
}
constexpr TPatterns kPatterns = MakePatterns();

// The most one event can write: seven octave steps, then a note's pattern
// and a tie's continuation.
constexpr std::size_t kMostPerEvent = 2 * 7 + 8 + 1;

// Writes the codes of one note event at out: the octave commands it needs
// (one command reaches octave 5 from anywhere, the others go a step at a
// time, even across 5), then its pieces. Returns the encoder's code.
// The octave commands from octave from to octave to: one command reaches
// octave 5 from anywhere, the others go a step at a time, even across 5.
char* PutOctaveMoves(int from, int to, char* out) {
  if (to == qkt::kBlockOctave) {
    *out++ = qkt::kOctaveFive[0];
    *out++ = qkt::kOctaveFive[1];
    return out;
  }
  const char* step = to < from ? qkt::kOctaveDown : qkt::kOctaveUp;
  for (int n = to < from ? from - to : to - from; n > 0; --n) {
    *out++ = step[0];
    *out++ = step[1];
  }
  return out;
}

// Writes the codes of one note event at out and returns where they end:
// the octave commands it needs, then its pieces; code gets the encoder's
// result. Most notes are one piece in the octave of the one before, so that
// way is kept short.
inline char* PutEvent(uint8_t byte0, uint8_t length, int& outOctave, int& code, char* out) {
  if (byte0 == kRestMarker) {  // a rest needs no octave
    const TPattern& rest = kPatterns.rests[length];
    for (int k = 0; k < rest.size; ++k) *out++ = static_cast<char>(rest.bytes[k]);
    code = rest.code;
    return out;
  }
  const int note = byte0 & 0x7F;
  const int octave = note / 12 + 1;
  if (octave != outOctave) {
    out = PutOctaveMoves(outOctave, octave, out);
    outOctave = octave;
  }
  const TPattern& pattern = kPatterns.notes[length];
  const int semitone = note % 12;
  for (int k = 0; k < pattern.size; ++k) {
    const uint8_t b = pattern.bytes[k];
    *out++ = b == kJoin ? qkt::kContinuation : qkt::NoteCode(semitone, b);
  }
  if (pattern.tieJoins && (byte0 & kTieFlag) != 0) *out++ = qkt::kContinuation;
  code = pattern.code;
  return out;
}

// Appends to a string through a pointer, in room made a chunk at a time: a
// byte at a time through the string itself costs more than the parsing.
class TByteSink {
 public:
  TByteSink(std::string& s, std::size_t room) : s_(s), start_(s.size()) { Grow(room); }
  ~TByteSink() { s_.resize(static_cast<std::size_t>(out_ - s_.data())); }
  TByteSink(const TByteSink&) = delete;
  TByteSink& operator=(const TByteSink&) = delete;

  /// Room for n more bytes at Out().
  void Reserve(std::size_t n) {
    if (static_cast<std::size_t>(limit_ - out_) < n) Grow(n);
  }
  char*& Out() { return out_; }

 private:
  // Grows with what this sink has written, not with the whole string, so
  // that the room made and given back for each line stays small.
  void Grow(std::size_t n) {
    const std::size_t used = out_ == nullptr ? start_ : static_cast<std::size_t>(out_ - s_.data());
    s_.resize(used + n + (used - start_) / 2);
    out_ = &s_[used];
    limit_ = s_.data() + s_.size();
  }

  std::string& s_;
  std::size_t start_;
  char* out_ = nullptr;
  char* limit_ = nullptr;
};

// Where the parser's notes and rests go. TEventBuffer keeps the 2-byte
// events, as ParseLine hands them on; TCodeWriter encodes each at once into
// the track, for Compile, and keeps the first code the encoder gives, which
// counts only when the parser reaches the end of the line.
class TEventBuffer {
 public:
  TEventBuffer(std::string& events, std::size_t textSize) : sink_(events, 2 * textSize) {}
  void Put(uint8_t byte0, uint8_t byte1) {
    char* out = sink_.Out();  // every note or rest takes a byte of text: room enough
    out[0] = static_cast<char>(byte0);
    out[1] = static_cast<char>(byte1);
    sink_.Out() = out + 2;
  }

 private:
  TByteSink sink_;
};

class TCodeWriter {
 public:
  // Most lines write fewer codes than they have bytes; more room comes as needed.
  TCodeWriter(std::string& track, std::size_t textSize, int outOctave)
      : sink_(track, 2 * textSize + kMostPerEvent), outOctave_(outOctave) {}
  void Put(uint8_t byte0, uint8_t byte1) {
    if (code_ != kSuccess) return;  // the encoder stopped at an earlier event
    sink_.Reserve(kMostPerEvent);
    sink_.Out() = PutEvent(byte0, byte1, outOctave_, code_, sink_.Out());
  }
  int code() const { return code_; }
  int outOctave() const { return outOctave_; }

 private:
  TByteSink sink_;
  int outOctave_;
  int code_ = kSuccess;
};

struct TMasks {
  uint8_t plain;
  uint8_t dotted;
  uint8_t triplet;
};

bool LengthFits(int length, const TMasks& masks) {
  if (length < 0 || length > qkt::kWholeNote) return false;
  const TLengthClass c = kLengthClasses[length];
  uint8_t mask;
  switch (c.kind) {
    case kPlain: mask = masks.plain; break;
    case kDotted: mask = masks.dotted; break;
    case kTriplet: mask = masks.triplet; break;
    default: return false;  // 5, 7, 10, 27, 38 ...: no class at all
  }
  return (c.bit & mask) != 0 || (mask & kEverything) != 0;
}

// The state of one ParseLine call: the text, the cursor (the next byte to
// read; it only moves forward), where the events go, and copies of the
// converter's fields, which ParseLine hands back changed.
template <typename Sink>
struct TParseState {
  const unsigned char* cursor;
  const unsigned char* end;
  Sink& events;
  int octave;
  int defaultLength;
  int tempo;
  int transpose;
  int minNote;
  int maxNote;
  uint8_t noteMasks[4];  // by length class: none, plain, dotted, triplet
  uint8_t restMasks[4];

  // The byte at position, or 0 past the end of the text.
  unsigned char CharAt(const unsigned char* position) const {
    return position < end ? *position : 0;
  }
  unsigned char Current() const { return CharAt(cursor); }

  // number -> digit* ; 0 without digits, -1 for 256 and up however long
  int ReadNumber() {
    int value = 0;
    for (unsigned char c = Current(); c >= '0' && c <= '9'; c = Current()) {
      if (value < 256) value = value * 10 + (c - '0');
      ++cursor;
    }
    return value < 256 ? value : -1;
  }

  // length -> number ['.'] ; ticks, or the default length for 0
  int ReadLength() {
    const int n = ReadNumber();
    int length = n == 0 ? defaultLength : n > 0 ? kLengthTables.ticks[n] : -qkt::kWholeNote;
    if (Current() == '.') {
      ++cursor;
      length += length / 2;
    }
    return length;
  }

  bool IsSupportedLength(int length, bool rest) const {
    if (length < 0 || length > qkt::kWholeNote) return false;
    const TLengthClass c = kLengthClasses[length];
    const uint8_t mask = (rest ? restMasks : noteMasks)[c.kind];
    return c.kind != kNoClass && ((c.bit & mask) != 0 || (mask & kEverything) != 0);
  }

  void AppendEvent(uint8_t byte0, uint8_t byte1) { events.Put(byte0, byte1); }
};

template <typename Sink>
TParseState<Sink> StartParse(const TMMLConv& conv, std::string_view text, Sink& sink) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  return TParseState<Sink>{begin, begin + text.size(), sink, conv.FOctave, conv.FDefaultLength,
                           conv.FTempo, conv.FTranspose, conv.FMinNote, conv.FMaxNote,
                           {0, conv.FNoteLengths, conv.FNoteDotted, conv.FNoteTriplets},
                           {0, conv.FRestLengths, conv.FRestDotted, conv.FRestTriplets}};
}

// What the commands changed stays in the converter, also after an error.
template <typename Sink>
void EndParse(const TParseState<Sink>& p, TMMLConv& conv) {
  conv.FOctave = p.octave;
  conv.FDefaultLength = p.defaultLength;
  conv.FTempo = p.tempo;
}

// note -> ('c'|'d'|'e'|'f'|'g'|'a'|'b') ['+'|'-'] length ['&']
template <typename Sink>
int ReadNote(TParseState<Sink>& p, int semitone) {
  ++p.cursor;
  int note = semitone + 12 * (p.octave - 1) + p.transpose;
  if (p.Current() == '+') {
    ++note;
    ++p.cursor;
  } else if (p.Current() == '-') {
    --note;
    ++p.cursor;
  }
  // The pitch is judged before the length is read.
  if (note < 0 || note > kMaxNoteNumber) return kPitchOutOfRange;
  if (note < p.minNote || note > p.maxNote) return kPitchNotSupported;
  const int length = p.ReadLength();
  if (length < 1 || length > kMaxLength) return kInvalidLength;
  if (!p.IsSupportedLength(length, false)) return kLengthNotSupported;
  uint8_t byte0 = static_cast<uint8_t>(note);
  if (p.Current() == '&') {
    ++p.cursor;
    byte0 |= kTieFlag;
  }
  p.AppendEvent(byte0, static_cast<uint8_t>(length));
  return kSuccess;
}

// rest -> 'r' length
template <typename Sink>
int ReadRest(TParseState<Sink>& p) {
  ++p.cursor;
  const int length = p.ReadLength();
  if (length < 1 || length > kMaxLength) return kInvalidLength;
  if (!p.IsSupportedLength(length, true)) return kLengthNotSupported;
  p.AppendEvent(kRestMarker, static_cast<uint8_t>(length));
  return kSuccess;
}

int Semitone(unsigned char letter) {
  switch (letter) {
    case 'c': return 0;
    case 'd': return 2;
    case 'e': return 4;
    case 'f': return 5;
    case 'g': return 7;
    case 'a': return 9;
    case 'b': return 11;
    default: return -1;
  }
}

// The main loop: one command at a time until the end of the text or a ";".
template <typename Sink>
int Parse(TParseState<Sink>& p) {
  for (;;) {
    const unsigned char c = p.Current();
    if (c == 0) return kSuccess;
    if (c <= 0x20) {
      ++p.cursor;
      continue;
    }
    int rc = kSuccess;
    switch (c) {
      case ';':
        return kSuccess;
      // "<" and ">" clamp to 1..8 instead of failing.
      case '<':
        ++p.cursor;
        if (--p.octave < 1) p.octave = 1;
        break;
      case '>':
        ++p.cursor;
        if (++p.octave > 8) p.octave = 8;
        break;
      case 'o': {  // octave -> 'o' number
        ++p.cursor;
        const int n = p.ReadNumber();
        if (n < 1 || n > 8) return kPitchOutOfRange;
        p.octave = n;
        break;
      }
      case 'l': {  // default -> 'l' length
        ++p.cursor;
        const int length = p.ReadLength();
        if (length < 1 || length > kMaxLength) return kInvalidLength;
        p.defaultLength = length;
        break;
      }
      case 't':  // tempo -> 't' number
        ++p.cursor;
        p.tempo = p.ReadNumber();
        break;
      case 'r':
        rc = ReadRest(p);
        break;
      // Commands the phone has no use for: the number is read and dropped.
      case '@':
      case 'Q':
      case 'm':
      case 'n':
      case 's':
      case 'v':
        ++p.cursor;
        p.ReadNumber();
        break;
      default: {
        const int semitone = Semitone(c);
        if (semitone < 0) return kUnknownCommand;
        rc = ReadNote(p, semitone);
        break;
      }
    }
    if (rc != kSuccess) return rc;
  }
}

// Writes a title byte by byte through WriteText, switching modes only when
// the kind of character changes.
class TTitleWriter {
 public:
  explicit TTitleWriter(std::string& output) : output_(output) {}

  void WriteText(std::string_view bytes) { output_.append(bytes); }
  void EnterKana() {
    WriteText(std::string_view(&qkt::kShiftOut, 1));
    kana_ = true;
  }
  void LeaveKana() {
    WriteText(std::string_view(&qkt::kShiftIn, 1));
    kana_ = false;
  }
  void EnterKanji() {
    if (kana_) LeaveKana();
    WriteText(qkt::kEnterKanji);
    kanji_ = true;
  }
  void LeaveKanji() {
    WriteText(qkt::kLeaveKanji);
    kanji_ = false;
  }

  void Write(const std::string& title) {
    std::size_t i = 0;
    while (i < title.size()) {
      const auto c = static_cast<unsigned char>(title[i]);
      if (c >= 0x20 && c <= 0x7E) {
        if (kanji_) LeaveKanji();
        if (kana_) LeaveKana();
        WriteText(title.substr(i, 1));
        i += 1;
      } else if (c >= 0xA0 && c <= 0xDF) {
        if (kanji_) LeaveKanji();
        if (!kana_) EnterKana();
        const char code = static_cast<char>(c & 0x7F);
        WriteText(std::string_view(&code, 1));
        i += 1;
      } else if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
        if (!kanji_) EnterKanji();
        // A lead byte at the very end pairs with 0x00, and still writes two.
        WriteText(CodeToStr(SJisToJis(StrToCode(title.substr(i, 2)))));
        i += 2;
      } else {
        i += 1;  // starts no character: dropped, mode kept
      }
    }
    if (kanji_) LeaveKanji();
    if (kana_) LeaveKana();
  }

 private:
  std::string& output_;
  bool kanji_ = false;
  bool kana_ = false;
};

}  // namespace

std::string CodeText(int code) {
  for (const CodeEntry& entry : kCodeTexts) {
    if (entry.code == code) return entry.text;
  }
  return std::string();
}

bool TMMLConv::Compile(std::string& output, std::string& title) {
  FMinNote = kPhoneMinNote;
  FMaxNote = kPhoneMaxNote;
  FNoteLengths = kPhoneNoteLengths;
  FNoteDotted = kPhoneNoteDotted;
  FNoteTriplets = kPhoneNoteTriplets;
  FRestLengths = kPhoneRestLengths;
  FRestDotted = kPhoneRestDotted;
  FRestTriplets = kPhoneRestTriplets;

  title.clear();
  FTempo = 0;
  int fileTempo = 0;

  static const TSourceList kNoLines;
  const TSourceList& source = FSource != nullptr ? *FSource : kNoLines;
  if (source.empty()) {
    FErrors.emplace_back(kNoSource);
    return false;
  }

  // The title search reads lines as stored, untrimmed.
  for (std::size_t k = 0; k < source.size(); ++k) {
    if (IsTitleLine(source[k], title)) break;
  }
  EncodeTitle(title, output);
  // Codes seldom outnumber the bytes of MML; room up front saves copying the
  // output as it grows, and untouched room costs no memory.
  output.reserve(output.size() + source.TextSize());

  // Every line is judged once; the 27 passes then visit only the lines whose
  // head names their track, in file order.
  std::vector<uint32_t> selectors(source.size());
  uint32_t anySelector = 0;
  for (std::size_t k = 0; k < source.size(); ++k) {
    selectors[k] = ClassifyLine(source[k]).selectors;
    anySelector |= selectors[k];
  }

  for (int s = 0; s < kSelectors; ++s) {
    FDefaultLength = kTrackDefaultLength;
    FOctave = kTrackOctave;
    FOutOctave = qkt::kBlockOctave;
    const uint32_t bit = 1u << s;
    if ((anySelector & bit) == 0) continue;

    // The block is built in place: its start, room for a tempo code, then
    // the body. Whatever goes wrong, no byte of this track stays behind.
    const std::size_t blockStart = output.size();
    output += qkt::kBlockStart;
    const std::size_t tempoAt = output.size();
    output += "  ";
    const std::size_t bodyStart = output.size();

    for (std::size_t k = 0; k < source.size(); ++k) {
      if ((selectors[k] & bit) == 0) continue;
      const int rc = CompileTrackLine(ClassifyLine(source[k]).text, output);
      if (rc > 0) {
        output.resize(blockStart);
        FErrors.push_back("Error:(" + std::to_string(k) + ")" + CodeText(rc));
        return false;
      }
    }

    if (output.size() == bodyStart) {  // no codes: no block, no tempo rule
      output.resize(blockStart);
      continue;
    }
    if (fileTempo == 0) {
      fileTempo = FTempo;
      if (qkt::TempoCode(fileTempo) == nullptr) {
        output.resize(blockStart);
        FErrors.emplace_back(kTempoNotAllowed);
        return false;
      }
    } else if (FTempo != fileTempo) {
      output.resize(blockStart);
      FErrors.emplace_back(kTempoDiffers);
      return false;
    }
    const std::string_view code = qkt::TempoCode(fileTempo);
    output.replace(tempoAt, 2, code);
    output += qkt::kBlockEnd;
  }
  return true;
}

int TMMLConv::CompileLine(std::string_view text, std::string& track) {
  std::string events;
  if (int rc = ParseLine(text, events); rc != kSuccess) return rc;
  return EncodeEvents(events, track);
}

int TMMLConv::CompileTrackLine(std::string_view text, std::string& track) {
  // Parsed and encoded in one go: the parser's error, where there is one,
  // wins over the encoder's, as when the whole line is parsed first.
  TCodeWriter writer(track, text.size(), FOutOctave);
  TParseState<TCodeWriter> p = StartParse(*this, text, writer);
  const int rc = Parse(p);
  EndParse(p, *this);
  FOutOctave = writer.outOctave();
  return rc != kSuccess ? rc : writer.code();
}

int TMMLConv::EncodeEvents(const std::string& events, std::string& track) {
  TCodeWriter writer(track, events.size(), FOutOctave);
  for (std::size_t i = 0; i + 1 < events.size() && writer.code() == kSuccess; i += 2) {
    writer.Put(static_cast<uint8_t>(events[i]), static_cast<uint8_t>(events[i + 1]));
  }
  FOutOctave = writer.outOctave();
  return writer.code();
}

int TMMLConv::ParseLine(std::string_view text, std::string& events) {
  TEventBuffer buffer(events, text.size());
  TParseState<TEventBuffer> p = StartParse(*this, text, buffer);
  const int rc = Parse(p);
  EndParse(p, *this);
  return rc;
}

bool TMMLConv::IsSupportedLength(int length, bool rest) const {
  return rest ? LengthFits(length, {FRestLengths, FRestDotted, FRestTriplets})
              : LengthFits(length, {FNoteLengths, FNoteDotted, FNoteTriplets});
}

void TMMLConv::EncodeTitle(const std::string& title, std::string& output) const {
  TTitleWriter(output).Write(title);
}
