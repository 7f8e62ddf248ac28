// An audio output that takes every sound and plays none, for the window's
// tests and benchmarks that need no sound device.
#ifndef KESTRUNE_TESTS_USILENTAUDIO_H_
#define KESTRUNE_TESTS_USILENTAUDIO_H_

#include <cstdint>
#include <vector>

#include "uAudioOutput.h"

/// Accepts every sound at once and is never playing.
class TSilentAudio : public TAudioOutput {
 public:
  bool Start(std::vector<int16_t>, int) override { return true; }
  void Stop() override {}
  bool IsPlaying() const override { return false; }
  long long PlayedUSecs() const override { return 0; }
};

#endif  // KESTRUNE_TESTS_USILENTAUDIO_H_
