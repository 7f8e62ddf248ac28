// What an import sounds like and how long it lasts, for the import's
// choosers: the MML compiled and read back as the phone plays it, with
// voices soloed or muted, and the MIDI file's own length beside it.
#ifndef KESTRUNE_COMMON_UIMPORTPREVIEW_H_
#define KESTRUNE_COMMON_UIMPORTPREVIEW_H_

#include <cstdint>
#include <string>
#include <vector>

#include "uMidiFile.h"
#include "uMidiImport.h"
#include "uQktReader.h"

/// Seconds file lasts, to its last end of track or note, through its own
/// tempo map (a quarter note 500,000 microseconds until a tempo says else).
double MidiSeconds(const TMidiFile& file);

/// Seconds melody's sound lasts, as RenderMelody makes it.
double MelodySeconds(const TMelody& melody);

/// The voices heard of those kept (numbers of ListVoices): the soloed ones
/// when any is, else all, less the muted; in the order of kept.
std::vector<int> HeardVoices(const std::vector<int>& kept, const std::vector<int>& muted,
                             const std::vector<int>& soloed);

/// The MML of imported, which is ok, compiled and read back, every track of
/// a voice not in heard made rests of the same length (so the sound lasts
/// as long); false with error (UTF-8) when it does not compile.
bool PreviewMelody(const TImport& imported, const std::vector<int>& heard, TMelody& melody,
                   std::string& error);

/// Seconds the sound of imported, which is ok, lasts on the phone; 0 when
/// its MML does not compile.
double ImportSeconds(const TImport& imported);

/// "元の曲 N 秒、取り込み後 M 秒" (UTF-8), seconds to a tenth.
std::string ImportLengthsText(double midiSeconds, double importSeconds);

#endif  // KESTRUNE_COMMON_UIMPORTPREVIEW_H_
