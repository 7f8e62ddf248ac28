// TPlayback: the sound of a piece through the audio output, and where in
// the piece it is while it plays, for the roll's playhead and the notes
// sounding in the text.
#ifndef KESTRUNE_UI_UPLAYBACK_H_
#define KESTRUNE_UI_UPLAYBACK_H_

#include <QObject>

#include <memory>
#include <vector>

#include "uAudioOutput.h"
#include "uCheck.h"

class QTimer;
struct TMelody;

class TPlayback : public QObject {
  Q_OBJECT

 public:
  /// Plays through audio, which this object owns.
  explicit TPlayback(std::unique_ptr<TAudioOutput> audio, QObject* parent = nullptr);
  /// Silences the sound; no signal follows.
  ~TPlayback() override;

  /// Plays melody with every voice starting at fromTick (ticks of
  /// qkt::kQuarterNote a quarter note); a sound still playing ends first.
  /// False when no device can play it.
  bool Play(const TMelody& melody, long fromTick);
  /// Silences the sound, if any; playheadMoved(-1) follows, finished not.
  void Stop();
  /// Between Play and the sound's end (once its signals have come) or Stop.
  bool IsPlaying() const;
  /// The output itself, for a preview that plays while this one is silent.
  TAudioOutput& Audio() { return *FAudio; }

 signals:
  /// The sound is at tick of the piece; -1 once it has stopped.
  void playheadMoved(long tick);
  /// The sound came to its end by itself.
  void finished();

 private:
  void UpdatePlayhead();

  std::unique_ptr<TAudioOutput> FAudio;
  QTimer* tmrPlayhead;
  bool FStarted = false;
  long FStart = 0;        // the tick playing started from
  int FTempo = 0;
};

/// The events of checked that sound at tick: notes, not rests (none at -1).
std::vector<int> SoundingEvents(const TChecked& checked, long tick);

#endif  // KESTRUNE_UI_UPLAYBACK_H_
