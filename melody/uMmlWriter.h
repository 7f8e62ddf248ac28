// Writes voices of notes and rests as MML the way a person writes it:
// default lengths where they save writing, relative octaves, a space
// between bars and a new line every four bars, so that an error later
// points at a short line. The decompiler and the MIDI import share it.
#ifndef KESTRUNE_MELODY_UMMLWRITER_H_
#define KESTRUNE_MELODY_UMMLWRITER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "uQktReader.h"

/// The track lines of voice, track letter track (0 for "A"): CP932, CR LF
/// after each line. tempo > 0 writes "t" first. Each event is written as
/// the phone's lengths largest first, joined by ties, so it compiles to the
/// pieces the compiler itself writes.
std::string WriteMmlTrack(int track, int tempo, const std::vector<TMelodyEvent>& events);

/// A piece's bars: where each starts, in ticks from the first written
/// (the first at 0, ascending; after the last, bars of the last one's
/// length), and the number each is known by.
struct TMmlBars {
  std::vector<long> starts;
  std::vector<int64_t> numbers;  // one for each start
};

/// How often a bar's number is written, in lines.
constexpr int kBarCommentLines = 4;

/// As WriteMmlTrack, with the lines and the spaces at bars: lines of bars
/// 1-4, 5-8... (a pickup, bar 0, on its own), a rest that crosses a bar
/// line split there; barComment, when given, gives the text of a comment
/// line (CP932, ';' first) of the number of the next line's first bar, put
/// before the first line (but bar 1's) and every kBarCommentLines lines'
/// bars after (bars 17, 33...).
std::string WriteMmlTrack(int track, int tempo, const std::vector<TMelodyEvent>& events, const TMmlBars& bars,
                          const std::function<std::string(int64_t)>& barComment = nullptr);

/// MIDI keys lowest to highest as MML names their notes, "o3a–o5a"
/// (qkt::NoteRangeName): the range a voice offered for import spans.
std::string KeyRangeName(int lowest, int highest);

#endif  // KESTRUNE_MELODY_UMMLWRITER_H_
