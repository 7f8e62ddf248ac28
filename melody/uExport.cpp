#include "uExport.h"

#include <dlfcn.h>
#include <sndfile.h>

#include <cstring>
#include <string>

#include "uRender.h"

namespace {

// libsndfile, opened the first time a WAV file is written: linked in, it
// and the codec libraries it needs would load on every run of the command
// line, which mostly only compiles, and cost more than a small compile.
struct TSndfile {
  decltype(&sf_open_fd) openFd = nullptr;
  decltype(&sf_write_short) writeShort = nullptr;
  decltype(&sf_close) close = nullptr;
  decltype(&sf_strerror) strerror = nullptr;
};

template <typename Function>
bool Resolve(void* library, const char* name, Function& function) {
  void* symbol = dlsym(library, name);
  std::memcpy(&function, &symbol, sizeof function);  // object to function pointer
  return symbol != nullptr;
}

const TSndfile* Sndfile() {
  static const TSndfile* const library = []() -> const TSndfile* {
    void* handle = dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    static TSndfile f;
    const bool all = Resolve(handle, "sf_open_fd", f.openFd) &&
                     Resolve(handle, "sf_write_short", f.writeShort) &&
                     Resolve(handle, "sf_close", f.close) &&
                     Resolve(handle, "sf_strerror", f.strerror);
    return all ? &f : nullptr;
  }();
  return library;
}

}  // namespace

bool WriteWav(int fd, const TMelody& melody, int sampleRate, std::string& error) {
  // A longer sound would wrap the header's sizes and still look whole.
  const std::size_t samples = RenderedSamples(melody, sampleRate);
  if (samples > kMaxWavSamples) {
    const long hours = static_cast<long>(samples / sampleRate / 3600);
    error = "音が長すぎてWAVファイルに入りません（約" + std::to_string(hours) + "時間、WAVファイルは約" +
            std::to_string(kMaxWavSamples / sampleRate / 3600) + "時間まで）";
    return false;
  }
  const TSndfile* sf = Sndfile();
  if (sf == nullptr) {
    error = std::string("libsndfile.so.1 cannot be loaded: ") + dlerror();
    return false;
  }
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf->openFd(fd, SFM_WRITE, &info, 0);  // the caller keeps fd
  if (file == nullptr) {
    error = sf->strerror(nullptr);
    return false;
  }
  bool ok = RenderMelodyBlocks(melody, sampleRate, [&](const int16_t* pcm, std::size_t count) {
    const auto frames = static_cast<sf_count_t>(count);
    return sf->writeShort(file, pcm, frames) == frames;
  });
  if (!ok) error = sf->strerror(file);
  // Closing writes the header's final sizes, so it can fail too.
  if (sf->close(file) != 0 && ok) {
    error = sf->strerror(nullptr);
    ok = false;
  }
  return ok;
}
