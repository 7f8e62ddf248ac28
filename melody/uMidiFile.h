// Standard MIDI Files: a melody's bytes, kept apart from writing files so a
// front end without files (the web page) builds them as well, and files read
// into the notes and tempos the import needs; both keep to one chunk layout.
// Malformed input gets one fault with the byte offset where reading stopped;
// the front ends word it. Nothing past a chunk's stated end is read, and
// sizes and times are bounded.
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

/// A time signature from its tick on: bars of numerator beats of a
/// 1/denominator note.
struct TMidiMeter {
  int64_t tick = 0;
  int numerator = 4;
  int denominator = 4;  // 1, 2, 4 ... 64
};

/// What was read but not used as given.
enum class TMidiNotice {
  kNotesEnded,      // number: the track, from 1, whose notes sounded past its end
  kNoEndOfTrack,    // number: the track, from 1
  kSequencesInTurn, // number: the sequences of a format 2 file, read one after another as one piece
  kTracksPast,      // number: the tracks the header names; tracks after them are not read
  kDataClipped,     // number: the track, from 1, whose data bytes of 0x80 or more were read as 127
};

struct TMidiWarning {
  TMidiNotice notice = TMidiNotice::kNoEndOfTrack;
  int64_t number = 0;
  bool operator==(const TMidiWarning& o) const { return notice == o.notice && number == o.number; }
};

/// Why a file could not be read; first and second are its numbers.
enum class TMidiFault {
  kNone = 0,
  kTooLarge,          // first: the file's bytes, second: kMaxMidiBytes
  kRiffNotRmid,       // a RIFF file of another kind
  kNoDataChunk,       // an RMID file without its "data" chunk
  kDataChunkTooLong,  // first: the chunk's bytes
  kNoHeader,          // no "MThd" where a MIDI file starts
  kHeaderTooShort,    // a header of fewer than 6 bytes, or running past the file
  kUnknownFormat,     // first: the format, not 0, 1 or 2
  kSmpteTime,         // time in SMPTE frames, not ticks a quarter note
  kNoDivision,        // 0 ticks a quarter note
  kNoTracks,          // the header names no track
  kFileEnds,          // first: the track, from 1, second: the tracks the header names
  kTrackCut,          // first: the track, from 1, second: the tracks the header names
  kChunkTooLong,      // first: the chunk's bytes, second: the bytes left
  kLongDelta,         // a delta time past four bytes or the chunk
  kTooLate,           // first: kMaxMidiTick, which the delta times add up past
  kNoEvent,           // the track ends after a delta time
  kNoMetaType,        // the track ends before a meta event's type
  kLongLength,        // a length past four bytes or the chunk
  kEventTooLong,      // first: the event's bytes, more than its track has left
  kSystemMessage,     // a status of 0xF1 to 0xFE, which no file holds
  kNoStatus,          // a data byte with no status before it
  kNoData,            // the track ends before a data byte
  kDataTooHigh,       // a byte of 0x80 or more where a data byte belongs
};

struct TMidiReadError {
  TMidiFault fault = TMidiFault::kNone;
  std::size_t offset = 0;  // of the byte where reading stopped, in the whole file
  int64_t first = 0;
  int64_t second = 0;
};

struct TMidiFile {
  int format = 0;
  int division = 0;                     // ticks per quarter note
  std::vector<TMidiNote> notes;         // by track, then start, channel, key
  std::vector<TMidiTempo> tempos;       // by tick, as the file gives them
  std::vector<TMidiMeter> meters;       // by tick, as the file gives them; none: 4/4
  std::vector<std::string> trackNames;  // one per track read, raw bytes, "" when none
  int64_t endTick = 0;                  // the latest end of track
  std::vector<TMidiWarning> warnings;   // what was read but not used as given
};

/// The largest file read, and the latest tick: beyond either a file is refused.
constexpr std::size_t kMaxMidiBytes = 8 * 1024 * 1024;
constexpr int64_t kMaxMidiTick = 0x7FFFFFFF;

/// Why a melody could not be written as a MIDI file.
enum class TMidiWriteFault {
  kNone = 0,
  kTempo,          // number: the tempo, which no tempo event holds
  kTooManyTracks,  // number: the tracks, more than the header's 65535
  kTooLong,        // number: the ticks a voice lasts, past kMaxMidiTick; voice: which
};

struct TMidiWriteError {
  TMidiWriteFault fault = TMidiWriteFault::kNone;
  int64_t number = 0;
  int voice = 0;  // 1-based, for kTooLong
};

/// A Standard MIDI File of melody: format 1, one track per voice, with
/// its tempo; ties sustained, rests as time between notes, however long
/// (a wait longer than a delta time holds goes on through text events of
/// no text); false with error set when the tempo cannot be written, there
/// are more than 65535 tracks, or a voice's notes end past kMaxMidiTick.
bool MidiFileBytes(const TMelody& melody, std::string& bytes, TMidiWriteError& error);

/// Whether bytes start like a MIDI file: "MThd", or a RIFF "RMID" wrapper.
bool LooksLikeMidi(std::string_view bytes);

/// Reads a whole file: formats 0 and 1, and format 2 with its sequences one
/// after another as the tracks of one (with a warning), RIFF-wrapped files
/// too; false with error set.
bool ReadMidi(std::string_view bytes, TMidiFile& file, TMidiReadError& error);

#endif  // KESTRUNE_MELODY_UMIDIFILE_H_
