#include "uExport.h"

#include <dlfcn.h>
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "uQktFormat.h"
#include "uRender.h"

namespace {

// Ticks map 1:1 to MIDI ticks: a quarter note is as long in both.
constexpr int kPulsesPerQuarter = qkt::kQuarterNote;
constexpr int kVelocity = 100;
// The MIDI number of note 0 (c of octave 1): note 45 is a at 440 Hz, MIDI 69.
constexpr int kMidiNoteOffset = 24;
// A melody file with no block names no tempo: take the one it leaves out.
constexpr int kDefaultTempo = qkt::kTempoWithoutCode;
// The melodic channels; 9 is the drums in General MIDI. More voices than
// channels share them in turn.
constexpr int kChannels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15};

// A track's events, written as they come: each a delta time since the one
// before, as a variable-length number, then its bytes.
class TTrack {
 public:
  void Add(long pulses, std::initializer_list<unsigned char> bytes) {
    long delta = pulses - last_;
    last_ = pulses;
    unsigned char number[5];
    int n = 0;
    do {
      number[n++] = static_cast<unsigned char>(delta & 0x7F);
      delta >>= 7;
    } while (delta > 0);
    while (n > 1) data_ += static_cast<char>(number[--n] | 0x80);
    data_ += static_cast<char>(number[0]);
    for (unsigned char b : bytes) data_ += static_cast<char>(b);
  }
  /// The whole chunk, "MTrk", its length and the events, ended.
  std::string Chunk() {
    Add(last_, {0xFF, 0x2F, 0x00});  // end of track
    return "MTrk" + BigEndian(data_.size(), 4) + data_;
  }

  static std::string BigEndian(std::size_t value, int bytes) {
    std::string s;
    for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((value >> (8 * i)) & 0xFF);
    return s;
  }

 private:
  std::string data_;
  long last_ = 0;
};

// The notes of voice into track on channel: tied notes of one pitch become
// one note, a tie to another pitch ends the note where the next begins.
void AddVoice(TTrack& track, const TVoice& voice, int channel) {
  long pulses = 0;
  bool sounding = false;  // a note of pitch is on, tied on to this event
  int pitch = 0;
  const auto on = static_cast<unsigned char>(0x90 | channel);
  const auto off = static_cast<unsigned char>(0x80 | channel);
  for (std::size_t i = 0; i < voice.events.size(); ++i) {
    const TMelodyEvent& event = voice.events[i];
    const long start = pulses;
    pulses += event.ticks;
    if (event.rest) continue;
    const int note = event.note + kMidiNoteOffset;
    if (sounding && note != pitch) {
      track.Add(start, {off, static_cast<unsigned char>(pitch), 0});
      sounding = false;
    }
    if (!sounding) track.Add(start, {on, static_cast<unsigned char>(note), kVelocity});
    sounding = true;
    pitch = note;
    const bool tiedOn = event.tied && i + 1 < voice.events.size() && !voice.events[i + 1].rest;
    if (!tiedOn) {
      track.Add(pulses, {off, static_cast<unsigned char>(pitch), 0});
      sounding = false;
    }
  }
}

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

// A Standard MIDI File is a few chunks of plain bytes; written here rather
// than through a library, which would bring GLib into every run of the
// command line and report its own failures on standard error.
bool MidiFile(const TMelody& melody, std::string& bytes, std::string& error) {
  // The melody file gives every block the same tempo; the first one's stands.
  const int tempo = melody.voices.empty() ? kDefaultTempo : melody.voices[0].tempo;
  // A tempo event holds 24 bits of microseconds a quarter.
  if (tempo <= 0 || 60000000 / tempo > 0xFFFFFF) {
    error = "tempo " + std::to_string(tempo) + " cannot be written to a MIDI file";
    return false;
  }
  // A file of a title alone still gets a track, to carry the tempo.
  const std::size_t tracks = std::max<std::size_t>(1, melody.voices.size());
  // The header counts tracks in 16 bits.
  if (tracks > 0xFFFF) {
    error = std::to_string(tracks) + " tracks are more than a MIDI file holds (65535)";
    return false;
  }
  // Format 1: tracks that play together; times in pulses of a quarter note.
  bytes = "MThd" + TTrack::BigEndian(6, 4) + TTrack::BigEndian(1, 2) +
          TTrack::BigEndian(tracks, 2) + TTrack::BigEndian(kPulsesPerQuarter, 2);
  for (std::size_t i = 0; i < tracks; ++i) {
    TTrack track;
    if (i == 0) {
      const int micros = 60000000 / tempo;
      track.Add(0, {0xFF, 0x51, 0x03, static_cast<unsigned char>(micros >> 16),
                    static_cast<unsigned char>(micros >> 8), static_cast<unsigned char>(micros)});
    }
    if (i < melody.voices.size()) {
      AddVoice(track, melody.voices[i], kChannels[i % std::size(kChannels)]);
    }
    bytes += track.Chunk();
  }
  return true;
}
