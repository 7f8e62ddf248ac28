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
#include <string>

#include "uMMLCnv.h"
#include "uMMLScanner.h"
#include "uQktFormat.h"

namespace {

// The note lengths of triplets, which the phone's codes cannot hold: 4, 8,
// 16 and 32 ticks, as a set of bits.
constexpr uint64_t kTripletLengths = uint64_t{1} << 4 | uint64_t{1} << 8 | uint64_t{1} << 16 | uint64_t{1} << 32;

bool IsTripletLength(int length) { return length < 64 && (kTripletLengths >> length & 1) != 0; }

// How each length an event can hold is cut: the largest piece that fits,
// again and again, and what is left under 12 ticks. Worked out once, as
// every note and rest asks.
struct TCut {
  uint8_t count = 0;
  const qkt::Piece* pieces[4] = {};  // 255 ticks, the most, take four
  int left = 0;
};
struct TCuts {
  TCut of[256];
};
constexpr TCuts MakeCuts() {
  TCuts t{};
  for (int length = 0; length < 256; ++length) {
    TCut& cut = t.of[length];
    cut.left = length;
    for (const qkt::Piece& piece : qkt::kPieces) {
      for (; cut.left >= piece.ticks; cut.left -= piece.ticks) cut.pieces[cut.count++] = &piece;
    }
  }
  return t;
}
constexpr TCuts kCuts = MakeCuts();

// Where a line's codes go: room made for the most its events can write,
// so that each code is one store.
struct TCodes {
  char* out;
  void Put(char code) { *out++ = code; }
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
  for (int i = 0; i < cut.count; ++i) codes.Put(cut.pieces[i]->restCode);
  return cut.left == 0 ? kSuccess : kRestNotReproducible;
}

// note -> note code ('"' note code)* ['"' when tied]
// A continuation byte follows every piece that more ticks follow, even ones
// that cannot be written, and the last piece of a tied note.
int EncodeNote(int semitone, int length, bool tied, TCodes& codes) {
  if (IsTripletLength(length)) return kTripletNotSupported;
  const TCut& cut = kCuts.of[length];
  for (int i = 0; i < cut.count; ++i) {
    codes.Put(qkt::NoteCode(semitone, cut.pieces[i]->lengthCode));
    if (i + 1 < cut.count || cut.left > 0 || tied) codes.Put(qkt::kContinuation);
  }
  return cut.left == 0 ? kSuccess : kNoteNotReproducible;
}

int EncodeEvent(uint8_t byte0, uint8_t length, int32_t& outOctave, TCodes& codes) {
  if (byte0 == kRestMarker) return EncodeRest(length, codes);  // a rest needs no octave
  const int note = byte0 & ~kTieFlag;
  MoveOctave(qkt::NoteOctave(note), outOctave, codes);
  return EncodeNote(qkt::NoteSemitone(note), length, (byte0 & kTieFlag) != 0, codes);
}

// The command that made event index of a line that parsed: every note and
// rest of it made one event, in order. Looked for only once a line failed,
// so that a line that compiles pays nothing for it.
TSpan EventCommand(std::string_view text, std::size_t index) {
  for (const TCommand& command : ScanLine(text)) {
    if (command.kind == TCommandKind::kComment) break;
    if (command.kind != TCommandKind::kNote && command.kind != TCommandKind::kRest) continue;
    if (index-- == 0) return {command.offset, command.length};
  }
  return {};
}

}  // namespace

int TMMLConv::CompileLine(std::string_view text, std::string& track, TLinePlaces* places) {
  if (places != nullptr) {
    places->events.clear();
    places->hasTempo = false;
  }
  std::string& events = FLineEvents;
  events.clear();
  if (const int rc = ParseLine(text, events, places); rc != kSuccess) return rc;
  std::size_t failed = 0;
  const int rc = EncodeEvents(events, track, &failed);
  if (rc != kSuccess && places != nullptr) places->failed = EventCommand(text, failed);
  return rc;
}

int TMMLConv::EncodeEvents(const std::string& events, std::string& track, std::size_t* failed) {
  const std::size_t count = events.size() / 2;
  int rc = kSuccess;
  // A run of events at a time, with room for the most they can write; the
  // first may start from any octave the caller left, the others from one a
  // note gave.
  for (std::size_t run = 0; run < count && rc == kSuccess; run += kEventsAtATime) {
    const std::size_t end = std::min(count, run + kEventsAtATime);
    const std::size_t start = track.size();
    const std::size_t firstSteps = 2 * static_cast<std::size_t>(std::abs(int64_t{FOutOctave}) + 11);
    track.resize(start + (end - run) * kMostCodesPerEvent + firstSteps);
    TCodes codes{&track[start]};
    for (std::size_t i = run; i < end; ++i) {
      rc = EncodeEvent(static_cast<uint8_t>(events[2 * i]), static_cast<uint8_t>(events[2 * i + 1]), FOutOctave,
                       codes);
      if (rc != kSuccess) {
        if (failed != nullptr) *failed = i;
        break;
      }
    }
    track.resize(static_cast<std::size_t>(codes.out - track.data()));
  }
  return rc;
}
