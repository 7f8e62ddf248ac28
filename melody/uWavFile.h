// WAV files of the rendered sound, written by us (RIFF/WAVE, 16-bit PCM,
// mono), for files and for the page alike: one header, one sample layout.
#ifndef KESTRUNE_MELODY_UWAVFILE_H_
#define KESTRUNE_MELODY_UWAVFILE_H_

#include <cstddef>
#include <string>

#include "uQktReader.h"
#include "uRender.h"

/// The bytes of a WAV file before its samples: the RIFF, "fmt " and "data"
/// headers.
constexpr std::size_t kWavHeaderBytes = 44;

/// The most samples a 16-bit mono WAV file holds: its sizes are 32 bits.
constexpr TSampleCount kMaxWavSamples = (0xFFFFFFFFll - static_cast<TSampleCount>(kWavHeaderBytes)) / 2;

/// Whether the sound of melody at sampleRate is longer than kMaxWavSamples,
/// which no WAV file holds; hours then gets its length in whole hours. The
/// front ends word it.
bool WavTooLong(const TMelody& melody, int sampleRate, long& hours);

/// The header of a WAV file of samples 16-bit mono samples at sampleRate.
std::string WavHeader(TSampleCount samples, int sampleRate);

/// The sound of melody as a 16-bit mono WAV file at sampleRate, written to
/// fd in blocks, so memory does not grow with its length; false with error
/// set to the system's reason; false with error empty, before anything is
/// written, when WavTooLong.
bool WriteWav(int fd, const TMelody& melody, int sampleRate, std::string& error);

/// The same file as WriteWav writes, as bytes (for the page, which has no
/// files); false when WavTooLong.
bool WavBytes(const TMelody& melody, int sampleRate, std::string& bytes, std::string& error);

#endif  // KESTRUNE_MELODY_UWAVFILE_H_
