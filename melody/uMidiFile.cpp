#include "uMidiFile.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string>

#include "uQktFormat.h"

namespace {

// Ticks map 1:1 to MIDI ticks: a quarter note is as long in both.
constexpr int kPulsesPerQuarter = qkt::kQuarterNote;
constexpr int kVelocity = 100;
// The MIDI number of note 0 (c of octave 1): note 45 is a at 440 Hz, MIDI 69.
constexpr int kMidiNoteOffset = 24;
// A melody file with no block names no tempo: take the one it leaves out.
constexpr int kDefaultTempo = qkt::kTempoWithoutCode;
// The melodic channels; 9 is the drums in General MIDI. More voices than
// channels share them in turn.
constexpr int kChannels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15};

// A track's events, written as they come: each a delta time since the one
// before, as a variable-length number, then its bytes.
class TTrack {
 public:
  void Add(long pulses, std::initializer_list<unsigned char> bytes) {
    long delta = pulses - last_;
    last_ = pulses;
    unsigned char number[5];
    int n = 0;
    do {
      number[n++] = static_cast<unsigned char>(delta & 0x7F);
      delta >>= 7;
    } while (delta > 0);
    while (n > 1) data_ += static_cast<char>(number[--n] | 0x80);
    data_ += static_cast<char>(number[0]);
    for (unsigned char b : bytes) data_ += static_cast<char>(b);
  }
  /// The whole chunk, "MTrk", its length and the events, ended.
  std::string Chunk() {
    Add(last_, {0xFF, 0x2F, 0x00});  // end of track
    return "MTrk" + BigEndian(data_.size(), 4) + data_;
  }

  static std::string BigEndian(std::size_t value, int bytes) {
    std::string s;
    for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((value >> (8 * i)) & 0xFF);
    return s;
  }

 private:
  std::string data_;
  long last_ = 0;
};

// The notes of voice into track on channel: tied notes of one pitch become
// one note, a tie to another pitch ends the note where the next begins.
void AddVoice(TTrack& track, const TVoice& voice, int channel) {
  long pulses = 0;
  bool sounding = false;  // a note of pitch is on, tied on to this event
  int pitch = 0;
  const auto on = static_cast<unsigned char>(0x90 | channel);
  const auto off = static_cast<unsigned char>(0x80 | channel);
  for (std::size_t i = 0; i < voice.events.size(); ++i) {
    const TMelodyEvent& event = voice.events[i];
    const long start = pulses;
    pulses += event.ticks;
    if (event.rest) continue;
    const int note = event.note + kMidiNoteOffset;
    if (sounding && note != pitch) {
      track.Add(start, {off, static_cast<unsigned char>(pitch), 0});
      sounding = false;
    }
    if (!sounding) track.Add(start, {on, static_cast<unsigned char>(note), kVelocity});
    sounding = true;
    pitch = note;
    const bool tiedOn = event.tied && i + 1 < voice.events.size() && !voice.events[i + 1].rest;
    if (!tiedOn) {
      track.Add(pulses, {off, static_cast<unsigned char>(pitch), 0});
      sounding = false;
    }
  }
}

}  // namespace

// A Standard MIDI File is a few chunks of plain bytes; written here rather
// than through a library, which would bring GLib into every run of the
// command line and report its own failures on standard error.
bool MidiFileBytes(const TMelody& melody, std::string& file, std::string& error) {
  // The melody file gives every block the same tempo; the first one's stands.
  const int tempo = melody.voices.empty() ? kDefaultTempo : melody.voices[0].tempo;
  // A tempo event holds 24 bits of microseconds a quarter.
  if (tempo <= 0 || 60000000 / tempo > 0xFFFFFF) {
    error = "tempo " + std::to_string(tempo) + " cannot be written to a MIDI file";
    return false;
  }
  // A file of a title alone still gets a track, to carry the tempo.
  const std::size_t tracks = std::max<std::size_t>(1, melody.voices.size());
  // The header counts tracks in 16 bits: more would wrap.
  if (tracks > 0xFFFF) {
    error = std::to_string(tracks) + " tracks are more than a MIDI file holds (65535)";
    return false;
  }
  // Format 1: tracks that play together; times in pulses of a quarter note.
  file = "MThd" + TTrack::BigEndian(6, 4) + TTrack::BigEndian(1, 2) +
         TTrack::BigEndian(tracks, 2) + TTrack::BigEndian(kPulsesPerQuarter, 2);
  for (std::size_t i = 0; i < tracks; ++i) {
    TTrack track;
    if (i == 0) {
      const int micros = 60000000 / tempo;
      track.Add(0, {0xFF, 0x51, 0x03, static_cast<unsigned char>(micros >> 16),
                    static_cast<unsigned char>(micros >> 8), static_cast<unsigned char>(micros)});
    }
    if (i < melody.voices.size()) {
      AddVoice(track, melody.voices[i], kChannels[i % std::size(kChannels)]);
    }
    file += track.Chunk();
  }
  return true;
}
