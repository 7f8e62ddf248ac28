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

// The state of one ParseLine call. Positions are 1-based, as the cursor of
// the MML text counts from 1 and CharAt gives 0 beyond the end.
struct TParseState {
  TMMLConv& conv;
  std::string_view text;
  std::string& events;
  std::size_t cursor = 1;

  unsigned char CharAt(std::size_t position) const {
    return position >= 1 && position <= text.size()
               ? static_cast<unsigned char>(text[position - 1])
               : 0;
  }
  unsigned char Current() const { return CharAt(cursor); }

  // number -> digit* ; 0 without digits, -1 for 256 and up however long
  int ReadNumber() {
    if (!IsDigit(Current())) return 0;
    int value = 0;
    while (IsDigit(Current())) {
      if (value < 256) value = value * 10 + (Current() - '0');
      ++cursor;
    }
    return value < 256 ? value : -1;
  }

  // length -> number ['.'] ; ticks, or the default length for 0
  int ReadLength() {
    const int n = ReadNumber();
    int length = n == 0 ? conv.FDefaultLength : qkt::kWholeNote / n;
    if (Current() == '.') {
      ++cursor;
      length += length / 2;
    }
    return length;
  }

  void AppendEvent(uint8_t byte0, uint8_t byte1) {
    events.push_back(static_cast<char>(byte0));
    events.push_back(static_cast<char>(byte1));
  }

  static bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
};

// note -> ('c'|'d'|'e'|'f'|'g'|'a'|'b') ['+'|'-'] length ['&']
int ReadNote(TParseState& p, int semitone) {
  TMMLConv& conv = p.conv;
  ++p.cursor;
  int note = semitone + 12 * (conv.FOctave - 1) + conv.FTranspose;
  if (p.Current() == '+') {
    ++note;
    ++p.cursor;
  } else if (p.Current() == '-') {
    --note;
    ++p.cursor;
  }
  // The pitch is judged before the length is read.
  if (note < 0 || note > kMaxNoteNumber) return kPitchOutOfRange;
  if (note < conv.FMinNote || note > conv.FMaxNote) return kPitchNotSupported;
  const int length = p.ReadLength();
  if (length < 1 || length > kMaxLength) return kInvalidLength;
  if (!conv.IsSupportedLength(length, false)) return kLengthNotSupported;
  uint8_t byte0 = static_cast<uint8_t>(note);
  if (p.Current() == '&') {
    ++p.cursor;
    byte0 |= kTieFlag;
  }
  p.AppendEvent(byte0, static_cast<uint8_t>(length));
  return kSuccess;
}

// rest -> 'r' length
int ReadRest(TParseState& p) {
  ++p.cursor;
  const int length = p.ReadLength();
  if (length < 1 || length > kMaxLength) return kInvalidLength;
  if (!p.conv.IsSupportedLength(length, true)) return kLengthNotSupported;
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

void AppendOctaveMoves(TMMLConv& conv, int octave, std::string& track) {
  if (octave == conv.FOutOctave) return;
  // One command reaches octave 5 from anywhere; the others go step by step.
  if (octave == qkt::kBlockOctave) {
    track += qkt::kOctaveFive;
    conv.FOutOctave = qkt::kBlockOctave;
    return;
  }
  while (conv.FOutOctave != octave) {
    if (octave < conv.FOutOctave) {
      track += qkt::kOctaveDown;
      --conv.FOutOctave;
    } else {
      track += qkt::kOctaveUp;
      ++conv.FOutOctave;
    }
  }
}

const qkt::Piece* LargestPiece(int ticks) {
  for (const qkt::Piece& piece : qkt::kPieces) {
    if (piece.ticks <= ticks) return &piece;
  }
  return nullptr;
}

int AppendRest(int length, std::string& track) {
  while (length > 0) {
    const qkt::Piece* piece = LargestPiece(length);
    if (piece == nullptr) return kRestNotReproducible;
    track += piece->restCode;
    length -= piece->ticks;
  }
  return kSuccess;
}

int AppendNote(int semitone, int length, bool tied, std::string& track) {
  if (length == 4 || length == 8 || length == 16 || length == 32) {
    return kTripletNotSupported;
  }
  while (length > 0) {
    const qkt::Piece* piece = LargestPiece(length);
    if (piece == nullptr) return kNoteNotReproducible;
    track += qkt::NoteCode(semitone, piece->lengthCode);
    if (length > piece->ticks || tied) track += qkt::kContinuation;
    length -= piece->ticks;
  }
  return kSuccess;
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

  // Every line is judged once; the 27 passes then visit only the lines whose
  // head names their track, in file order.
  std::vector<uint32_t> selectors(source.size());
  uint32_t anySelector = 0;
  for (std::size_t k = 0; k < source.size(); ++k) {
    selectors[k] = ClassifyLine(source[k]).selectors;
    anySelector |= selectors[k];
  }

  std::string events;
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
      const int rc = CompileLine(ClassifyLine(source[k]).text, output, events);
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
  return CompileLine(text, track, events);
}

int TMMLConv::CompileLine(std::string_view text, std::string& track, std::string& events) {
  events.clear();
  if (int rc = ParseLine(text, events); rc != kSuccess) return rc;
  return EncodeEvents(events, track);
}

int TMMLConv::EncodeEvents(const std::string& events, std::string& track) {
  for (std::size_t i = 0; i + 1 < events.size(); i += 2) {
    const auto byte0 = static_cast<uint8_t>(events[i]);
    const int length = static_cast<uint8_t>(events[i + 1]);
    if (byte0 == kRestMarker) {
      if (int rc = AppendRest(length, track); rc != kSuccess) return rc;
      continue;
    }
    const int note = byte0 & 0x7F;
    AppendOctaveMoves(*this, note / 12 + 1, track);
    if (int rc = AppendNote(note % 12, length, (byte0 & kTieFlag) != 0, track);
        rc != kSuccess) {
      return rc;
    }
  }
  return kSuccess;
}

int TMMLConv::ParseLine(std::string_view text, std::string& events) {
  TParseState p{*this, text, events};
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
        if (--FOctave < 1) FOctave = 1;
        break;
      case '>':
        ++p.cursor;
        if (++FOctave > 8) FOctave = 8;
        break;
      case 'o': {  // octave -> 'o' number
        ++p.cursor;
        const int n = p.ReadNumber();
        if (n < 1 || n > 8) return kPitchOutOfRange;
        FOctave = n;
        break;
      }
      case 'l': {  // default -> 'l' length
        ++p.cursor;
        const int length = p.ReadLength();
        if (length < 1 || length > kMaxLength) return kInvalidLength;
        FDefaultLength = length;
        break;
      }
      case 't':  // tempo -> 't' number
        ++p.cursor;
        FTempo = p.ReadNumber();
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

bool TMMLConv::IsSupportedLength(int length, bool rest) const {
  const uint8_t plainMask = rest ? FRestLengths : FNoteLengths;
  const uint8_t dottedMask = rest ? FRestDotted : FNoteDotted;
  const uint8_t tripletMask = rest ? FRestTriplets : FNoteTriplets;
  int plain;
  uint8_t mask;
  switch (length) {
    case 3: case 6: case 12: case 24: case 48: case 96: case 192:
      plain = length;
      mask = plainMask;
      break;
    case 9: case 18: case 36: case 72: case 144:
      plain = length - length / 3;  // the undotted note
      mask = dottedMask;
      break;
    case 1: case 2: case 4: case 8: case 16: case 32: case 64:
      plain = 3 * length;  // the note a group of three fills
      mask = tripletMask;
      break;
    default:
      return false;
  }
  const int bit = qkt::kWholeNote / plain;
  return (bit & mask) != 0 || (mask & kEverything) != 0;
}

void TMMLConv::EncodeTitle(const std::string& title, std::string& output) const {
  TTitleWriter(output).Write(title);
}
