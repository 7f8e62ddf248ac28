// Hears a melody as a phone's tone generator would: one simple voice per
// block, all blocks together, into 16-bit mono PCM.
#ifndef KESTRUNE_MELODY_URENDER_H_
#define KESTRUNE_MELODY_URENDER_H_

#include <cstdint>
#include <vector>

#include "uQktReader.h"

/// Samples a second of the rendered sound.
constexpr int kSampleRate = 22050;

/// The melody's sound: each voice a soft square (or sine) wave with a short
/// attack and release so notes do not click, tied notes sustained, rests
/// silent, the tempo in quarter notes a minute; the voices mixed without
/// clipping. As long as the longest voice.
std::vector<int16_t> RenderMelody(const TMelody& melody, int sampleRate = kSampleRate);

/// How many samples ticks last at tempo, in quarter notes (qkt::kQuarterNote
/// ticks) a minute.
std::size_t TicksToSamples(long ticks, int tempo, int sampleRate = kSampleRate);

/// The frequency in hertz of a note number (qkt::NoteNumber; a of octave 4,
/// note 45, is 440 Hz).
double NoteFrequency(int note);

#endif  // KESTRUNE_MELODY_URENDER_H_
