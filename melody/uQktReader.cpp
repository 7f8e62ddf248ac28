#include "uQktReader.h"

#include <climits>

#include "uQktFormat.h"

namespace {

// The reader's position in the file, and the one message of a failure.
class TReader {
 public:
  explicit TReader(std::string_view bytes) : bytes_(bytes) {}

  bool AtEnd() const { return at_ >= bytes_.size(); }
  std::size_t Remaining() const { return AtEnd() ? 0 : bytes_.size() - at_; }
  unsigned char Peek(std::size_t ahead = 0) const {
    return at_ + ahead < bytes_.size() ? static_cast<unsigned char>(bytes_[at_ + ahead]) : 0;
  }
  bool LookingAt(std::string_view s) const { return bytes_.substr(at_, s.size()) == s; }
  void Skip(std::size_t n) { at_ += n; }
  /// Skips s when the bytes there are s.
  bool Take(std::string_view s) {
    if (!LookingAt(s)) return false;
    Skip(s.size());
    return true;
  }
  std::size_t at() const { return at_; }

  bool Fail(TQktReadError& error, TQktFault expected) const {
    error = {expected, at_, AtEnd() ? -1 : Peek()};
    return false;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// Whether some cell makes a pair with row.
bool RowHasPairs(unsigned char row) {
  for (int cell = 0; cell < 0x100; ++cell) {
    uint16_t sjis = 0;
    if (JisToSJis(static_cast<uint16_t>(row << 8 | cell), sjis) != TTitlePair::kNone) return true;
  }
  return false;
}

// title -> (ascii | ESC $ B pair* ESC ( B | SO kana* SI)* , up to ESC $ D
//   pair -> row cell, any two bytes JisToSJis knows
// No lead byte gives the row ESC (JisToSJis knows no such pair), so an ESC
// where a pair would start can only be the ESC ( B that ends kanji mode,
// while an ESC as a cell (82 3A gives 24 1B) is read with its row and never
// taken for the end.
bool ReadTitle(TReader& r, TMelody& melody, TQktReadError& error) {
  std::string& title = melody.title;
  while (!r.AtEnd() && !r.LookingAt(qkt::kBlockStart)) {
    const unsigned char c = r.Peek();
    if (r.Take(qkt::kEnterKanji)) {
      while (!r.Take(qkt::kLeaveKanji)) {
        uint16_t sjis = 0;
        const TTitlePair kind =
            r.Remaining() < 2 ? TTitlePair::kNone
                              : JisToSJis(static_cast<uint16_t>(r.Peek() << 8 | r.Peek(1)), sjis);
        if (kind == TTitlePair::kNone) {
          // The byte to blame: the cell when the row has pairs at all.
          if (!r.AtEnd() && RowHasPairs(r.Peek())) r.Skip(1);
          return r.Fail(error, TQktFault::kKanjiPair);
        }
        if (kind == TTitlePair::kNoCharacter) ++melody.titleNonCharacters;
        title += static_cast<char>(sjis >> 8);
        title += static_cast<char>(sjis & 0xFF);
        r.Skip(2);
      }
    } else if (c == static_cast<unsigned char>(qkt::kShiftOut)) {
      r.Skip(1);
      while (r.Peek() != static_cast<unsigned char>(qkt::kShiftIn)) {
        if (!qkt::IsKanaCode(r.Peek())) return r.Fail(error, TQktFault::kKanaByte);
        title += qkt::KanaByte(r.Peek());
        r.Skip(1);
      }
      r.Skip(1);
    } else if (qkt::IsAsciiByte(c)) {
      title += static_cast<char>(c);
      r.Skip(1);
    } else {
      return r.Fail(error, TQktFault::kTitleCharacter);
    }
  }
  return true;
}

// block -> ESC $ D [tempo] body SI, read from after its ESC $ D
//   body -> (octave | note [continuation] | rest)+
bool ReadBlock(TReader& r, TVoice& voice, TQktReadError& error) {
  // One tempo code at most: a second one is no body code.
  voice.tempo = qkt::kTempoWithoutCode;
  for (const qkt::Tempo& t : qkt::kTempos) {
    if (t.code[0] != '\0' && r.Take(t.code)) {
      voice.tempo = t.value;
      break;
    }
  }
  enum { kStart, kAfterOctave, kAfterNote, kAfterJoin, kAfterRest } last = kStart;
  // What the next piece may join: the note before a continuation byte, or
  // the rest before it. Octave commands in between change neither, so a
  // melody reads the same however its octave commands stand.
  bool joinNote = false;
  bool joinRest = false;
  int octave = qkt::kBlockOctave;
  int lastPiece = 0;
  for (;;) {
    if (r.AtEnd()) return r.Fail(error, TQktFault::kBodyCodeOrEnd);
    const unsigned char c = r.Peek();
    if (c == static_cast<unsigned char>(qkt::kBlockEnd)) {
      if (last == kStart) return r.Fail(error, TQktFault::kBodyCode);
      r.Skip(1);
      return true;
    }
    if (c == static_cast<unsigned char>(qkt::kOctavePrefix)) {
      std::string_view command;
      int to = 0;
      if (r.LookingAt(qkt::kOctaveFive)) {
        command = qkt::kOctaveFive;
        to = qkt::kBlockOctave;
      } else if (r.LookingAt(qkt::kOctaveDown)) {
        command = qkt::kOctaveDown;
        to = octave - 1;
      } else if (r.LookingAt(qkt::kOctaveUp)) {
        command = qkt::kOctaveUp;
        to = octave + 1;
      } else {
        return r.Fail(error, TQktFault::kOctaveCommand);
      }
      if (to < qkt::kLowestOctave || to > qkt::kHighestOctave) {
        return r.Fail(error, TQktFault::kOctaveRange);
      }
      octave = to;
      last = kAfterOctave;
      r.Skip(command.size());
      continue;
    }
    if (c == static_cast<unsigned char>(qkt::kContinuation)) {
      if (last != kAfterNote) return r.Fail(error, TQktFault::kContinuation);
      voice.events.back().tied = true;
      joinNote = true;
      last = kAfterJoin;
      r.Skip(1);
      continue;
    }
    const int restTicks = qkt::RestTicks(c);
    const bool rest = restTicks != 0;
    if (!rest && !qkt::IsNoteCode(c)) return r.Fail(error, TQktFault::kBodyByte);
    const qkt::NoteParts parts = qkt::SplitNoteCode(c);
    const int piece = rest ? restTicks : qkt::PieceTicks(parts.lengthCode);
    const auto number = static_cast<uint8_t>(rest ? 0 : qkt::NoteNumber(octave, parts.semitone));
    // A note's pieces are joined by continuation bytes, a rest's stand side
    // by side; either way only largest first, as the compiler splits them.
    const bool joins = rest ? joinRest : joinNote;
    TMelodyEvent* before = voice.events.empty() ? nullptr : &voice.events.back();
    // An event holds what an int counts: longer, the next piece starts
    // another, tied on as the continuation byte said, or beside a rest.
    if (joins && before->note == number && piece <= lastPiece &&
        (piece == qkt::kLongestPiece || piece < lastPiece) && before->ticks <= INT_MAX - piece) {
      before->ticks += piece;
      before->tied = false;
    } else {
      voice.events.push_back({rest, number, piece, false});
    }
    lastPiece = piece;
    joinNote = false;
    joinRest = rest;
    last = rest ? kAfterRest : kAfterNote;
    r.Skip(1);
  }
}

}  // namespace

TTitlePair JisToSJis(uint16_t pair, uint16_t& sjis) {
  int row = pair >> 8;
  const int cell = pair & 0xFF;
  // The rows of lead bytes 0xF0 to 0xFC run on to 0x98 and keep 7 bits, so
  // 0x00 to 0x18 are rows 0x80 to 0x98; no lead byte gives 0x19 to 0x20.
  if (row <= 0x18) {
    row += 0x80;
  } else if (row < qkt::kJisFirst || row > qkt::kLastByte) {
    return TTitlePair::kNone;
  }
  if (cell > qkt::kLastByte) return TTitlePair::kNone;
  // Each lead byte has two rows: the odd one for trail bytes 0x40 to 0x9E,
  // the even one for 0x9F to 0xFC, both as cells 0x21 to 0x7E.
  const int lead = ((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0);
  const bool oddRow = (row & 1) != 0;
  int trail = 0;
  TTitlePair kind = TTitlePair::kCharacter;
  if (qkt::IsJisByte(static_cast<unsigned char>(cell))) {
    // 0x7F, no trail byte, gives the pair of 0x80: that is the one read.
    trail = oddRow ? cell + (cell >= 0x60 ? 0x20 : 0x1F) : cell + 0x7E;
  } else if (oddRow) {
    return TTitlePair::kNone;
  } else {
    // The bytes that are no trail byte fall in the even row: 0x00 to 0x1E
    // and 0x1F to 0x3F each give the cells up to 0x20, 0xFD to 0xFF give
    // 0x7F, 0x00 and 0x01, and a lead byte last in the title pairs with
    // 0x00. Of the bytes for a cell, take a printable one where one will do.
    kind = TTitlePair::kNoCharacter;
    if (cell == 0x7F) {
      trail = 0xFD;
    } else if (cell == 0x00) {
      trail = 0xFE;  // not 0x1F, a control byte
    } else if (cell == 0x03) {
      trail = 0x01;  // not '"', which would end the title
    } else {
      trail = cell + 0x1F;
    }
  }
  sjis = static_cast<uint16_t>(lead << 8 | trail);
  return kind;
}

bool ReadMelody(std::string_view bytes, TMelody& melody, TQktReadError& error) {
  melody = TMelody();
  error = TQktReadError();
  TReader r(bytes);
  if (!ReadTitle(r, melody, error)) return false;
  while (!r.AtEnd()) {
    if (!r.Take(qkt::kBlockStart)) return r.Fail(error, TQktFault::kBlockStart);
    TVoice voice;
    if (!ReadBlock(r, voice, error)) return false;
    if (!melody.voices.empty() && voice.tempo != melody.voices.front().tempo) {
      return r.Fail(error, TQktFault::kFirstTempo);
    }
    if (melody.voices.size() == static_cast<std::size_t>(qkt::kTracks)) {
      ++melody.droppedBlocks;
    } else {
      melody.voices.push_back(std::move(voice));
    }
  }
  return true;
}
