// RTTTL, the ringtone text ("name:d=4,o=5,b=125:8c6,8p,e.,..."): one voice
// of a melody as other phones and buzzers play it. A note keeps the MIDI
// key our MIDI files give it; what RTTTL cannot hold is refused with the
// note and why, never changed.
#ifndef KESTRUNE_MELODY_URTTTL_H_
#define KESTRUNE_MELODY_URTTTL_H_

#include <string>
#include <string_view>
#include <vector>

#include "uQktReader.h"

/// The longest name written; RTTTL players show about this many.
constexpr std::size_t kMaxRtttlName = 10;

/// What the writer is told besides the melody.
struct TRtttlOptions {
  /// The block written, 0-based; -1: the first block with notes (the first
  /// block when none has any).
  int voice = -1;
  /// The file's name (UTF-8), for a melody whose title gives no name (its
  /// folder and extension are left out).
  std::string fallbackName;
};

/// The name RTTTL gets: the ASCII letters and digits of title (CP932;
/// full-width ones as their ASCII), a blank between words, else those of
/// fallbackName's file name (UTF-8), up to kMaxRtttlName characters;
/// "melody" when neither has one.
std::string RtttlName(std::string_view title, std::string_view fallbackName);

/// Why RTTTL cannot hold a melody; the front ends word it.
enum class TRtttlFault {
  kNone = 0,
  kNoVoice,        // the melody has no voice at all
  kNoSuchVoice,    // voice: the one picked, past voices
  kEmptyVoice,     // voice: neither notes nor rests
  kRestLength,     // voice, tick: a run of rests of ticks that no durations make
  kNoteRange,      // voice, tick, note: outside octaves 4 to 7
  kNoteLength,     // voice, tick, note: ticks that are no RTTTL duration
};

struct TRtttlRefusal {
  TRtttlFault fault = TRtttlFault::kNone;
  int voice = 0;              // 0-based, the track's letter qkt::Selector(voice)
  int voices = 0;             // the melody's voices
  long tick = 0;              // where the note or rest starts in its voice
  int note = 0;               // qkt::NoteNumber
  long ticks = 0;             // its length
};

/// The voices with notes, 0-based in the melody file's block order: those a
/// user may pick one of.
std::vector<int> RtttlVoices(const TMelody& melody);

/// The voices with notes that RtttlText leaves out for options, beside the
/// one it writes, so that none is lost without a word.
struct TRtttlLeftOut {
  int voice = 0;            // the one written
  std::vector<int> voices;  // 0-based; empty when nothing is left out
};
TRtttlLeftOut RtttlLeftOut(const TMelody& melody, const TRtttlOptions& options);

/// One voice of melody as an RTTTL line ending in LF: durations 1 to 32
/// and dotted, octaves 4 to 7, "p" for rests, the defaults that make the
/// text shortest, the voice's tempo as the beat. Tied notes of one pitch
/// become one note, rests are joined and split as RTTTL counts them. false
/// with refusal set when RTTTL cannot hold it: no voice, a voice that is
/// not there, a note outside octaves 4 to 7, or a length that is no RTTTL
/// duration.
bool RtttlText(const TMelody& melody, const TRtttlOptions& options, std::string& text, TRtttlRefusal& refusal);

#endif  // KESTRUNE_MELODY_URTTTL_H_
