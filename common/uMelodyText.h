// The melody tools' findings in words, from the message catalogue: the
// melody file reader's errors, what a decompiled file's MML could not keep,
// and why a melody makes no MIDI or RTTTL file. The core gives codes and
// numbers; every front end shows these same texts.
#ifndef KESTRUNE_COMMON_UMELODYTEXT_H_
#define KESTRUNE_COMMON_UMELODYTEXT_H_

#include <string>

#include "uDecompile.h"
#include "uMidiFile.h"
#include "uQktReader.h"
#include "uRtttl.h"
#include "uWavFile.h"

/// The reader's error, "オフセット N：...のはずが、0x1B です" (UTF-8).
std::string QktReadErrorText(const TQktReadError& error);
/// What the MML could not keep (UTF-8).
std::string LostText(const TLost& lost);
/// What is said of melody.droppedBlocks, UTF-8: the blocks from the 28th
/// are left out, of the MML, the sound and the MIDI file alike.
std::string DroppedBlocksText(const TMelody& melody);
/// Why MidiFileBytes made no file (UTF-8).
std::string MidiWriteErrorText(const TMidiWriteError& error);
/// Why RtttlText made no text (UTF-8).
std::string RtttlRefusalText(const TRtttlRefusal& refusal);

/// The voices RtttlText left out, told beside its file (UTF-8, without the
/// warning's lead); empty when it left none out.
std::string RtttlLeftOutText(const TRtttlLeftOut& left);

/// Why the sound of melody at sampleRate makes no WAV file, in hours
/// (UTF-8); empty when it fits.
std::string WavRefusalText(const TMelody& melody, int sampleRate);

/// ReadMelody with its error in words: what a front end calls.
bool ReadMelodyText(std::string_view bytes, TMelody& melody, std::string& error);

#endif  // KESTRUNE_COMMON_UMELODYTEXT_H_
