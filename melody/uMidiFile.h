// Standard MIDI Files: a melody's bytes, kept apart from writing files so a
// front end without files (the web page) builds them as well, and files read
// into the notes and tempos the import needs; both keep to one chunk layout.
// Malformed input gets one message naming the byte offset; nothing past a
// chunk's stated end is read, and sizes and times are bounded.
#ifndef KESTRUNE_MELODY_UMIDIFILE_H_
#define KESTRUNE_MELODY_UMIDIFILE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "uQktReader.h"

/// The MIDI key of note number 0 (c of octave 1): note 45, a at 440 Hz,
/// is key 69.
constexpr int kMidiNoteOffset = 24;

/// One sounding note, from its note-on to its note-off, in file ticks.
struct TMidiNote {
  int64_t start = 0;
  int64_t end = 0;
  uint16_t track = 0;  // 0-based, in file order
  uint8_t channel = 0; // 0..15; 9 is the drums
  uint8_t key = 0;     // MIDI note number, 60 middle c
};

/// A tempo from its tick on: microseconds a quarter note.
struct TMidiTempo {
  int64_t tick = 0;
  int microsPerQuarter = 500000;
};

struct TMidiFile {
  int format = 0;
  int division = 0;                     // ticks per quarter note
  std::vector<TMidiNote> notes;         // by track, then start, channel, key
  std::vector<TMidiTempo> tempos;       // by tick, as the file gives them
  std::vector<std::string> trackNames;  // one per track read, raw bytes, "" when none
  int64_t endTick = 0;                  // the latest end of track
  std::vector<std::string> warnings;    // what was read but not used as given
};

/// The largest file read, and the latest tick: beyond either a file is refused.
constexpr std::size_t kMaxMidiBytes = 8 * 1024 * 1024;
constexpr int64_t kMaxMidiTick = 0x7FFFFFFF;

/// A Standard MIDI File of melody: format 1, one track per voice, with
/// its tempo; ties sustained, rests as time between notes, however long
/// (a wait longer than a delta time holds goes on through text events of
/// no text); false with error set when the tempo cannot be written, there
/// are more than 65535 tracks, or a voice's notes end past kMaxMidiTick.
bool MidiFileBytes(const TMelody& melody, std::string& bytes, std::string& error);

/// Whether bytes start like a MIDI file: "MThd", or a RIFF "RMID" wrapper.
bool LooksLikeMidi(std::string_view bytes);

/// Reads a whole file: formats 0 and 1 (format 2: its first track, with a
/// warning), RIFF-wrapped files too; false with error set ("offset N: ...").
bool ReadMidi(std::string_view bytes, TMidiFile& file, std::string& error);

#endif  // KESTRUNE_MELODY_UMIDIFILE_H_
