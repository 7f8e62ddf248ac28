// Hears a melody as a phone's tone generator would: one simple voice per
// block, all blocks together, into 16-bit mono PCM.
#ifndef KESTRUNE_MELODY_URENDER_H_
#define KESTRUNE_MELODY_URENDER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "uQktReader.h"

/// Samples a second of the rendered sound.
constexpr int kSampleRate = 22050;

/// The melody's sound: each voice a soft square (or sine) wave with a short
/// attack and release so notes do not click, tied notes sustained, rests
/// silent, the tempo in quarter notes a minute; the voices mixed without
/// clipping. As long as the longest voice.
std::vector<int16_t> RenderMelody(const TMelody& melody, int sampleRate = kSampleRate);

/// A count of samples, or a sample's place: 64 bits on every build, the
/// page's 32-bit WebAssembly too, where a size_t wraps at about 54 hours.
using TSampleCount = int64_t;

/// How many samples the melody's sound lasts: its longest voice's.
TSampleCount RenderedSamples(const TMelody& melody, int sampleRate = kSampleRate);

/// Samples a block of RenderMelodyBlocks holds at most.
constexpr std::size_t kRenderBlock = std::size_t{1} << 16;

/// Takes the next count samples; false stops the rendering.
using TBlockSink = std::function<bool(const int16_t* samples, std::size_t count)>;

/// RenderMelody's samples handed to sink in blocks of up to kRenderBlock, so
/// that memory does not grow with the sound's length; false when sink
/// stopped it.
bool RenderMelodyBlocks(const TMelody& melody, int sampleRate, const TBlockSink& sink);

/// How many samples ticks last at tempo, in quarter notes (qkt::kQuarterNote
/// ticks) a minute.
TSampleCount TicksToSamples(int64_t ticks, int tempo, int sampleRate = kSampleRate);

/// The frequency in hertz of a note number (qkt::NoteNumber; a of octave 4,
/// note 45, is 440 Hz).
double NoteFrequency(int note);

#endif  // KESTRUNE_MELODY_URENDER_H_
