// A MIDI file's notes as phone MML: voices picked from its tracks and
// channels, chords cut to their top line, one of the phone's tempos, the
// times put on the sixteenth grid and the notes into the phone's octaves.
// What could not be kept is counted in the summary, never hidden.
#ifndef KESTRUNE_MELODY_UMIDIIMPORT_H_
#define KESTRUNE_MELODY_UMIDIIMPORT_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "uMidiFile.h"
#include "uMmlWriter.h"
#include "uQktReader.h"

/// What a voice is to the piece, as its notes and name suggest.
enum class TVoiceRole {
  kMelody,  // the likeliest melody: track A
  kBass,    // named so, or the lowest voice, well under the melody: track B
  kOther,
};

/// The chief reason a voice ranks where it does.
enum class TVoiceReason {
  kNamedMelody,  // its name says melody, lead, solo, vocal...
  kHighest,      // the highest sounding most often
  kNamedBass,
  kLowest,       // the lowest, under the others
  kNamedAccompaniment,  // chords, pad, strings, left hand...
  kDoubles,      // the same notes as a voice ranked above it
  kBusy,         // by its notes alone
};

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
  // How likely a listener is to call it the melody, as ListVoices ranks
  // the voices: 1 the likeliest.
  int rank = 0;
  double score = 0;   // what the rank comes of: for the first the melody's likelihood, for the rest what they add
  TVoiceRole role = TVoiceRole::kOther;
  TVoiceReason reason = TVoiceReason::kBusy;
  int topShare = 0;   // of its notes' starts, the percent where it sounds highest
  int doubles = 0;    // the voice (number from 1) whose notes it doubles, maybe an octave apart; 0 none
};

/// How the notes are brought onto the phone.
enum class TPitchFit {
  kVoice,   // each voice at its written pitch, or moved by the octaves that fit it best, the rest folded
  kOctave,  // the whole piece moved by the octaves that keep it most in range, the rest folded
  kFold,    // each note outside the range moved by octaves into it
  kNone,    // a note outside the range is an error
};

/// The most voices a melody file holds.
constexpr int kMaxImportVoices = 27;
/// How many voices an import keeps when it is told none.
constexpr int kDefaultImportVoices = 4;

struct TImportOptions {
  std::vector<int> voices;  // 1-based numbers of ListVoices; empty: DefaultVoices
  int maxVoices = kDefaultImportVoices;  // when voices is empty; 1 to 27
  bool splitChords = false; // notes under the top line become voices of their own
  bool transposeSet = false;
  int transpose = 0;        // semitones, replaces the octaves chosen by kOctave
  int tempo = 0;            // the phone's tempo (94, 107, 125 or 150); 0: the import chooses
  int scale = 0;            // phone ticks a MIDI quarter becomes (24, 48 or 96); 0: the import chooses
  TPitchFit fit = TPitchFit::kVoice;
  // The bars taken, as the import numbers them (from 1 at the file's start,
  // or 0 for a pickup: see TImport::bars), with the tempo and the octaves
  // that suit them; the silence before their first note is left out.
  int64_t fromBar = 0;      // the first bar taken, from 1; 0: from the start
  int64_t toBar = 0;        // the last bar taken; 0: to the end
  // The silence before the first note kept as rests, from the file's first
  // bar (or the first bar taken), so the piece stays on the file's bars,
  // numbered from 1 at its start.
  bool keepSilence = false;
  std::string name;         // the file's name without folders: a title when the file has none
};

/// Why an import gave no MML.
enum class TImportFault {
  kNone = 0,
  kNoNotes,             // no notes outside the drum channel
  kNoSuchVoice,         // number: the voice asked for, count: the voices offered
  kTooManyVoices,       // number: kMaxImportVoices
  kBadTempo,            // number: the tempo asked for, none of the phone's
  kBadScale,            // number: the scale asked for, none of 24, 48 or 96
  kTooLong,             // number: the most bars of 4/4, count: the tempo chosen
  kOutOfRange,          // a note outside the phone's range, with TPitchFit::kNone
  kNothingLongEnough,   // no note of the voices kept lasts a sixteenth at the tempo chosen
  kBadBars,             // number: the first bar asked for, count: the last; one before the other, or below 0
  kBarsPastEnd,         // number: the first bar asked for, count: the piece's last bar
};

struct TImportError {
  TImportFault fault = TImportFault::kNone;
  int number = 0;
  int count = 0;
  // kOutOfRange: the note's MIDI key after transposition, where it starts
  // (its bar as the import numbers them, and its beat in that bar, from 1) and its voice.
  int key = 0;
  int64_t tick = 0;
  int64_t bar = 0;
  int beat = 0;
  TVoiceCandidate voice;
};

/// What the grid and the range changed, counted in notes.
struct TImportCounts {
  int merged = 0;   // no grid step free for it, its time given to the note before
  int dropped = 0;  // no grid step free for it, after a rest; or too short to hear
  int shifted = 0;  // its grid step taken, moved to the next free one
  int hidden = 0;   // under a higher note all its time
  int moved = 0;    // a start or end off the grid
  int folded = 0;   // moved by octaves into the range
  int lent = 0;     // on top of the piece but its voice left out or its step taken: put where a track was silent
  int replaced = 0; // as lent, where every track played: put for an accompaniment's note (never the melody's) for its length
};

/// A voice kept, as the summary tells it.
struct TImportedVoice {
  int number = 0;       // of ListVoices, from 1
  char selector = 0;    // the track letter it was written as; 0 when it had no note to write
  TVoiceCandidate candidate;
  std::string title;    // its name as the MML title would hold it, CP932
  int transpose = 0;    // semitones added to its notes
};

/// What the import did, for the front ends to word.
struct TImportSummary {
  std::string fileName;                 // as the options give it
  int format = 0;
  int tracks = 0;                       // read
  int division = 0;                     // ticks a quarter note
  double fileBpm = 0;                   // the file's tempo that holds most of the piece
  bool tempoAsked = false;              // the phone's tempo came with the options
  bool part = false;                    // bars were asked for: these
  int64_t fromBar = 0;
  int64_t toBar = 0;
  std::vector<TMidiTempo> otherTempos;  // the file's tempos not near it, in order, kept at their speed
  std::vector<TMidiTempo> briefTempos;  // those too brief to keep (rubato), played at its tempo
  std::vector<TImportedVoice> voices;   // kept, in the order of their tracks
  int offered = 0;                      // the voices the file offers
  TImportCounts counts;
  std::vector<TMidiWarning> warnings;   // the reader's
};

/// What an import gives.
struct TImport {
  bool ok = false;
  TImportError error;                // when not ok
  std::string mml;                   // CP932, CR LF lines; comments as ImportMml gives them
  TImportSummary summary;
  TMelody melody;                    // the voices written, tempo and events
  int tempo = 0;                     // the phone's tempo chosen
  int scale = 0;                     // phone ticks a MIDI quarter note becomes: 24, 48 or 96
  int transpose = 0;                 // semitones added to the first voice's notes (to every note
                                     // but with TPitchFit::kVoice)
  // The file's bars (its time signatures', 4/4 before any) from the one the
  // MML starts in: numbered from 1 at the file's start, or, when the first
  // note is an upbeat, from 0 at its bar, the pickup, whose silence before
  // it is left out. With keepSilence, from 1 at the file's first bar (0
  // when that one is shorter than the next, a pickup of its own).
  TMmlBars bars;
};

/// The voices an import keeps when it is told none: maxVoices (clamped to
/// 1..kMaxImportVoices) of candidates by their score, leaving out those
/// that double another, as 1-based numbers in the order of their tracks
/// (TrackOrder). Every front end checks these first.
std::vector<int> DefaultVoices(const std::vector<TVoiceCandidate>& candidates,
                               int maxVoices = kDefaultImportVoices);

/// The most voices a front end's list shows: a file may offer tens of
/// thousands (65,535 tracks), which no one picks from one by one and which
/// take a list long to build.
constexpr int kMaxListedVoices = 200;

/// The voices a list of candidates shows: all of them, or the voices the
/// import may keep by itself (DefaultVoices) and the busiest of the rest
/// up to kMaxListedVoices, as 1-based numbers in the file's order. The
/// rest are too quiet to matter and are counted, not listed.
std::vector<int> ListedVoices(const std::vector<TVoiceCandidate>& candidates);
/// The voices an import under options keeps, as 1-based numbers of
/// candidates in the order of their tracks (TrackOrder): those named, each
/// once, or DefaultVoices when none are. What a chooser shows checked.
std::vector<int> KeptVoices(const std::vector<TVoiceCandidate>& candidates, const TImportOptions& options);

/// Voices as numbers (1-based, of candidates) in the order their tracks are written:
/// the likeliest melody, the bass, then the rest in the file's order.
std::vector<int> TrackOrder(const std::vector<TVoiceCandidate>& candidates, std::vector<int> numbers);

/// Whether a track's name says nothing of the piece, as sequencers name
/// tracks by themselves: blank, "Control track", "Conductor", "Untitled",
/// "Track 3", "New track", "Sequence 1", "Staff-2", "MIDI 01".
bool IsGenericName(const std::string& name);

/// The bytes of CP932 text a title can hold: printable ASCII but the
/// quote, pairs that have a JIS code, half-width kana; blanks at the ends
/// left out.
std::string TitleBytes(const std::string& cp932);

/// The voices of file, in the order of tracks and channels, ranked.
std::vector<TVoiceCandidate> ListVoices(const TMidiFile& file, bool splitChords = false);

/// The MML of file under options, with no comments. Its title is the first
/// track name not IsGenericName, else the file's name, as bytes (a front
/// end's ImportMidiMml decodes them).
TImport ImportMidi(const TMidiFile& file, const TImportOptions& options);

/// The MML of an import that is ok: its title, comments (CP932 lines, each
/// after "; ", a line break in one made a blank) and tracks, their lines
/// by its bars; barComment, when given, the text of every few lines'
/// comment of the bar number (WriteMmlTrack).
std::string ImportMml(const TImport& imported, const std::vector<std::string>& comments,
                      const std::function<std::string(int64_t)>& barComment = nullptr);

#endif  // KESTRUNE_MELODY_UMIDIIMPORT_H_
