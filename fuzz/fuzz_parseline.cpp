// Scans and parses any bytes as one track line from the start of a track,
// then encodes the events, and checks that only what the phone can play gets
// through, and that every place given lies inside the line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "uMMLCnv.h"
#include "uMMLScanner.h"
#include "uPhoneProfile.h"
#include "uQktFormat.h"

namespace {

// The phone profile lets the lengths the phone plays through, and for notes
// the triplets too, which only the encoder refuses.
constexpr int kTripletLengths[] = {4, 8, 16, 32};
constexpr int kLineCodes[] = {kSuccess,         kUnknownCommand,     kInvalidLength,
                              kPitchOutOfRange, kLengthNotSupported, kPitchNotSupported};

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_parseline: %s\n", what);
  std::abort();
}

template <std::size_t N>
bool Contains(const int (&values)[N], int value) {
  for (int v : values) {
    if (v == value) return true;
  }
  return false;
}

bool IsPlayedLength(int ticks) {
  for (const qkt::Length& length : qkt::kLengths) {
    if (length.ticks == ticks) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TMMLConv conv;
  SetTrackStart(conv);
  // The commands cover the text up to its end or its first byte 0.
  std::size_t covered = 0;
  for (const TCommand& command : ScanLine(text)) {
    Check(command.offset == covered && command.length > 0, "commands leave a gap or overlap");
    covered += command.length;
  }
  Check(covered == text.size() || text[covered] == '\0', "commands stop short of the end");

  std::string events;
  TLinePlaces places;
  places.withEvents = true;
  const int rc = conv.ParseLine(text, events, &places);
  Check(places.events.size() * 2 == events.size(), "an event without its place");
  for (const TSpan& span : places.events) Check(span.offset + span.length <= text.size(), "an event placed outside the line");
  if (rc != kSuccess) {
    Check(places.failed.length > 0 && places.failed.offset + places.failed.length <= text.size(),
          "a failure placed outside the line");
  }

  Check(Contains(kLineCodes, rc), "a result no parser gives");
  Check(events.size() % 2 == 0, "events are not whole 2-byte records");
  // Events appended before a failure stay, so they must be sound as well.
  bool triplet = false;
  for (std::size_t i = 0; i < events.size(); i += 2) {
    const auto byte0 = static_cast<uint8_t>(events[i]);
    const int length = static_cast<uint8_t>(events[i + 1]);
    const bool rest = byte0 == kRestMarker;
    if (!rest) {
      const int note = byte0 & ~kTieFlag;
      Check(note >= conv.FMinNote && note <= conv.FMaxNote, "note outside the phone's range");
    }
    Check(IsPlayedLength(length) || (!rest && Contains(kTripletLengths, length)),
          "a length the phone cannot play");
    Check(conv.IsSupportedLength(length, rest), "an event IsSupportedLength refuses");
    triplet = triplet || (!rest && length % qkt::kShortestPiece != 0);
  }
  Check(conv.FOctave >= qkt::kLowestOctave && conv.FOctave <= qkt::kHighestOctave,
        "octave outside 1..8");
  Check(conv.FDefaultLength >= 1 && conv.FDefaultLength <= qkt::kWholeNote,
        "default length outside 1..192");
  if (rc != kSuccess) return 0;

  // The profile leaves the encoder one refusal only: a triplet note.
  std::string track;
  const int encoded = conv.EncodeEvents(events, track);
  Check(encoded == (triplet ? kTripletNotSupported : kSuccess),
        "encoder result does not match the events");
  for (unsigned char b : track) {
    Check(b >= qkt::kBodyFirst && b <= qkt::kBodyLast, "byte outside the block body codes");
  }
  return 0;
}
