#include "uExport.h"

#include <sndfile.h>
#include <smf.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Ticks map 1:1 to MIDI ticks: a quarter note is 48 in both.
constexpr int kPulsesPerQuarter = 48;
constexpr int kVelocity = 100;
// The MIDI number of note 0 (c of octave 1): note 45 is a at 440 Hz, MIDI 69.
constexpr int kMidiNoteOffset = 24;
// A melody file with no block names no tempo; 125 is the one it leaves out.
constexpr int kDefaultTempo = 125;
// The melodic channels; 9 is the drums in General MIDI. More voices than
// channels share them in turn.
constexpr int kChannels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15};

struct TSmfDelete {
  void operator()(smf_t* smf) const { smf_delete(smf); }
};
using TSmfPtr = std::unique_ptr<smf_t, TSmfDelete>;

// The system's reason for the last failure, or "" when it gave none.
std::string Reason() {
  return errno != 0 ? std::string(": ") + std::strerror(errno) : std::string();
}

// Appends a three-byte channel message at pulses; false when libsmf
// refuses it.
bool AddMessage(smf_track_t* track, int status, int data1, int data2, int pulses) {
  smf_event_t* event = smf_event_new_from_bytes(status, data1, data2);
  if (event == nullptr) return false;
  smf_track_add_event_pulses(track, event, pulses);  // the track owns it now
  return true;
}

// The notes of voice into track on channel: tied notes of one pitch become
// one note, a tie to another pitch ends the note where the next begins.
bool AddVoice(smf_track_t* track, const TVoice& voice, int channel) {
  long pulses = 0;
  bool sounding = false;  // a note of pitch is on, tied on to this event
  int pitch = 0;
  for (std::size_t i = 0; i < voice.events.size(); ++i) {
    const TMelodyEvent& event = voice.events[i];
    const int start = static_cast<int>(pulses);
    pulses += event.ticks;
    if (event.rest) continue;
    const int note = event.note + kMidiNoteOffset;
    if (sounding && note != pitch) {
      if (!AddMessage(track, 0x80 | channel, pitch, 0, start)) return false;
      sounding = false;
    }
    if (!sounding && !AddMessage(track, 0x90 | channel, note, kVelocity, start)) return false;
    sounding = true;
    pitch = note;
    const bool tiedOn = event.tied && i + 1 < voice.events.size() && !voice.events[i + 1].rest;
    if (!tiedOn) {
      if (!AddMessage(track, 0x80 | channel, pitch, 0, static_cast<int>(pulses))) return false;
      sounding = false;
    }
  }
  return true;
}

}  // namespace

bool WriteWav(const std::string& path, const std::vector<int16_t>& pcm, int sampleRate,
              std::string& error) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    error = path + ": " + sf_strerror(nullptr);
    return false;
  }
  const sf_count_t frames = static_cast<sf_count_t>(pcm.size());
  bool ok = sf_write_short(file, pcm.data(), frames) == frames;
  if (!ok) error = path + ": " + sf_strerror(file);
  // Closing writes the header's final sizes, so it can fail too.
  if (sf_close(file) != 0 && ok) {
    error = path + ": " + sf_strerror(nullptr);
    ok = false;
  }
  return ok;
}

bool WriteMidi(const std::string& path, const TMelody& melody, std::string& error) {
  // The melody file gives every block the same tempo; the first one's stands.
  const int tempo = melody.voices.empty() ? kDefaultTempo : melody.voices[0].tempo;
  // A tempo event holds 24 bits of microseconds a quarter.
  if (tempo <= 0 || 60000000 / tempo > 0xFFFFFF) {
    error = path + ": tempo " + std::to_string(tempo) + " cannot be written to a MIDI file";
    return false;
  }
  TSmfPtr smf(smf_new());
  if (!smf || smf_set_ppqn(smf.get(), kPulsesPerQuarter) != 0) {
    error = path + ": out of memory";
    return false;
  }
  // A file of a title alone still gets a track, to carry the tempo.
  const std::size_t tracks = std::max<std::size_t>(1, melody.voices.size());
  for (std::size_t i = 0; i < tracks; ++i) {
    smf_track_t* track = smf_track_new();
    if (track == nullptr) {
      error = path + ": out of memory";
      return false;
    }
    smf_add_track(smf.get(), track);  // the file owns it now
    if (i == 0) {
      const int micros = 60000000 / tempo;
      unsigned char tempoEvent[] = {0xFF, 0x51, 0x03, static_cast<unsigned char>(micros >> 16),
                                          static_cast<unsigned char>(micros >> 8),
                                          static_cast<unsigned char>(micros)};
      smf_event_t* event = smf_event_new_from_pointer(tempoEvent, sizeof tempoEvent);
      if (event == nullptr) {
        error = path + ": out of memory";
        return false;
      }
      smf_track_add_event_pulses(track, event, 0);
    }
    if (i < melody.voices.size() &&
        !AddVoice(track, melody.voices[i], kChannels[i % std::size(kChannels)])) {
      error = path + ": a note cannot be written to a MIDI file";
      return false;
    }
  }
  // Format 1 even for one track, so every file has the same shape.
  if (smf_set_format(smf.get(), 1) != 0) {
    error = path + ": the MIDI format cannot be set";
    return false;
  }
  errno = 0;
  // libsmf reports a file it cannot open on standard error by itself; the
  // front ends say it in their own words, so its report is muted here.
  const guint muted = g_log_set_handler("libsmf", G_LOG_LEVEL_CRITICAL,
                                        [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {},
                                        nullptr);
  const int saved = smf_save(smf.get(), path.c_str());
  g_log_remove_handler("libsmf", muted);
  if (saved != 0) {
    error = path + ": cannot be written" + Reason();
    return false;
  }
  return true;
}
