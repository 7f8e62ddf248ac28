// Writes what the renderer and the reader give to files other programs
// play: WAV through libsndfile (MIDI files are uMidiFile's bytes).
#ifndef KESTRUNE_MELODY_UEXPORT_H_
#define KESTRUNE_MELODY_UEXPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "uQktReader.h"

/// The most samples a 16-bit mono WAV file holds: its sizes are 32 bits.
constexpr std::size_t kMaxWavSamples = (0xFFFFFFFFull - 44) / 2;

/// The sound of melody as a 16-bit mono WAV file at sampleRate, written to
/// fd (seekable) in blocks, so memory does not grow with its length; false
/// with error set, and then before writing anything when the sound is
/// longer than kMaxWavSamples.
bool WriteWav(int fd, const TMelody& melody, int sampleRate, std::string& error);

#endif  // KESTRUNE_MELODY_UEXPORT_H_
