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

/// Why the sound of melody at sampleRate makes no WAV file (it is longer
/// than kMaxWavSamples, said in hours); empty when it fits.
std::string WavRefusal(const TMelody& melody, int sampleRate);

/// The header of a WAV file of samples 16-bit mono samples at sampleRate.
std::string WavHeader(TSampleCount samples, int sampleRate);

/// The sound of melody as a 16-bit mono WAV file at sampleRate, written to
/// fd in blocks, so memory does not grow with its length; false with error
/// set (the system's reason, or WavRefusal's before anything is written).
bool WriteWav(int fd, const TMelody& melody, int sampleRate, std::string& error);

/// The same file as WriteWav writes, as bytes (for the page, which has no
/// files); false with WavRefusal's error.
bool WavBytes(const TMelody& melody, int sampleRate, std::string& bytes, std::string& error);

#endif  // KESTRUNE_MELODY_UWAVFILE_H_
