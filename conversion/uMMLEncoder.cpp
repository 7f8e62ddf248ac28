// The encoder: note events -> block body codes, appended to a track's
// buffer (the bytes are drawn in uQktFormat.h).
//
//   event  -> [octave commands] pieces
//   pieces -> a note's codes joined by continuation bytes, or a rest's codes
//
// A note or rest is cut into the largest pieces that fit, 96, 48, 24 and 12
// ticks; a length that leaves less than 12 cannot be written. What was
// appended before a failure stays, as the whole conversion then stops.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "uMMLCnv.h"
#include "uMMLScanner.h"
#include "uQktFormat.h"

namespace {

// The note lengths of triplets, which the phone's codes cannot hold.
constexpr int kTripletLengths[] = {4, 8, 16, 32};

// How each length an event can hold is cut: the largest piece that fits,
// again and again, and what is left under 12 ticks; and the codes that
// the cut writes, for a note of C with a continuation byte after each
// piece, and for a rest. Worked out once, as every note and rest asks; a
// note of another semitone adds 4 for each semitone to each note code.
constexpr std::size_t kMostPieces = 4;  // 255 ticks, the most, take four
struct TCut {
  bool left = false;     // ticks remain that no piece holds
  bool triplet = false;  // a note of this length is a triplet's
  // C's codes, each piece followed by '"'; then the rest codes of the pieces.
  char codes[2][2 * kMostPieces] = {};
  // How many of them an untied note, a tied note (with '"' after its last
  // piece too) and a rest write.
  uint8_t count[3] = {};
};
struct TCuts {
  TCut of[256];
};
constexpr TCuts MakeCuts() {
  TCuts t{};
  for (int length = 0; length < 256; ++length) {
    TCut& cut = t.of[length];
    int left = length;
    int pieces = 0;
    for (const qkt::Piece& piece : qkt::kPieces) {
      for (; left >= piece.ticks; left -= piece.ticks) {
        cut.codes[0][2 * pieces] = qkt::NoteCode(0, piece.lengthCode);
        cut.codes[0][2 * pieces + 1] = qkt::kContinuation;
        cut.codes[1][pieces] = piece.restCode;
        ++pieces;
      }
    }
    cut.left = left > 0;
    // A continuation byte follows every piece that more ticks follow, even
    // ones that cannot be written; a rest's pieces are never joined.
    cut.count[0] = static_cast<uint8_t>(pieces == 0 ? 0 : 2 * pieces - (cut.left ? 0 : 1));
    cut.count[1] = static_cast<uint8_t>(2 * pieces);
    cut.count[2] = static_cast<uint8_t>(pieces);
  }
  for (const int length : kTripletLengths) t.of[length].triplet = true;
  return t;
}
constexpr TCuts kCuts = MakeCuts();

// The codes of a note of every length and semitone: C's codes with each
// note code moved up to the semitone.
struct TNoteCodes {
  char of[256][qkt::kOctaveSemitones][2 * kMostPieces];
};
constexpr TNoteCodes MakeNoteCodes() {
  TNoteCodes t{};
  for (int length = 0; length < 256; ++length) {
    for (int semitone = 0; semitone < qkt::kOctaveSemitones; ++semitone) {
      for (std::size_t i = 0; i < 2 * kMostPieces; ++i) {
        const char code = kCuts.of[length].codes[0][i];
        const bool noteCode = i % 2 == 0 && code != 0;
        t.of[length][semitone][i] = noteCode ? static_cast<char>(code + qkt::kLengthCodes * semitone) : code;
      }
    }
  }
  return t;
}
constexpr TNoteCodes kNoteCodes = MakeNoteCodes();

// Where a line's codes go: room made for the most its events can write,
// so that each code is one store.
struct TCodes {
  char* out;
  void Put(char code) { *out++ = code; }
  // The first count codes of a cut's; all of them are copied, into room
  // made for the most an event writes, and the rest are written over.
  template <std::size_t N>
  void Put(const char (&from)[N], std::size_t count) {
    std::memcpy(out, from, N);
    out += count;
  }
  void Put(const char (&command)[3]) {  // an octave command's two bytes
    out[0] = command[0];
    out[1] = command[1];
    out += 2;
  }
};

// Events are written a run at a time, so that a long line needs no more
// room than a short one.
constexpr std::size_t kEventsAtATime = 1024;

// The most one event can write: octave steps from 1 to 11, the octaves of
// note numbers 0..127, then four pieces, each with a continuation byte.
constexpr std::size_t kMostCodesPerEvent = 2 * 10 + 2 * 4;

// One command reaches octave 5 from anywhere; the others go a step at a
// time, even across 5.
void MoveOctave(int to, int32_t& outOctave, TCodes& codes) {
  if (to == outOctave) return;
  if (to == qkt::kBlockOctave) {
    codes.Put(qkt::kOctaveFive);
    outOctave = to;
    return;
  }
  for (; outOctave > to; --outOctave) codes.Put(qkt::kOctaveDown);
  for (; outOctave < to; ++outOctave) codes.Put(qkt::kOctaveUp);
}

// rest -> rest code+ ; never a continuation byte
int EncodeRest(int length, TCodes& codes) {
  const TCut& cut = kCuts.of[length];
  codes.Put(cut.codes[1], cut.count[2]);
  return cut.left ? kRestNotReproducible : kSuccess;
}

// note -> note code ('"' note code)* ['"' when tied]
// The last piece of a tied note is followed by a continuation byte too.
int EncodeNote(int semitone, int length, bool tied, TCodes& codes) {
  const TCut& cut = kCuts.of[length];
  if (cut.triplet) return kTripletNotSupported;
  codes.Put(kNoteCodes.of[length][semitone], cut.count[tied ? 1 : 0]);
  return cut.left ? kNoteNotReproducible : kSuccess;
}

// The octave and semitone of every note number byte 0 can hold.
struct TNotePlaces {
  uint8_t octave[128];
  uint8_t semitone[128];
};
constexpr TNotePlaces MakeNotePlaces() {
  TNotePlaces t{};
  for (int note = 0; note < 128; ++note) {
    t.octave[note] = static_cast<uint8_t>(qkt::NoteOctave(note));
    t.semitone[note] = static_cast<uint8_t>(qkt::NoteSemitone(note));
  }
  return t;
}
constexpr TNotePlaces kNotePlaces = MakeNotePlaces();

// event -> [octave commands] pieces
int EncodeEvent(uint8_t byte0, uint8_t length, int32_t& outOctave, TCodes& codes) {
  if (byte0 == kRestMarker) return EncodeRest(length, codes);  // a rest needs no octave
  const int note = byte0 & ~kTieFlag;
  MoveOctave(kNotePlaces.octave[note], outOctave, codes);
  return EncodeNote(kNotePlaces.semitone[note], length, (byte0 & kTieFlag) != 0, codes);
}

// The command that made event index of a line that parsed: every note and
// rest of it made one event, in order. Looked for only once a line failed,
// so that a line that compiles pays nothing for it.
TSpan EventCommand(std::string_view text, std::size_t index) {
  TSpan found;
  ForEachCommand(text, [&](const TCommand& command) {
    if (command.kind == TCommandKind::kComment) return false;
    if (command.kind != TCommandKind::kNote && command.kind != TCommandKind::kRest) return true;
    if (index-- != 0) return true;
    found = {command.offset, command.length};
    return false;
  });
  return found;
}

}  // namespace

std::size_t TMMLConv::CodeRoom(std::size_t events) {
  return events * kMostCodesPerEvent + 2 * (qkt::kHighestOctave + 11);
}

int TMMLConv::CompileLine(std::string_view text, std::string& track, TLinePlaces* places) {
  std::size_t written = 0;
  const int rc = CompileLineAt(text, track, track.size(), &written, places);
  track.resize(written);
  return rc;
}

int TMMLConv::CompileLineAt(std::string_view text, std::string& codes, std::size_t at, std::size_t* written,
                            TLinePlaces* places, bool inSource, std::vector<std::string>* pieces,
                            std::size_t pieceSize) {
  *written = at;
  if (places != nullptr) {
    places->events.clear();
    places->hasTempo = false;
  }
  // The event buffer keeps its size from line to line, as room. Events
  // whose places are kept stay in it for the caller; the others may go
  // on to the encoder as it fills.
  const bool keepEvents = places != nullptr && places->withEvents;
  const int32_t outOctave = FOutOctave;
  TEventSink sink{*this, &codes, at, pieces, pieceSize};
  std::size_t eventBytes = 0;
  if (const int rc = ParseLineAt(text, FLineEvents, 0, &eventBytes, places, keepEvents ? nullptr : &sink, inSource);
      rc != kSuccess) {
    FOutOctave = outOctave;  // as if nothing of the line were encoded
    return rc;
  }
  sink.Take(FLineEvents.data(), eventBytes / 2);
  *written = sink.at;
  if (sink.rc != kSuccess && places != nullptr) places->failed = EventCommand(text, sink.failed);
  return sink.rc;
}

void TMMLConv::TEventSink::Take(const char* events, std::size_t count) {
  if (rc == kSuccess) {
    if (const std::size_t room = CodeRoom(count); pieces != nullptr && codes->capacity() - at < room) {
      const std::size_t size = std::max(room, std::min(2 * codes->capacity(), pieceSize));
      if (at != 0) {
        codes->resize(at);  // its room goes; the codes go on in a new piece
        codes = &pieces->emplace_back();
        at = 0;
      }
      codes->reserve(size);
    }
    std::size_t index = 0;
    rc = conv.EncodeEventsAt(events, count, *codes, at, &at, &index);
    if (rc != kSuccess) failed = taken + index;
  }
  taken += count;
}

int TMMLConv::EncodeEvents(const std::string& events, std::string& track, std::size_t* failed) {
  std::size_t written = 0;
  const int rc = EncodeEventsAt(events.data(), events.size() / 2, track, track.size(), &written, failed);
  track.resize(written);
  return rc;
}

int TMMLConv::EncodeEventsAt(const char* events, std::size_t count, std::string& codes, std::size_t at,
                             std::size_t* written, std::size_t* failed) {
  int rc = kSuccess;
  // A run of events at a time, with room for the most they can write; the
  // first may start from any octave the caller left, the others from one a
  // note gave. The bytes past the codes are room.
  for (std::size_t run = 0; run < count && rc == kSuccess; run += kEventsAtATime) {
    const std::size_t end = std::min(count, run + kEventsAtATime);
    const std::size_t firstSteps = 2 * static_cast<std::size_t>(std::abs(int64_t{FOutOctave}) + 11);
    const std::size_t room = at + (end - run) * kMostCodesPerEvent + firstSteps;
    if (codes.size() < room) codes.resize(room);
    TCodes out{&codes[at]};
    for (std::size_t i = run; i < end; ++i) {
      rc = EncodeEvent(static_cast<uint8_t>(events[2 * i]), static_cast<uint8_t>(events[2 * i + 1]), FOutOctave, out);
      if (rc != kSuccess) {
        if (failed != nullptr) *failed = i;
        break;
      }
    }
    at = static_cast<std::size_t>(out.out - codes.data());
  }
  *written = at;
  return rc;
}
