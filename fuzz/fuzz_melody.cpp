// Arbitrary bytes as a melody file. Whatever the reader accepts, each voice
// is an RTTTL line or refused with a reason; the MML it becomes must compile, when its notes lie in the phone's range, to a file
// that reads back as the same melody; and any title it reads, written again,
// reads back the same; and its MIDI file reads back as its notes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "uDecompile.h"
#include "uMMLCnv.h"
#include "uMidiFile.h"
#include "uQktFormat.h"
#include "uQktReader.h"
#include "uRtttl.h"
#include "uSourceList.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

bool SameEvents(const TVoice& a, const TVoice& b) {
  if (a.tempo != b.tempo || a.events.size() != b.events.size()) return false;
  for (std::size_t i = 0; i < a.events.size(); ++i) {
    const TMelodyEvent& x = a.events[i];
    const TMelodyEvent& y = b.events[i];
    if (x.rest != y.rest || x.note != y.note || x.ticks != y.ticks || x.tied != y.tied) return false;
  }
  return true;
}

// The notes a MIDI file of melody sounds, track by track in order: a note
// tied on to one of its pitch goes on through it; a tie to another pitch or
// to a rest ends it as if untied.
std::vector<TMidiNote> Heard(const TMelody& melody) {
  std::vector<TMidiNote> notes;
  for (std::size_t v = 0; v < melody.voices.size(); ++v) {
    int64_t at = 0;
    const TMelodyEvent* before = nullptr;
    for (const TMelodyEvent& e : melody.voices[v].events) {
      const auto key = static_cast<uint8_t>(e.note + kMidiNoteOffset);
      if (!e.rest) {
        if (before != nullptr && !before->rest && before->tied && before->note == e.note) {
          notes.back().end += e.ticks;
        } else {
          notes.push_back({at, at + e.ticks, static_cast<uint16_t>(v), 0, key});
        }
      }
      at += e.ticks;
      before = &e;
    }
  }
  return notes;
}

// The same notes, channels aside: any but the drums' will do.
bool SameNotes(const std::vector<TMidiNote>& want, const std::vector<TMidiNote>& got) {
  if (want.size() != got.size()) return false;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const TMidiNote& a = want[i];
    const TMidiNote& b = got[i];
    if (a.start != b.start || a.end != b.end || a.track != b.track || a.key != b.key || b.channel == 9) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TMelody melody;
  TQktReadError error;
  if (!ReadMelody(bytes, melody, error)) {
    Check(error.fault != TQktFault::kNone && error.offset <= bytes.size() &&
              (error.found < 0) == (error.offset == bytes.size()) &&
              (error.found < 0 || error.found == static_cast<unsigned char>(bytes[error.offset])),
          "a reader fault without its offset or the byte found there");
    return 0;
  }
  std::string section;
  TMMLConv().EncodeTitle(melody.title, section);
  TMelody titleOnly;
  Check(ReadMelody(section, titleOnly, error), "a title read does not read once written again");
  Check(titleOnly.title == melody.title &&
            titleOnly.titleNonCharacters == melody.titleNonCharacters,
        "a title read reads otherwise once written again");

  Check(melody.voices.size() <= static_cast<std::size_t>(qkt::kTracks), "more voices than tracks");
  std::string midi;
  TMidiWriteError midiError;
  if (MidiFileBytes(melody, midi, midiError)) {
    // The header's count of tracks is the count of chunks that follow.
    const std::size_t tracks = std::max<std::size_t>(1, melody.voices.size());
    Check(midi.size() >= 14 && static_cast<unsigned char>(midi[10]) == (tracks >> 8) &&
              static_cast<unsigned char>(midi[11]) == (tracks & 0xFF),
          "the MIDI header miscounts the tracks");
    std::size_t at = 14, chunks = 0;
    while (at + 8 <= midi.size() && midi.compare(at, 4, "MTrk") == 0) {
      std::size_t length = 0;
      for (int i = 4; i < 8; ++i) length = length << 8 | static_cast<unsigned char>(midi[at + i]);
      at += 8 + length;
      ++chunks;
    }
    Check(at == midi.size() && chunks == tracks, "the MIDI chunks do not match their header");
    // And our own reader takes it, with every note where the melody has it,
    // unless the file is larger than it reads at all.
    TMidiFile file;
    TMidiReadError readError;
    if (!ReadMidi(midi, file, readError)) {
      Check(midi.size() > kMaxMidiBytes, "the MIDI file written does not read");
    } else {
      Check(SameNotes(Heard(melody), file.notes), "the MIDI file's notes are not the melody's");
    }
  } else {
    Check(!melody.voices.empty() && midiError.fault != TMidiWriteFault::kNone,
          "a MIDI file of no voice refused, or one refused without its reason");
  }
  for (int v = -1; v < static_cast<int>(melody.voices.size()); ++v) {
    std::string rtttl;
    TRtttlRefusal refusal;
    if (RtttlText(melody, {v, "piece.mml"}, rtttl, refusal)) {
      const std::size_t name = rtttl.find(':');
      Check(name >= 1 && name <= kMaxRtttlName && rtttl.back() == '\n' &&
                std::count(rtttl.begin(), rtttl.end(), ':') == 2 && rtttl.find(",,") == std::string::npos,
            "an RTTTL line out of shape");
    } else {
      Check(refusal.fault != TRtttlFault::kNone, "an RTTTL refusal without its reason");
    }
  }
  const TDecompiled mml = Decompile(melody);

  bool playable = true;  // every note within the phone's octaves
  for (const TVoice& voice : melody.voices) {
    for (const TMelodyEvent& e : voice.events) {
      playable = playable &&
                 (e.rest || (e.note >= qkt::kPhoneLowestNote && e.note <= qkt::kPhoneHighestNote));
    }
  }
  const TSourceList source = TSourceList::FromBytes(mml.mml);
  TMMLConv conv;
  conv.FSource = &source;
  std::string again;
  std::string title;
  const bool compiled = conv.Compile(again, title);
  if (!playable) return 0;
  Check(compiled, "the MML of a melody in the phone's range does not compile");

  TMelody back;
  Check(ReadMelody(again, back, error), "the recompiled file does not read");
  std::string keptTitle;
  for (char c : melody.title) {
    if (c != '"') keptTitle += c;
  }
  Check(back.title == keptTitle, "the title changed on the way");
  // Of the first blocks, one per track, those with a note or rest come back,
  // in order.
  std::vector<const TVoice*> kept;
  for (std::size_t v = 0; v < melody.voices.size() && v < static_cast<std::size_t>(qkt::kTracks);
       ++v) {
    if (!melody.voices[v].events.empty()) kept.push_back(&melody.voices[v]);
  }
  Check(back.voices.size() == kept.size(), "a voice was lost or added");
  for (std::size_t v = 0; v < kept.size(); ++v) {
    Check(SameEvents(*kept[v], back.voices[v]), "a voice's notes changed on the way");
  }
  return 0;
}
