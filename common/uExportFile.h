// The sound and the notes of a melody saved as files other programs play,
// whole or not at all, as melody files are saved.
#ifndef KESTRUNE_FRONTEND_UEXPORTFILE_H_
#define KESTRUNE_FRONTEND_UEXPORTFILE_H_

#include <string>

#include "uQktReader.h"

/// The sound of melody as a WAV file at path through TSafeSave; false with
/// reason, the system's or why the sound makes no WAV file, and then an old
/// file at path is as it was.
bool SaveWavFile(const std::string& path, const TMelody& melody, std::string& reason);

/// melody as a Standard MIDI File at path through TSafeSave; false as
/// SaveWavFile.
bool SaveMidiFile(const std::string& path, const TMelody& melody, std::string& reason);

#endif  // KESTRUNE_FRONTEND_UEXPORTFILE_H_
