// Writes voices of notes and rests as MML the way a person writes it:
// default lengths where they save writing, relative octaves, a space
// between bars and a new line every four bars, so that an error later
// points at a short line. The decompiler and the MIDI import share it.
#ifndef KESTRUNE_MELODY_UMMLWRITER_H_
#define KESTRUNE_MELODY_UMMLWRITER_H_

#include <string>
#include <vector>

#include "uQktReader.h"

/// The track lines of voice, track letter track (0 for "A"): CP932, CR LF
/// after each line. tempo > 0 writes "t" first. Each event is written as
/// the phone's lengths largest first, joined by ties, so it compiles to the
/// pieces the compiler itself writes.
std::string WriteMmlTrack(int track, int tempo, const std::vector<TMelodyEvent>& events);

/// MIDI keys lowest to highest as MML names their notes, "o3a–o5a"
/// (qkt::NoteRangeName): the range a voice offered for import spans.
std::string KeyRangeName(int lowest, int highest);

#endif  // KESTRUNE_MELODY_UMMLWRITER_H_
