// Writes what the renderer and the reader give to files other programs
// play: WAV through libsndfile, Standard MIDI through libsmf.
#ifndef KESTRUNE_MELODY_UEXPORT_H_
#define KESTRUNE_MELODY_UEXPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "uQktReader.h"

/// A 16-bit mono WAV file of pcm at sampleRate; false with error set.
bool WriteWav(const std::string& path, const std::vector<int16_t>& pcm, int sampleRate,
              std::string& error);

/// A Standard MIDI File of melody: one track per voice, with its tempo;
/// ties sustained, rests as time between notes; false with error set.
bool WriteMidi(const std::string& path, const TMelody& melody, std::string& error);

#endif  // KESTRUNE_MELODY_UEXPORT_H_
