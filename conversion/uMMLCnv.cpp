#include "uMMLCnv.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "uBits.h"
#include "uHenkanJ.h"
#include "uMemory.h"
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

// The bytes of every note as it is written, by semitone and length, with a
// tie's continuation byte after them: copied eight at a time, so the number
// of pieces costs no branch.
struct TNoteBytes {
  char bytes[12][256][8];
};
constexpr TNoteBytes MakeNoteBytes() {
  TNoteBytes t{};
  for (int semitone = 0; semitone < 12; ++semitone) {
    for (int length = 0; length < 256; ++length) {
      const TPattern& pattern = kPatterns.notes[length];
      char* bytes = t.bytes[semitone][length];
      for (int k = 0; k < pattern.size; ++k) {
        const uint8_t b = pattern.bytes[k];
        bytes[k] = b == kJoin ? qkt::kContinuation : qkt::NoteCode(semitone, b);
      }
      if (pattern.tieJoins && pattern.size < 8) bytes[pattern.size] = qkt::kContinuation;
    }
  }
  return t;
}
constexpr TNoteBytes kNoteBytes = MakeNoteBytes();

inline void Copy8(char* out, const void* bytes) { std::memcpy(out, bytes, 8); }

// The phone's octave (1..8) and the semitone of every note number a note
// event can hold, looked up as the two divisions cost more.
struct TPitch {
  uint8_t octave;
  uint8_t semitone;
};
struct TPitches {
  TPitch of[128];
};
constexpr TPitches MakePitches() {
  TPitches t{};
  for (int note = 0; note < 128; ++note) {
    t.of[note] = {static_cast<uint8_t>(note / 12 + 1), static_cast<uint8_t>(note % 12)};
  }
  return t;
}
constexpr TPitches kPitches = MakePitches();

// Writes the codes of one note event at out and returns where they end:
// the octave commands it needs, then its pieces; code gets the encoder's
// result. Most notes are one piece in the octave of the one before, so that
// way is kept short.
inline char* PutEvent(uint8_t byte0, uint8_t length, int& outOctave, int& code, char* out) {
  if (byte0 == kRestMarker) {  // a rest needs no octave
    const TPattern& rest = kPatterns.rests[length];
    Copy8(out, rest.bytes);
    code = rest.code;
    return out + rest.size;
  }
  const TPitch pitch = kPitches.of[byte0 & 0x7F];
  if (pitch.octave != outOctave) {
    out = PutOctaveMoves(outOctave, pitch.octave, out);
    outOctave = pitch.octave;
  }
  const TPattern& pattern = kPatterns.notes[length];
  Copy8(out, kNoteBytes.bytes[pitch.semitone][length]);
  code = pattern.code;
  const int tied = static_cast<int>(pattern.tieJoins) & (byte0 >> 7);  // a tie comes at random
  return out + pattern.size + tied;
}

// The room a line's output is written into through a pointer, made a chunk
// at a time and given back at the end: a byte at a time through the string
// itself costs more than the parsing.
class TRoom {
 public:
  TRoom(std::string& s, std::size_t n) : s_(s), start_(s.size()) { s_.resize(start_ + n); }
  TRoom(const TRoom&) = delete;
  TRoom& operator=(const TRoom&) = delete;

  char* Begin() { return &s_[start_]; }
  char* Limit() { return s_.data() + s_.size(); }
  /// At least n more bytes after out; returns where out now is. Grows with
  /// what this room holds, not with the whole string.
  char* Grow(char* out, std::size_t n) {
    const auto used = static_cast<std::size_t>(out - s_.data());
    s_.resize(used + n + (used - start_) / 2);
    return &s_[used];
  }
  void Close(const char* out) { s_.resize(static_cast<std::size_t>(out - s_.data())); }

 private:
  std::string& s_;
  std::size_t start_;
};

bool LengthFits(int length, const uint8_t (&masks)[4]) {
  if (length < 0 || length > qkt::kWholeNote) return false;
  const TLengthClass c = kLengthClasses[length];
  const uint8_t mask = masks[c.kind];  // by class: none, plain, dotted, triplet
  return c.kind != kNoClass && ((c.bit & mask) != 0 || (mask & kEverything) != 0);
}

// The semitone of every byte that names a note, -1 for every other byte:
// notes are most of a line, so they are told apart first, by one look-up.
struct TSemitones {
  int8_t of[256];
};
constexpr TSemitones MakeSemitones() {
  TSemitones t{};
  for (int c = 0; c < 256; ++c) t.of[c] = -1;
  t.of['c'] = 0;
  t.of['d'] = 2;
  t.of['e'] = 4;
  t.of['f'] = 5;
  t.of['g'] = 7;
  t.of['a'] = 9;
  t.of['b'] = 11;
  return t;
}
constexpr TSemitones kSemitones = MakeSemitones();

// Which lengths the converter's masks let through, worked out once for the
// phone profile that Compile installs.
struct TFits {
  bool note[qkt::kWholeNote + 1];
  bool rest[qkt::kWholeNote + 1];
};
TFits MakeFits(const TMMLConv& conv) {
  TFits fits{};
  for (int length = 0; length <= qkt::kWholeNote; ++length) {
    fits.note[length] = conv.IsSupportedLength(length, false);
    fits.rest[length] = conv.IsSupportedLength(length, true);
  }
  return fits;
}

// Reads one track line's MML. Without kEncode the notes and rests go to out
// as 2-byte events, as ParseLine hands them on; with it, each is encoded at
// once into the track, for Compile, and encodeCode keeps the encoder's first
// code, which counts only when the parser reaches the end of the line. All
// state lives in locals, copied from the converter and handed back, so that
// writing a byte cannot make the compiler fetch any of it again.
//
// With kEncode, text must be followed by a byte that is no digit, sign, dot
// or "&", as every line of a source list is (by its break, a trimmed blank,
// or the end of its buffer), so that those readers need not check the end.
template <bool kEncode>
int ParseText(TMMLConv& conv, std::string_view text, TRoom& room, char*& at, int& encodeCode,
              const TFits* fits = nullptr) {
  const auto* cursor = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = cursor + text.size();
  int octave = conv.FOctave;
  int defaultLength = conv.FDefaultLength;
  int tempo = conv.FTempo;
  const int transpose = conv.FTranspose;
  // The notes that are in range and that the phone plays: lowestNote and
  // noteSpan above it, or none at all when the two rules leave nothing.
  int lowestNote = std::max<int>(conv.FMinNote, 0);
  const int highestNote = std::min<int>(conv.FMaxNote, kMaxNoteNumber);
  unsigned noteSpan = static_cast<unsigned>(highestNote - lowestNote);
  if (highestNote < lowestNote) {
    lowestNote = 1 << 20;  // far above any note, so every note falls below
    noteSpan = 0;
  }
  const uint8_t noteMasks[4] = {0, conv.FNoteLengths, conv.FNoteDotted, conv.FNoteTriplets};
  const uint8_t restMasks[4] = {0, conv.FRestLengths, conv.FRestDotted, conv.FRestTriplets};
  int outOctave = conv.FOutOctave;
  encodeCode = kSuccess;

  char* out = at;
  char* limit = room.Limit();

  // The byte at position, or 0 past the end of the text.
  const auto CharAt = [end](const unsigned char* position) -> unsigned char {
    return position < end ? *position : 0;
  };
  // The byte at the cursor for the readers inside a command: unchecked where
  // the byte after the text can be read and ends any command.
  const auto Next = [&]() -> unsigned char {
    if constexpr (kEncode) return *cursor;
    return CharAt(cursor);
  };
  // number -> digit* ; 0 without digits, -1 for 256 and up however long
  const auto ReadNumber = [&]() {
    int value = 0;
    for (unsigned char c = Next(); c >= '0' && c <= '9'; c = Next()) {
      if (value < 256) value = value * 10 + (c - '0');
      ++cursor;
    }
    return value < 256 ? value : -1;
  };
  // length -> number ['.'] ; ticks, or the default length for 0
  const auto ReadLength = [&]() {
    const int n = ReadNumber();
    // No number (1 in 9 of them, at random) takes the default by a mask.
    const int none = -static_cast<int>(n == 0);
    int length = (defaultLength & none) | ((n > 0 ? kLengthTables.ticks[n] : -qkt::kWholeNote) & ~none);
    const int dot = Next() == '.';
    cursor += dot;
    // A dot adds half, by arithmetic as dots come at random. Below 0 the
    // shift rounds the other way from a division, but fails alike.
    return length + ((length >> 1) & -dot);
  };
  const auto IsSupportedLength = [&](int length, bool rest) {
    if constexpr (kEncode) {
      return (rest ? fits->rest : fits->note)[length];  // the callers checked 1..192
    }
    return LengthFits(length, rest ? restMasks : noteMasks);
  };
  const auto AppendEvent = [&](uint8_t byte0, uint8_t byte1) {
    if constexpr (kEncode) {
      if (encodeCode != kSuccess) return;  // the encoder stopped at an earlier event
      if (static_cast<std::size_t>(limit - out) < kMostPerEvent) {
        out = room.Grow(out, kMostPerEvent);
        limit = room.Limit();
      }
      out = PutEvent(byte0, byte1, outOctave, encodeCode, out);
    } else {
      out[0] = static_cast<char>(byte0);
      out[1] = static_cast<char>(byte1);
      out += 2;
    }
  };

  // note -> ('c'|'d'|'e'|'f'|'g'|'a'|'b') ['+'|'-'] length ['&']
  const auto ReadNote = [&](int semitone) {
    ++cursor;
    int note = semitone + 12 * (octave - 1) + transpose;
    const unsigned char sign = Next();
    const int sharp = sign == '+';
    const int flat = sign == '-';
    note += sharp - flat;  // one sign at most: arithmetic, as signs come at random
    cursor += sharp | flat;
    // The pitch is judged before the length is read, by one comparison for
    // the notes that pass both rules.
    if (static_cast<unsigned>(note - lowestNote) > noteSpan) {
      return note < 0 || note > kMaxNoteNumber ? kPitchOutOfRange : kPitchNotSupported;
    }
    const int length = ReadLength();
    if (length < 1 || length > kMaxLength) return kInvalidLength;
    if (!IsSupportedLength(length, false)) return kLengthNotSupported;
    const int tie = Next() == '&';
    cursor += tie;
    AppendEvent(static_cast<uint8_t>(note | (tie ? kTieFlag : 0)), static_cast<uint8_t>(length));
    cursor += Next() == ' ';  // the blank most notes are followed by, as the main loop would
    return kSuccess;
  };
  // rest -> 'r' length
  const auto ReadRest = [&]() {
    ++cursor;
    const int length = ReadLength();
    if (length < 1 || length > kMaxLength) return kInvalidLength;
    if (!IsSupportedLength(length, true)) return kLengthNotSupported;
    AppendEvent(kRestMarker, static_cast<uint8_t>(length));
    cursor += Next() == ' ';
    return kSuccess;
  };

  // The main loop: one command at a time until the end of the text or a ";".
  int rc = kSuccess;
  while (rc == kSuccess) {
    const unsigned char c = CharAt(cursor);
    if (const int semitone = kSemitones.of[c]; semitone >= 0) {
      rc = ReadNote(semitone);
      continue;
    }
    if (c == 'r') {
      rc = ReadRest();
      continue;
    }
    if (c == 0 || c == ';') break;
    if (c <= 0x20) {
      ++cursor;
      continue;
    }
    switch (c) {
      // "<" and ">" clamp to 1..8 instead of failing.
      case '<':
        ++cursor;
        if (--octave < 1) octave = 1;
        break;
      case '>':
        ++cursor;
        if (++octave > 8) octave = 8;
        break;
      case 'o': {  // octave -> 'o' number
        ++cursor;
        const int n = ReadNumber();
        if (n < 1 || n > 8) {
          rc = kPitchOutOfRange;
        } else {
          octave = n;
        }
        break;
      }
      case 'l': {  // default -> 'l' length
        ++cursor;
        const int length = ReadLength();
        if (length < 1 || length > kMaxLength) {
          rc = kInvalidLength;
        } else {
          defaultLength = length;
        }
        break;
      }
      case 't':  // tempo -> 't' number
        ++cursor;
        tempo = ReadNumber();
        break;
      // Commands the phone has no use for: the number is read and dropped.
      case '@':
      case 'Q':
      case 'm':
      case 'n':
      case 's':
      case 'v':
        ++cursor;
        ReadNumber();
        break;
      default:
        rc = kUnknownCommand;
        break;
    }
  }

  // What the commands changed stays in the converter, also after an error.
  conv.FOctave = octave;
  conv.FDefaultLength = defaultLength;
  conv.FTempo = tempo;
  if constexpr (kEncode) conv.FOutOctave = outOctave;
  at = out;
  return rc;
}

constexpr int kNoTempo = -1000;  // no "t" read yet: ReadNumber gives -1..255

// Where one track's pass stands in Compile's single reading of the file; a
// cache line each, as threads may write neighbours line after line.
struct alignas(64) TTrackPass {
  std::string body;
  std::optional<TRoom> room;  // over body while lines come
  char* out = nullptr;        // where the next code goes; set once a line came
  int octave = kTrackOctave;
  int defaultLength = kTrackDefaultLength;
  int outOctave = qkt::kBlockOctave;
  int tempo = kNoTempo;
  int rc = kSuccess;
  std::size_t line = 0;  // the line rc is about
};

// Compile shares the work of a large text out between threads, one more for
// every this much text to compile: below it, the work is done before the
// system has moved a new thread to a core of its own.
constexpr std::size_t kTextPerThread = std::size_t{1} << 18;
// Beyond this, a thread's start and its stack and heap cost more than its
// share of the work saves.
constexpr unsigned kMostThreads = 16;
// Lines enough to tell how a text is spread over the tracks.
constexpr std::size_t kSampledRuns = 64;
constexpr std::size_t kSampledRun = 64;
// The lines the threads take at a time when they classify a text's lines.
constexpr std::size_t kClassifiedRun = 4096;

// Runs of lines spread evenly over the file tell about how much text each
// track has. A run is longer than the cycle of tracks of most pieces, so
// that no track is missed in step with it.
void EstimateTrackText(const TSourceList& source, std::size_t (&trackText)[kSelectors]) {
  const bool everyLine = source.size() <= kSampledRuns * kSampledRun;
  const std::size_t runs = everyLine ? 1 : kSampledRuns;
  const std::size_t runLength = everyLine ? source.size() : kSampledRun;
  std::size_t sampled = 0;
  for (std::size_t run = 0; run < runs; ++run) {
    const std::size_t begin = run * source.size() / runs;
    for (std::size_t k = begin; k < begin + runLength; ++k, ++sampled) {
      const TTrackLine line = ClassifyLine(source[k]);
      for (uint32_t m = line.selectors; m != 0; m &= m - 1) {
        trackText[CountTrailingZeros(m)] += line.text.size();
      }
    }
  }
  for (std::size_t& text : trackText) text = text * source.size() / sampled;
}

// Compiles one line's text into its track, where the track's pass has not
// stopped, from the state the track's earlier lines left; conv holds the
// profile and serves as the parser's scratch.
void CompileInto(TTrackPass& track, std::string_view text, std::size_t line, TMMLConv& conv,
                 const TFits& fits) {
  if (!track.room) {
    track.room.emplace(track.body, kMostPerEvent + 4096);
    track.out = track.room->Begin();
  }
  conv.FOctave = track.octave;
  conv.FDefaultLength = track.defaultLength;
  conv.FOutOctave = track.outOctave;
  conv.FTempo = track.tempo;
  int encodeCode = kSuccess;
  const int parseCode = ParseText<true>(conv, text, *track.room, track.out, encodeCode, &fits);
  track.octave = conv.FOctave;
  track.defaultLength = conv.FDefaultLength;
  track.outOctave = conv.FOutOctave;
  track.tempo = conv.FTempo;
  // The parser's error, where there is one, wins over the encoder's, as
  // when each line is parsed whole first.
  track.rc = parseCode != kSuccess ? parseCode : encodeCode;
  track.line = line;
}

void CloseTrack(TTrackPass& track) {
  if (track.room) track.room->Close(track.out);
  track.room.reset();
}

// Compiles every track's lines in one reading of the file, in file order,
// each track with its own state, as its own pass would.
void CompileTracks(const TSourceList& source, TTrackPass (&tracks)[kSelectors], TMMLConv& conv,
                   const TFits& fits) {
  for (std::size_t k = 0; k < source.size(); ++k) {
    const TTrackLine line = ClassifyLine(source[k]);
    for (uint32_t m = line.selectors; m != 0; m &= m - 1) {
      TTrackPass& track = tracks[CountTrailingZeros(m)];
      if (track.rc == kSuccess) CompileInto(track, line.text, k, conv, fits);
    }
  }
  for (TTrackPass& track : tracks) CloseTrack(track);
}

// The work of one Compile shared between threads, in two steps that each
// thread takes part in: the lines are classified, a run at a time, and then
// the tracks compiled, the largest first, each whole by one thread. Work is
// taken, not handed out, so a thread that starts late or runs slow simply
// takes less, and one thread alone does it all.
class TSharedCompile {
 public:
  TSharedCompile(const TSourceList& source, TTrackPass (&tracks)[kSelectors], const TFits& fits,
                 const std::size_t (&trackText)[kSelectors])
      : source_(source),
        tracks_(tracks),
        fits_(fits),
        // Not zeroed: the threads write every element, and the pages
        // come to them in parallel.
        selectors_(new uint32_t[source.size()]),
        runs_((source.size() + kClassifiedRun - 1) / kClassifiedRun) {
    PreferHugePages(selectors_.get(), source.size() * sizeof(uint32_t));
    for (int k = 0; k < kSelectors; ++k) order_[k] = k;
    std::sort(order_, order_ + kSelectors, [&](int a, int b) {
      return trackText[a] != trackText[b] ? trackText[a] > trackText[b] : a < b;
    });
  }

  /// What every thread runs, the caller's too.
  void Work(TMMLConv& conv) {
    for (std::size_t run; (run = nextRun_.fetch_add(1)) < runs_;) {
      const std::size_t begin = run * kClassifiedRun;
      const std::size_t end = std::min(begin + kClassifiedRun, source_.size());
      uint32_t present = 0;
      for (std::size_t k = begin; k < end; ++k) {
        selectors_[k] = ClassifyLine(source_[k]).selectors;
        present |= selectors_[k];
      }
      present_.fetch_or(present);
      runsDone_.fetch_add(1, std::memory_order_release);
    }
    // The last runs are in other threads' hands for a moment at most.
    while (runsDone_.load(std::memory_order_acquire) < runs_) std::this_thread::yield();

    for (int i; (i = nextTrack_.fetch_add(1)) < kSelectors;) {
      if ((present_.load() >> order_[i] & 1) != 0) CompileTrack(order_[i], conv);
    }
  }

 private:
  void CompileTrack(int k, TMMLConv& conv) {
    TTrackPass& track = tracks_[k];
    const uint32_t selector = 1u << k;
    const std::size_t lines = source_.size();
    const auto NextLine = [&](std::size_t from) {
      while (from < lines && (selectors_[from] & selector) == 0) ++from;
      return from;
    };
    // A track's lines lie far apart, too far for the processor to guess:
    // the next line's bytes, and where the one after it is, are fetched
    // while this one compiles.
    std::size_t line = NextLine(0);
    std::size_t next = line < lines ? NextLine(line + 1) : lines;
    std::size_t after = next < lines ? NextLine(next + 1) : lines;
    while (line < lines && track.rc == kSuccess) {
      if (after < lines) source_.PrefetchPlace(after);
      if (next < lines) source_.PrefetchLine(next);
      CompileInto(track, ClassifyLine(source_[line]).text, line, conv, fits_);
      line = next;
      next = after;
      after = after < lines ? NextLine(after + 1) : lines;
    }
    CloseTrack(track);
  }

  const TSourceList& source_;
  TTrackPass (&tracks_)[kSelectors];
  const TFits& fits_;
  std::unique_ptr<uint32_t[]> selectors_;  // of every line
  const std::size_t runs_;
  std::atomic<std::size_t> nextRun_{0};
  std::atomic<std::size_t> runsDone_{0};
  std::atomic<uint32_t> present_{0};  // the tracks with lines
  int order_[kSelectors];             // the largest track first
  std::atomic<int> nextTrack_{0};
};

// A thread that works beside the caller, with a converter of its own as
// the parser's scratch.
struct TBesideThread {
  std::thread thread;
  TMMLConv conv;
  std::exception_ptr failure;  // handed on after the join
};

// Joins the threads however the scope is left, as a thread left running
// ends the program.
class TJoiner {
 public:
  explicit TJoiner(std::vector<TBesideThread>& beside) : beside_(beside) {}
  TJoiner(const TJoiner&) = delete;
  TJoiner& operator=(const TJoiner&) = delete;
  ~TJoiner() {
    for (TBesideThread& b : beside_) {
      if (b.thread.joinable()) b.thread.join();
    }
  }

 private:
  std::vector<TBesideThread>& beside_;
};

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
  std::vector<std::string> pieces;
  const bool compiled = CompilePieces(pieces, title);
  std::size_t size = output.size();
  for (const std::string& piece : pieces) size += piece.size();
  output.reserve(size);
  PreferHugePages(&output[0] + output.size(), output.capacity() - output.size());
  for (std::string& piece : pieces) {
    output += piece;
    std::string().swap(piece);  // given back as the output grows
  }
  return compiled;
}

bool TMMLConv::CompilePieces(std::vector<std::string>& pieces, std::string& title) {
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
  EncodeTitle(title, pieces.emplace_back());

  // Every line is compiled into the bodies of the tracks it names, each
  // track with its own state, as its own pass would leave it. On one thread
  // that is one reading of the file; on several, the lines are classified
  // once, and each track is then compiled whole by one thread: a track's
  // lines, state and body are its own. The tracks are then joined in their
  // order, and the first that fails, there, decides the message.
  static const TFits fits = MakeFits(*this);  // the profile is always the same
  TTrackPass tracks[kSelectors];
  // How much text each track has, for a text that may take more than one
  // thread: enough to choose the threads, to start the largest tracks
  // first, and to give each body room for its codes up front. A smaller
  // text is read once, on this thread, and its bodies grow as they go.
  std::size_t trackText[kSelectors] = {};
  if (source.TextSize() >= kTextPerThread) EstimateTrackText(source, trackText);
  for (int k = 0; k < kSelectors; ++k) {
    // About half a byte of code to a byte of MML; a body that needs more
    // grows, and room untouched costs no memory.
    if (trackText[k] == 0) continue;
    std::string& body = tracks[k].body;
    body.reserve(trackText[k] / 2 + kMostPerEvent + 4096);
    PreferHugePages(&body[0], body.capacity());
  }
  // One thread for a small text, one held in a single track, or one under a
  // limit on address space; more for a large one, as many as the tracks it
  // has, up to the cores there are.
  std::size_t total = 0;
  unsigned present = 0;
  for (const std::size_t text : trackText) {
    total += text;
    present += text != 0;
  }
  const auto threads = static_cast<unsigned>(
      std::min<std::size_t>({total / kTextPerThread + 1, ThreadsAllowed(), kMostThreads, present}));
  std::vector<TBesideThread> beside;
  if (threads <= 1) {
    CompileTracks(source, tracks, *this, fits);
  } else {
    TSharedCompile shared(source, tracks, fits, trackText);
    beside.reserve(threads - 1);  // no moving once a thread holds its element
    TJoiner joiner(beside);
    for (unsigned n = 1; n < threads; ++n) {
      TBesideThread& b = beside.emplace_back();
      b.conv.FTranspose = FTranspose;
      b.conv.FMinNote = FMinNote;
      b.conv.FMaxNote = FMaxNote;
      try {
        b.thread = std::thread([&shared, &b] {
          try {
            shared.Work(b.conv);
          } catch (...) {
            b.failure = std::current_exception();
          }
        });
      } catch (const std::system_error&) {
        break;  // no more threads to be had: the others do the work
      }
    }
    shared.Work(*this);
  }
  for (const TBesideThread& b : beside) {
    if (b.failure) std::rethrow_exception(b.failure);
  }

  // The tracks in order, with the converter's fields as each pass left them;
  // the tempo runs on from track to track where a track sets none.
  FTempo = 0;
  for (TTrackPass& track : tracks) {
    FDefaultLength = kTrackDefaultLength;
    FOctave = kTrackOctave;
    FOutOctave = qkt::kBlockOctave;
    if (track.out == nullptr) continue;  // no lines
    FOctave = track.octave;
    FDefaultLength = track.defaultLength;
    FOutOctave = track.outOctave;
    if (track.tempo != kNoTempo) FTempo = track.tempo;
    if (track.rc != kSuccess) {
      FErrors.push_back("Error:(" + std::to_string(track.line) + ")" + CodeText(track.rc));
      return false;
    }
    if (track.body.empty()) continue;  // no codes: no block, no tempo rule
    if (fileTempo == 0) {
      fileTempo = FTempo;
      if (qkt::TempoCode(fileTempo) == nullptr) {
        FErrors.emplace_back(kTempoNotAllowed);
        return false;
      }
    } else if (FTempo != fileTempo) {
      FErrors.emplace_back(kTempoDiffers);
      return false;
    }
    pieces.push_back(std::string(qkt::kBlockStart) + qkt::TempoCode(fileTempo));
    pieces.push_back(std::move(track.body));
    pieces.emplace_back(1, qkt::kBlockEnd);
  }
  return true;
}

int TMMLConv::CompileLine(std::string_view text, std::string& track) {
  std::string events;
  if (int rc = ParseLine(text, events); rc != kSuccess) return rc;
  return EncodeEvents(events, track);
}

int TMMLConv::EncodeEvents(const std::string& events, std::string& track) {
  const std::size_t count = events.size() / 2;
  TRoom room(track, count * kMostPerEvent);
  char* out = room.Begin();
  int outOctave = FOutOctave;
  int code = kSuccess;
  for (std::size_t i = 0; i < count && code == kSuccess; ++i) {
    out = PutEvent(static_cast<uint8_t>(events[2 * i]), static_cast<uint8_t>(events[2 * i + 1]),
                   outOctave, code, out);
  }
  FOutOctave = outOctave;
  room.Close(out);
  return code;
}

int TMMLConv::ParseLine(std::string_view text, std::string& events) {
  // Every note or rest takes a byte of text: room enough for all its events.
  TRoom room(events, 2 * text.size());
  char* out = room.Begin();
  int unused = kSuccess;
  const int rc = ParseText<false>(*this, text, room, out, unused);
  room.Close(out);
  return rc;
}

bool TMMLConv::IsSupportedLength(int length, bool rest) const {
  const uint8_t noteMasks[4] = {0, FNoteLengths, FNoteDotted, FNoteTriplets};
  const uint8_t restMasks[4] = {0, FRestLengths, FRestDotted, FRestTriplets};
  return LengthFits(length, rest ? restMasks : noteMasks);
}

void TMMLConv::EncodeTitle(const std::string& title, std::string& output) const {
  TTitleWriter(output).Write(title);
}
