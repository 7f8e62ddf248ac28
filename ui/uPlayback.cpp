/*
 * Playback renders the whole melody, cuts off what lies before the start tick and hands the rest
 * to the audio output. From then on a timer polls the output, turning its played time into ticks
 * and noticing when it falls silent. Stop and the natural end both clear the state and hide the
 * playhead, but only the latter emits finished.
 */
#include "uPlayback.h"

#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "uQktFormat.h"
#include "uQktReader.h"
#include "uRender.h"

namespace {

constexpr int kPlayheadMs = 30;

}  // namespace

TPlayback::TPlayback(std::unique_ptr<TAudioOutput> audio, QObject* parent)
    : QObject(parent), FAudio(std::move(audio)), tmrPlayhead(new QTimer(this)) {
  tmrPlayhead->setObjectName("tmrPlayhead");
  tmrPlayhead->setInterval(kPlayheadMs);
  connect(tmrPlayhead, &QTimer::timeout, this, &TPlayback::UpdatePlayhead);
}

// Goes to the output directly, since Stop() would emit playheadMoved.
TPlayback::~TPlayback() { FAudio->Stop(); }

bool TPlayback::Play(const TMelody& melody, long fromTick) {
  Stop();
  FTempo = melody.voices.empty() ? 0 : melody.voices[0].tempo;
  FStart = fromTick;
  std::vector<int16_t> pcm = RenderMelody(melody);
  const std::size_t skip = FTempo > 0 ? TicksToSamples(FStart, FTempo) : 0;
  // The clamp keeps the erase in range: a start past the end leaves an empty sound.
  pcm.erase(pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(std::min(skip, pcm.size())));
  if (!FAudio->Start(std::move(pcm), kSampleRate)) return false;
  FStarted = true;
  tmrPlayhead->start();
  UpdatePlayhead();
  return true;
}

void TPlayback::Stop() {
  FAudio->Stop();
  tmrPlayhead->stop();
  FStarted = false;
  emit playheadMoved(-1);
}

bool TPlayback::IsPlaying() const { return FStarted; }

// Multiplies before dividing, to keep the fraction: 400000 µs at tempo 150, 48 ticks a quarter,
// gives 48 ticks.
void TPlayback::UpdatePlayhead() {
  if (!FAudio->IsPlaying()) {
    tmrPlayhead->stop();
    FStarted = false;
    emit playheadMoved(-1);
    // Comes last, so a slot may call Play again without its new state being cleared here.
    emit finished();
    return;
  }
  if (FTempo <= 0) {
    emit playheadMoved(-1);
    return;
  }
  // Quarter notes a minute: qkt::kQuarterNote ticks each.
  emit playheadMoved(FStart + static_cast<long>(FAudio->PlayedUSecs() * FTempo * qkt::kQuarterNote /
                                                60000000LL));
}

std::vector<int> SoundingEvents(const TChecked& checked, long tick) {
  std::vector<int> sounding;
  if (tick < 0) return sounding;
  for (std::size_t i = 0; i < checked.events.size(); ++i) {
    const TPlacedEvent& e = checked.events[i];
    // The end is exclusive: a note at 0 of 48 ticks sounds through tick 47.
    if (e.byte0 == kRestMarker || tick < checked.starts[i] || tick >= checked.starts[i] + e.ticks) {
      continue;
    }
    sounding.push_back(static_cast<int>(i));
  }
  return sounding;
}
