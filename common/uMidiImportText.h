// The MIDI reader's and the import's findings in words, from the message
// catalogue: the core gives codes and numbers, and every front end shows
// these same texts.
#ifndef KESTRUNE_COMMON_UMIDIIMPORTTEXT_H_
#define KESTRUNE_COMMON_UMIDIIMPORTTEXT_H_

#include <string>
#include <vector>

#include "uMidiFile.h"
#include "uMidiImport.h"

/// Who reads a summary: a person choosing voices in a list (the import
/// dialog, the page, the MML file's comments), or one at the command line,
/// who is told its options.
enum class TSummaryReader { kChooser, kCommandLine };

/// The reader's error, "オフセット N：..." (UTF-8).
std::string MidiReadErrorText(const TMidiReadError& error);
/// The reader's warning (UTF-8).
std::string MidiWarningText(const TMidiWarning& warning);
/// Why an import gave no MML (UTF-8).
std::string ImportErrorText(const TImportError& error);

/// Why a voice ranks where it does, in a few words: what it is to the
/// import (melody, bass), then what says so.
std::string VoiceReasonText(const TVoiceCandidate& v);

/// The summary of an import that is ok, a line each (UTF-8): the file, the
/// tempo, the other tempos (kept at their speed, or too brief), the transposition, each voice kept, those
/// left out, what the grid and the range changed, and the reader's
/// warnings.
std::vector<std::string> ImportSummaryLines(const TImport& imported,
                                            TSummaryReader reader = TSummaryReader::kChooser);
/// The same lines in CP932, as the MML's comments hold them.
std::vector<std::string> ImportSummaryLinesCp932(const TImport& imported,
                                                 TSummaryReader reader = TSummaryReader::kChooser);

/// A MIDI name (a track's, a file's) as CP932: its bytes read as UTF-8,
/// Shift_JIS or Latin-1 (with Windows' 0x80..0x9F), whichever they are
/// all through, in that order; a character CP932 has not becomes the
/// nearest it has ("Für" "Fur", "Æ" "AE", "–" "-"), or is left out.
std::string MidiNameCp932(const std::string& bytes);

/// ImportMidi of file under options with the summary as the MML's
/// comments, bar numbers every few lines, and the title and the voices'
/// names decoded (MidiNameCp932): the first track name not IsGenericName,
/// else the file's name. What every front end imports.
TImport ImportMidiMml(const TMidiFile& file, const TImportOptions& options);

#endif  // KESTRUNE_COMMON_UMIDIIMPORTTEXT_H_
