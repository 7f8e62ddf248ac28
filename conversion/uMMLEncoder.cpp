// The encoder: note events -> block body codes, appended to a track's
// buffer (the bytes are drawn in uQktFormat.h).
//
//   event  -> [octave commands] pieces
//   pieces -> a note's codes joined by continuation bytes, or a rest's codes
//
// A note or rest is cut into the largest pieces that fit, 96, 48, 24 and 12
// ticks; a length that leaves less than 12 cannot be written. What was
// appended before a failure stays, as the whole conversion then stops.
#include <string>

#include "uMMLCnv.h"
#include "uQktFormat.h"

namespace {

// The note lengths of triplets, which the phone's codes cannot hold.
constexpr int kTripletLengths[] = {4, 8, 16, 32};

const qkt::Piece* LargestPiece(int ticks) {
  for (const qkt::Piece& piece : qkt::kPieces) {
    if (piece.ticks <= ticks) return &piece;
  }
  return nullptr;
}

// One command reaches octave 5 from anywhere; the others go a step at a
// time, even across 5.
void MoveOctave(int to, int32_t& outOctave, std::string& track) {
  if (to == outOctave) return;
  if (to == qkt::kBlockOctave) {
    track += qkt::kOctaveFive;
    outOctave = to;
    return;
  }
  for (; outOctave > to; --outOctave) track += qkt::kOctaveDown;
  for (; outOctave < to; ++outOctave) track += qkt::kOctaveUp;
}

// rest -> rest code+ ; never a continuation byte
int EncodeRest(int length, std::string& track) {
  for (int left = length; left > 0;) {
    const qkt::Piece* piece = LargestPiece(left);
    if (piece == nullptr) return kRestNotReproducible;
    track += piece->restCode;
    left -= piece->ticks;
  }
  return kSuccess;
}

// note -> note code ('"' note code)* ['"' when tied]
int EncodeNote(int semitone, int length, bool tied, std::string& track) {
  for (const int triplet : kTripletLengths) {
    if (length == triplet) return kTripletNotSupported;
  }
  for (int left = length; left > 0;) {
    const qkt::Piece* piece = LargestPiece(left);
    if (piece == nullptr) return kNoteNotReproducible;
    track += qkt::NoteCode(semitone, piece->lengthCode);
    if (left > piece->ticks || tied) track += qkt::kContinuation;
    left -= piece->ticks;
  }
  return kSuccess;
}

int EncodeEvent(uint8_t byte0, uint8_t length, int32_t& outOctave, std::string& track) {
  if (byte0 == kRestMarker) return EncodeRest(length, track);  // a rest needs no octave
  const int note = byte0 & ~kTieFlag;
  MoveOctave(note / 12 + 1, outOctave, track);
  return EncodeNote(note % 12, length, (byte0 & kTieFlag) != 0, track);
}

}  // namespace

int TMMLConv::CompileLine(std::string_view text, std::string& track, TLinePlaces* places) {
  if (places != nullptr) {
    places->events.clear();
    places->hasTempo = false;
  }
  std::string events;
  if (const int rc = ParseLine(text, events, places); rc != kSuccess) return rc;
  std::size_t failed = 0;
  const int rc = EncodeEvents(events, track, &failed);
  if (rc != kSuccess && places != nullptr) places->failed = places->events[failed];
  return rc;
}

int TMMLConv::EncodeEvents(const std::string& events, std::string& track, std::size_t* failed) {
  for (std::size_t i = 0; i + 1 < events.size(); i += 2) {
    const int rc = EncodeEvent(static_cast<uint8_t>(events[i]), static_cast<uint8_t>(events[i + 1]),
                               FOutOctave, track);
    if (rc != kSuccess) {
      if (failed != nullptr) *failed = i / 2;
      return rc;
    }
  }
  return kSuccess;
}
