// A MIDI file's notes as phone MML: voices picked from its tracks and
// channels, chords cut to their top line, one of the phone's tempos, the
// times put on the sixteenth grid and the notes into the phone's octaves.
// What could not be kept is counted in the summary, never hidden.
#ifndef KESTRUNE_MELODY_UMIDIIMPORT_H_
#define KESTRUNE_MELODY_UMIDIIMPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "uMidiFile.h"
#include "uQktReader.h"

/// A voice the file offers: the notes of one track and channel (or, with
/// chords split, one layer of them).
struct TVoiceCandidate {
  int track = 0;      // 0-based
  int channel = 0;    // 0-based; 9, the drums, is never offered
  int layer = 0;      // 0 the top line; further layers when chords are split
  std::string name;   // the track's name, raw bytes
  int notes = 0;
  int lowest = 0;     // MIDI keys
  int highest = 0;
  int mostAtOnce = 0; // the most notes sounding together
};

/// How the notes are brought onto the phone.
enum class TPitchFit {
  kOctave,  // the whole piece moved by the octaves that keep it most in range, the rest folded
  kFold,    // each note outside the range moved by octaves into it
  kNone,    // a note outside the range is an error
};

struct TImportOptions {
  std::vector<int> voices;  // 1-based numbers of ListVoices; empty: the busiest
  int maxVoices = 4;        // when voices is empty; 1 to 27
  bool splitChords = false; // notes under the top line become voices of their own
  bool transposeSet = false;
  int transpose = 0;        // semitones, replaces the octaves chosen by kOctave
  TPitchFit fit = TPitchFit::kOctave;
  std::string name;         // the file's name without folders: a title when the file has none
};

/// What an import gives.
struct TImport {
  bool ok = false;
  std::string error;                 // UTF-8, when not ok
  std::string mml;                   // CP932, CR LF lines
  std::vector<std::string> summary;  // CP932 lines (ASCII but the names)
  TMelody melody;                    // the voices written, tempo and events
  int tempo = 0;                     // the phone's tempo chosen
  int scale = 0;                     // phone ticks a MIDI quarter note becomes: 24, 48 or 96
  int transpose = 0;                 // semitones added to every note
};

/// The most voices a melody file holds.
constexpr int kMaxImportVoices = 27;

/// The voices of file, in the order of tracks and channels.
std::vector<TVoiceCandidate> ListVoices(const TMidiFile& file, bool splitChords = false);

/// The MML of file under options.
TImport ImportMidi(const TMidiFile& file, const TImportOptions& options);

#endif  // KESTRUNE_MELODY_UMIDIIMPORT_H_
