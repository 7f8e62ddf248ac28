#include "uRender.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "uQktFormat.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The tone: a square wave's odd harmonics, tapered so it sounds soft, like a
// phone's buzzer rather than a synthesizer's lead. Odd sine harmonics with
// positive falling weights keep one zero crossing each way per period.
constexpr int kHarmonics[] = {1, 3, 5};
constexpr double kWeights[] = {1.0, 0.7 / 3, 0.4 / 5};
// The overtones fall against the fundamental's crest, so the tone peaks at
// 1 with the fundamental alone and lower with overtones (0.85 with all):
// the amplitude is the bound on a voice, whichever harmonics are kept.

// Long enough that a note starts and stops without a click, short enough
// that a sixteenth at the fastest tempo (0.1 s) still sounds struck.
constexpr double kAttackSeconds = 0.005;
constexpr double kReleaseSeconds = 0.010;

// All voices at their peaks together stay this far below full scale.
constexpr double kHeadroom = 0.8;

// The a of octave 4 is 440 Hz; equal temperament from there.
constexpr int kA440Note = qkt::NoteNumber(4, 9);

// A run of notes joined by ties: one attack at its start, one release at its
// end, the phase running on through it. Each note keeps its own pitch.
struct TPhrase {
  TSampleCount begin = 0;  // first sample
  TSampleCount end = 0;    // one past the last sample
  struct TPart {
    TSampleCount end;  // one past the last sample of this note
    double frequency;
  };
  std::vector<TPart> parts;
};

// The voice's phrases, in order; rests leave gaps between them.
std::vector<TPhrase> Phrases(const TVoice& voice, int sampleRate) {
  std::vector<TPhrase> phrases;
  bool open = false;  // the last note was tied on to this one
  int64_t ticks = 0;
  for (std::size_t i = 0; i < voice.events.size(); ++i) {
    const TMelodyEvent& event = voice.events[i];
    // Positions come from the ticks so far, never from rounded lengths
    // added up, so a long piece does not drift.
    const TSampleCount begin = TicksToSamples(ticks, voice.tempo, sampleRate);
    ticks += event.ticks;
    const TSampleCount end = TicksToSamples(ticks, voice.tempo, sampleRate);
    if (event.rest) {
      open = false;
      continue;
    }
    if (!open) {
      phrases.emplace_back();
      phrases.back().begin = begin;
    }
    phrases.back().parts.push_back({end, NoteFrequency(event.note)});
    phrases.back().end = end;
    // A tie holds only into a note; a tie before a rest or at the end of
    // the voice ends the phrase as any note does.
    open = event.tied && i + 1 < voice.events.size() && !voice.events[i + 1].rest;
  }
  return phrases;
}

// Where a voice's sound has got to between blocks: the phrase and the note
// in it, the next sample, and the tone's phase.
struct TCursor {
  std::size_t phrase = 0;
  std::size_t part = 0;
  TSampleCount n = 0;
  double phase = 0;  // in periods, 0 <= phase < 1
  bool started = false;
};

// Adds the voice's phrases at amplitude over samples [from, to) into out,
// which holds them from out[0]; cursor carries on where the last block
// stopped, so a note's tone runs on across blocks as in one.
void AddVoice(const std::vector<TPhrase>& phrases, TCursor& cursor, double amplitude,
              int sampleRate, TSampleCount from, TSampleCount to, int16_t* out) {
  const double nyquist = sampleRate / 2.0;
  for (; cursor.phrase < phrases.size(); ++cursor.phrase, cursor.started = false) {
    const TPhrase& phrase = phrases[cursor.phrase];
    if (phrase.begin >= to) return;
    const TSampleCount length = phrase.end - phrase.begin;
    if (length == 0) continue;
    if (!cursor.started) {
      cursor = TCursor{cursor.phrase, 0, phrase.begin, 0, true};
    }
    // A phrase too short for both ramps shares its length between them.
    const double attack = std::min(kAttackSeconds * sampleRate, length / 2.0);
    const double release = std::min(kReleaseSeconds * sampleRate, length / 2.0);
    for (; cursor.part < phrase.parts.size(); ++cursor.part) {
      const TPhrase::TPart& part = phrase.parts[cursor.part];
      const double step = part.frequency / sampleRate;
      // Harmonics at or above half the rate would fold back as noise.
      int kept = 0;
      while (kept < static_cast<int>(std::size(kHarmonics)) &&
             kHarmonics[kept] * part.frequency < nyquist) {
        ++kept;
      }
      for (TSampleCount& n = cursor.n; n < part.end; ++n) {
        if (n >= to) return;
        const double fromStart = static_cast<double>(n - phrase.begin);
        const double toEnd = static_cast<double>(phrase.end - 1 - n);
        const double envelope = std::min({1.0, fromStart / attack, toEnd / release});
        double tone = 0;
        for (int h = 0; h < kept; ++h) {
          tone += kWeights[h] * std::sin(kTwoPi * kHarmonics[h] * cursor.phase);
        }
        int16_t& sample = out[n - from];
        const double sum = sample + std::lround(amplitude * envelope * tone);
        sample = static_cast<int16_t>(std::clamp(sum, -32767.0, 32767.0));
        cursor.phase += step;
        cursor.phase -= std::floor(cursor.phase);
      }
    }
  }
}

// How many samples voice lasts.
TSampleCount VoiceSamples(const TVoice& voice, int sampleRate) {
  int64_t ticks = 0;
  for (const TMelodyEvent& event : voice.events) ticks += event.ticks;
  return TicksToSamples(ticks, voice.tempo, sampleRate);
}

}  // namespace

TSampleCount TicksToSamples(int64_t ticks, int tempo, int sampleRate) {
  // Nothing sounds without time to sound in.
  if (ticks <= 0 || tempo <= 0 || sampleRate <= 0) return 0;
  // Whole numbers, rounded half up, so no position depends on floating point.
  const int64_t num = ticks * 60 * sampleRate;
  const int64_t den = static_cast<int64_t>(qkt::kQuarterNote) * tempo;
  return (2 * num + den) / (2 * den);
}

double NoteFrequency(int note) {
  return 440.0 * std::pow(2.0, (note - kA440Note) / static_cast<double>(qkt::kOctaveSemitones));
}

TSampleCount RenderedSamples(const TMelody& melody, int sampleRate) {
  TSampleCount length = 0;
  for (const TVoice& voice : melody.voices) length = std::max(length, VoiceSamples(voice, sampleRate));
  return length;
}

bool RenderMelodyBlocks(const TMelody& melody, int sampleRate, const TBlockSink& sink) {
  const TSampleCount length = RenderedSamples(melody, sampleRate);
  std::vector<std::vector<TPhrase>> voices;
  for (const TVoice& voice : melody.voices) voices.push_back(Phrases(voice, sampleRate));
  // Only voices with notes share the headroom, so a piece of one tune and
  // empty blocks is not made quiet; the share is fixed for the whole piece,
  // so the level does not jump when a voice comes in.
  const auto sounding = std::count_if(voices.begin(), voices.end(),
                                      [](const std::vector<TPhrase>& p) { return !p.empty(); });
  // No more voices than tracks share it, so no level rounds to nothing:
  // the reader keeps no more, and more given here are clamped together.
  const auto shares = std::min<long>(sounding, qkt::kTracks);
  const double amplitude = shares == 0 ? 0 : kHeadroom * 32767 / static_cast<double>(shares);
  std::vector<TCursor> cursors(voices.size());
  std::vector<int16_t> block;
  for (TSampleCount from = 0; from < length; from += static_cast<TSampleCount>(kRenderBlock)) {
    const TSampleCount to = std::min(length, from + static_cast<TSampleCount>(kRenderBlock));
    block.assign(static_cast<std::size_t>(to - from), 0);
    for (std::size_t v = 0; v < voices.size(); ++v) {
      AddVoice(voices[v], cursors[v], amplitude, sampleRate, from, to, block.data());
    }
    if (!sink(block.data(), block.size())) return false;
  }
  return true;
}

std::vector<int16_t> RenderMelody(const TMelody& melody, int sampleRate) {
  std::vector<int16_t> out;
  out.reserve(static_cast<std::size_t>(RenderedSamples(melody, sampleRate)));
  RenderMelodyBlocks(melody, sampleRate, [&out](const int16_t* samples, std::size_t count) {
    out.insert(out.end(), samples, samples + count);
    return true;
  });
  return out;
}
