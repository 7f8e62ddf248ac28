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
