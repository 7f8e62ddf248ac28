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
/// tempo, the tempos not kept, the transposition, each voice kept, those
/// left out, what the grid and the range changed, and the reader's
/// warnings.
std::vector<std::string> ImportSummaryLines(const TImport& imported,
                                            TSummaryReader reader = TSummaryReader::kChooser);
/// The same lines in CP932, as the MML's comments hold them.
std::vector<std::string> ImportSummaryLinesCp932(const TImport& imported,
                                                 TSummaryReader reader = TSummaryReader::kChooser);

/// ImportMidi of file under options with the summary as the MML's
/// comments: what every front end imports.
TImport ImportMidiMml(const TMidiFile& file, const TImportOptions& options);

#endif  // KESTRUNE_COMMON_UMIDIIMPORTTEXT_H_
