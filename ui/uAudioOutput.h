// Where the window's sound goes: the system's audio output, or in tests a
// stand-in that remembers what it was asked to play.
#ifndef KESTRUNE_UI_UAUDIOOUTPUT_H_
#define KESTRUNE_UI_UAUDIOOUTPUT_H_

#include <cstdint>
#include <memory>
#include <vector>

class TAudioOutput {
 public:
  virtual ~TAudioOutput() = default;
  /// Starts playing pcm, 16-bit mono at sampleRate, and returns at once;
  /// false when there is no device that can play it.
  virtual bool Start(std::vector<int16_t> pcm, int sampleRate) = 0;
  /// Silences the sound, if any.
  virtual void Stop() = 0;
  /// Whether sound is coming out now (false once the sound has ended).
  virtual bool IsPlaying() const = 0;
  /// Microseconds of the sound played since Start.
  virtual long long PlayedUSecs() const = 0;
};

/// The system's default audio output through Qt Multimedia.
std::unique_ptr<TAudioOutput> MakeSystemAudioOutput();

#endif  // KESTRUNE_UI_UAUDIOOUTPUT_H_
