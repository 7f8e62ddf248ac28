#include "uImportPreview.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "uCheck.h"
#include "uMelodyText.h"
#include "uMessages.h"
#include "uQktFormat.h"
#include "uRender.h"
#include "uSourceText.h"

namespace {

bool Has(const std::vector<int>& numbers, int number) {
  return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

// The tick after the last thing the file holds: its end of track, or a
// note sounding past it.
int64_t EndTick(const TMidiFile& file) {
  int64_t end = file.endTick;
  for (const TMidiNote& note : file.notes) end = std::max(end, note.end);
  return end;
}

std::string Tenths(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

}  // namespace

double MidiSeconds(const TMidiFile& file) {
  if (file.division <= 0) return 0;
  const int64_t end = EndTick(file);
  // Ticks times microseconds a quarter, summed whole: ticks are below 2^31
  // and a tempo below 2^24, so the sum stays inside 64 bits.
  int64_t tickMicros = 0;
  int64_t at = 0;
  int micros = 500000;
  for (const TMidiTempo& tempo : file.tempos) {
    if (tempo.tick >= end) break;
    if (tempo.tick > at) {
      tickMicros += (tempo.tick - at) * micros;
      at = tempo.tick;
    }
    micros = tempo.microsPerQuarter;
  }
  tickMicros += (end - at) * micros;
  return static_cast<double>(tickMicros) / file.division / 1e6;
}

double MelodySeconds(const TMelody& melody) {
  return static_cast<double>(RenderedSamples(melody)) / kSampleRate;
}

std::vector<int> HeardVoices(const std::vector<int>& kept, const std::vector<int>& muted,
                             const std::vector<int>& soloed) {
  const bool anySolo = std::any_of(kept.begin(), kept.end(), [&soloed](int n) { return Has(soloed, n); });
  std::vector<int> heard;
  for (const int number : kept) {
    if ((anySolo && !Has(soloed, number)) || Has(muted, number)) continue;
    heard.push_back(number);
  }
  return heard;
}

bool PreviewMelody(const TImport& imported, const std::vector<int>& heard, TMelody& melody,
                   std::string& error) {
  // The bytes the phone would get, not the import's own notes: what the
  // compile makes of the MML is what is heard.
  const TChecked checked = Check(imported.mml, 0, false);
  if (!checked.ok) {
    error = checked.messages.empty() ? std::string() : Cp932ToUtf8(checked.messages.front());
    return false;
  }
  if (!ReadMelodyText(checked.melody, melody, error)) return false;
  for (const TImportedVoice& v : imported.summary.voices) {
    if (v.selector == 0 || Has(heard, v.number)) continue;
    const auto track = static_cast<std::size_t>(v.selector - qkt::kFirstSelector);
    if (track >= melody.voices.size()) continue;
    for (TMelodyEvent& event : melody.voices[track].events) {
      event.rest = true;
      event.note = 0;
      event.tied = false;
    }
  }
  return true;
}

double ImportSeconds(const TImport& imported) {
  std::vector<int> every;
  for (const TImportedVoice& v : imported.summary.voices) every.push_back(v.number);
  TMelody melody;
  std::string error;
  return PreviewMelody(imported, every, melody, error) ? MelodySeconds(melody) : 0;
}

std::string ImportLengthsText(double midiSeconds, double importSeconds) {
  return MessageOf(TMessage::kImportLengths, {Tenths(midiSeconds), Tenths(importSeconds)});
}
