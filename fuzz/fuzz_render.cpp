// Arbitrary bytes as a melody file, its last byte picking the sample rate,
// rendered. The renderer's count of samples is what it renders, its blocks
// make the whole sound, no sample clips, and its memory does not grow with
// the sound's length; a sound longer than a WAV file holds is refused by
// the WAV writer before anything is rendered or written.
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define KESTRUNE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRUNE_ASAN 1
#endif
#endif
#ifndef KESTRUNE_ASAN
#include <malloc.h>
#endif

#include "uWavFile.h"
#include "uQktFormat.h"
#include "uQktReader.h"
#include "uRender.h"

#ifdef KESTRUNE_ASAN
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// The rates a piece is heard at: the usual one, others the front ends could
// pass, and very low ones, at which a long melody is a short sound that can
// be rendered whole.
constexpr int kRates[] = {kSampleRate, 8000, 44100, 192000, 1000, 50, 1};

// Sounds up to this long are rendered whole, and in blocks, and compared;
// of longer ones only the first blocks, which is what memory could give
// away.
constexpr TSampleCount kWholeSamples = TSampleCount{1} << 18;
constexpr int kFirstBlocks = 3;

// Bytes in use on the heap now.
std::size_t HeapInUse() {
#ifdef KESTRUNE_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 heap = mallinfo2();
  return heap.uordblks + heap.hblkhd;  // large blocks are mapped apart
#endif
}

// A sample a mix of voices reaches without clipping.
bool Unclipped(int16_t sample) { return sample > -32767 && sample < 32767; }

// A writer that failed to refuse would write hours of sound; past this
// size a write fails instead (and the file shows it was written to). Far
// above any input, corpus file or log the fuzzer itself writes.
bool LimitFileSizes() {
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit {};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, rlim_t{64} << 20);
  return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// The length of the file behind fd, or -1.
long FileSize(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int rate = kRates[data[size - 1] % std::size(kRates)];
  const std::string_view bytes(reinterpret_cast<const char*>(data), size - 1);
  TMelody melody;
  TQktReadError readError;
  if (!ReadMelody(bytes, melody, readError)) return 0;
  std::string error;

  std::size_t events = 0;
  bool notes = false;
  TSampleCount longest = 0;  // samples of the longest voice, rounded half up
  for (const TVoice& voice : melody.voices) {
    events += voice.events.size();
    int64_t ticks = 0;
    for (const TMelodyEvent& e : voice.events) {
      notes = notes || !e.rest;
      ticks += e.ticks;
    }
    // A melody file of a megabyte lasts 10^8 ticks at most: no overflow.
    const int64_t num = ticks * 60 * rate;
    const int64_t den = int64_t{qkt::kQuarterNote} * voice.tempo;
    const auto exact = ticks <= 0 || voice.tempo <= 0
                           ? 0
                           : static_cast<TSampleCount>(num / den + (2 * (num % den) >= den ? 1 : 0));
    Check(TicksToSamples(ticks, voice.tempo, rate) == exact, "a voice's ticks give other samples than they last");
    longest = std::max(longest, exact);
  }
  const TSampleCount samples = RenderedSamples(melody, rate);
  Check(samples == longest, "the sound lasts other than its longest voice");

  // The WAV writer refuses what its header cannot size, at once: a sound
  // rendered first would take hours here and time the run out.
  if (samples > kMaxWavSamples) {
    static const bool limited = LimitFileSizes();
    Check(limited, "file sizes cannot be limited");
    const int fd = memfd_create("fuzz_render.wav", 0);
    Check(fd >= 0, "no file to write the WAV file to");
    const bool written = WriteWav(fd, melody, rate, error);
    long hours = 0;
    Check(!written && WavTooLong(melody, rate, hours), "a sound longer than a WAV file holds was written");
    Check(FileSize(fd) == 0, "a WAV file refused was written to");
    close(fd);
  }

  // What the renderer needs beyond its blocks grows with the melody's
  // events, never with the sound's length.
  const std::size_t bound = 4 * kRenderBlock * sizeof(int16_t) + 512 * events + (1u << 20);
  const bool whole = samples <= kWholeSamples;
  std::vector<int16_t> blocks;
  if (whole) blocks.reserve(static_cast<std::size_t>(samples));  // so that only the renderer's memory is counted
  const std::size_t heapBefore = HeapInUse();
  std::size_t heapMost = heapBefore;
  TSampleCount rendered = 0;
  int count = 0;
  const bool finished = RenderMelodyBlocks(melody, rate, [&](const int16_t* pcm, std::size_t n) {
    Check(n <= kRenderBlock, "a block of more than kRenderBlock samples");
    heapMost = std::max(heapMost, HeapInUse());
    for (std::size_t i = 0; i < n; ++i) {
      Check(Unclipped(pcm[i]), "a sample at or past full scale");
      Check(notes || pcm[i] == 0, "a melody of rests alone is not silent");
    }
    rendered += static_cast<TSampleCount>(n);
    if (whole) blocks.insert(blocks.end(), pcm, pcm + n);
    return whole || ++count < kFirstBlocks;
  });
  Check(heapMost - heapBefore <= bound, "the renderer's memory grows with the sound");
  if (!whole) {
    Check(!finished, "a rendering stopped by its sink says it finished");
    return 0;
  }
  Check(finished, "a rendering whose sink took every block says it stopped");
  Check(rendered == samples, "the renderer renders other than the samples it promises");
  Check(RenderMelody(melody, rate) == blocks, "the blocks are not the whole sound");
  return 0;
}
