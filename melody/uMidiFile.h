// A melody as the bytes of a Standard MIDI File, kept apart from writing
// files so a front end without files (the web page) builds it as well.
#ifndef KESTRUNE_MELODY_UMIDIFILE_H_
#define KESTRUNE_MELODY_UMIDIFILE_H_

#include <string>

#include "uQktReader.h"

/// Sets file to a Standard MIDI File of melody: one track per voice, with
/// its tempo; ties sustained, rests as time between notes; false with error
/// set when the tempo cannot be written or there are more than 65535
/// tracks.
bool MidiFileBytes(const TMelody& melody, std::string& file, std::string& error);

#endif  // KESTRUNE_MELODY_UMIDIFILE_H_
