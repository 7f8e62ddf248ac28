/*
 * Builds MIDI files in memory in two ways. Voices given as note numbers become a TMelody that the
 * program's own writer turns into bytes; the named-track and many-track files are spelled out byte
 * by byte, without that writer.
 */
#include "uMidiFixture.h"

#include <cstdint>

#include "uMidiFile.h"
#include "uQktFormat.h"
#include "uQktReader.h"

std::string MidiOfVoices(const std::vector<std::vector<int>>& voices) {
  TMelody melody;
  for (const std::vector<int>& notes : voices) {
    TVoice voice;
    voice.tempo = 125;
    for (int note : notes) voice.events.push_back({false, static_cast<uint8_t>(note), qkt::kQuarterNote, false});
    melody.voices.push_back(voice);
  }
  std::string bytes;
  TMidiWriteError error;
  MidiFileBytes(melody, bytes, error);  // 125 always fits a tempo event
  return bytes;
}

std::string TwoVoiceMidi() { return MidiOfVoices({{24, 26, 28, 29, 31}, {28, 31, 24}}); }

std::string FiveVoiceMidi() {
  return MidiOfVoices({{36}, {38, 40, 41}, {43, 45}, {59, 60, 62, 64, 65}, {45, 47, 48, 50}});
}

std::string MidiOfNamedTrack(const std::string& name) {
  // Format 0, 48 ticks a quarter note: the name, then one quarter note of o5 c.
  std::string track = std::string("\x00\xFF\x03", 3) + static_cast<char>(name.size()) + name;
  // The count keeps the NULs, at which a plain literal would end: note on, off 0x30 = 48 ticks
  // later, end of track.
  track += std::string("\x00\x90\x48\x64\x30\x80\x48\x40\x00\xFF\x2F\x00", 12);
  const auto size = static_cast<uint32_t>(track.size());
  std::string bytes("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x30MTrk", 18);
  // The track's length, high byte first: the name "abc" gives 7 + 12 = 19 bytes, so 00 00 00 13.
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(size >> shift & 0xFF);
  return bytes + track;
}

namespace {

// Keeps the low bytes of value, highest first: BigEndian(96, 2) is 00 60.
std::string BigEndian(uint32_t value, int bytes) {
  std::string s;
  for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((value >> (8 * i)) & 0xFF);
  return s;
}

}  // namespace

std::string MidiOfTracks(int tracks) {
  constexpr int kQuarter = 96;
  std::string file = "MThd" + BigEndian(6, 4) + BigEndian(1, 2) + BigEndian(static_cast<uint32_t>(tracks), 2) +
                     BigEndian(kQuarter, 2);
  for (int t = 0; t < tracks; ++t) {
    std::string events;
    for (int n = 0; n < 1 + t % 7; ++n) {
      // Note on at once, off a quarter later (96 is one byte of delta time).
      events += std::string("\x00\x90\x3C\x40", 4) + static_cast<char>(kQuarter) + std::string("\x80\x3C\x00", 3);
    }
    events += std::string("\x00\xFF\x2F\x00", 4);
    // Eight bytes a note and four to end the track: track 6 has 7 notes, so its length is 60.
    file += "MTrk" + BigEndian(static_cast<uint32_t>(events.size()), 4) + events;
  }
  return file;
}
