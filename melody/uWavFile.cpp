#include "uWavFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "uRender.h"

namespace {

// RIFF numbers are little-endian, whatever the machine's order.
void AppendLittleEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void AppendSamples(std::string& out, const int16_t* samples, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) AppendLittleEndian(out, static_cast<uint16_t>(samples[i]), 2);
}

// All of bytes to fd, on through short writes and signals; false with errno set.
bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool WavTooLong(const TMelody& melody, int sampleRate, long& hours) {
  // A longer sound would wrap the header's sizes and still look whole.
  const TSampleCount samples = RenderedSamples(melody, sampleRate);
  hours = static_cast<long>(samples / sampleRate / 3600);
  return samples > kMaxWavSamples;
}

// wav -> "RIFF" size "WAVE" "fmt " 16 format channels rate byteRate align bits "data" size samples
std::string WavHeader(TSampleCount samples, int sampleRate) {
  constexpr int kChannels = 1;
  constexpr int kBytesPerSample = 2;
  const auto data = static_cast<uint32_t>(samples * kBytesPerSample);
  std::string out = "RIFF";
  AppendLittleEndian(out, static_cast<uint32_t>(kWavHeaderBytes - 8) + data, 4);
  out += "WAVEfmt ";
  AppendLittleEndian(out, 16, 4);  // the "fmt " chunk's size
  AppendLittleEndian(out, 1, 2);   // PCM
  AppendLittleEndian(out, kChannels, 2);
  AppendLittleEndian(out, static_cast<uint32_t>(sampleRate), 4);
  AppendLittleEndian(out, static_cast<uint32_t>(sampleRate * kChannels * kBytesPerSample), 4);
  AppendLittleEndian(out, kChannels * kBytesPerSample, 2);
  AppendLittleEndian(out, 8 * kBytesPerSample, 2);
  out += "data";
  AppendLittleEndian(out, data, 4);
  return out;
}

bool WriteWav(int fd, const TMelody& melody, int sampleRate, std::string& error) {
  error.clear();
  if (long hours = 0; WavTooLong(melody, sampleRate, hours)) return false;
  // The length is known before a sample is made, so the header goes first
  // and the file is written front to back, a block at a time.
  if (!WriteAll(fd, WavHeader(RenderedSamples(melody, sampleRate), sampleRate))) {
    error = std::strerror(errno);
    return false;
  }
  std::string block;
  int failure = 0;
  const bool ok = RenderMelodyBlocks(melody, sampleRate, [&](const int16_t* pcm, std::size_t count) {
    block.clear();
    AppendSamples(block, pcm, count);
    if (WriteAll(fd, block)) return true;
    failure = errno;
    return false;
  });
  if (!ok) error = std::strerror(failure);
  return ok;
}

bool WavBytes(const TMelody& melody, int sampleRate, std::string& bytes, std::string& error) {
  error.clear();
  if (long hours = 0; WavTooLong(melody, sampleRate, hours)) return false;
  const TSampleCount samples = RenderedSamples(melody, sampleRate);
  bytes = WavHeader(samples, sampleRate);
  bytes.reserve(kWavHeaderBytes + 2 * static_cast<std::size_t>(samples));
  RenderMelodyBlocks(melody, sampleRate, [&bytes](const int16_t* pcm, std::size_t count) {
    AppendSamples(bytes, pcm, count);
    return true;
  });
  return true;
}
