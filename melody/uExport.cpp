#include "uExport.h"

#include <dlfcn.h>
#include <sndfile.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "uMidiFile.h"

namespace {

// The system's reason for the last failure, or "" when it gave none.
std::string Reason() {
  return errno != 0 ? std::string(": ") + std::strerror(errno) : std::string();
}

// libsndfile, opened the first time a WAV file is written: linked in, it
// and the codec libraries it needs would load on every run of the command
// line, which mostly only compiles, and cost more than a small compile.
struct TSndfile {
  decltype(&sf_open) open = nullptr;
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
    const bool all = Resolve(handle, "sf_open", f.open) &&
                     Resolve(handle, "sf_write_short", f.writeShort) &&
                     Resolve(handle, "sf_close", f.close) &&
                     Resolve(handle, "sf_strerror", f.strerror);
    return all ? &f : nullptr;
  }();
  return library;
}

}  // namespace

bool WriteWav(const std::string& path, const std::vector<int16_t>& pcm, int sampleRate,
              std::string& error) {
  const TSndfile* sf = Sndfile();
  if (sf == nullptr) {
    error = path + ": libsndfile.so.1 cannot be loaded: " + dlerror();
    return false;
  }
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf->open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    error = path + ": " + sf->strerror(nullptr);
    return false;
  }
  const sf_count_t frames = static_cast<sf_count_t>(pcm.size());
  bool ok = sf->writeShort(file, pcm.data(), frames) == frames;
  if (!ok) error = path + ": " + sf->strerror(file);
  // Closing writes the header's final sizes, so it can fail too.
  if (sf->close(file) != 0 && ok) {
    error = path + ": " + sf->strerror(nullptr);
    ok = false;
  }
  return ok;
}

bool WriteMidi(const std::string& path, const TMelody& melody, std::string& error) {
  std::string file;
  if (!MidiFileBytes(melody, file, error)) {
    error = path + ": " + error;
    return false;
  }
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  out.close();
  if (!out) {
    error = path + ": cannot be written" + Reason();
    return false;
  }
  return true;
}
