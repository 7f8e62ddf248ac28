// The message catalogue: every text the front ends show or write, by an id,
// in UTF-8. A text is made CP932 only where it goes into a CP932 line (the
// compile command's log, an imported MML file's comments). Texts take their
// values as "%1" to "%9", filled by Fill, so a sentence keeps its word order
// whatever goes into it. The converter's own messages stay with its
// {code, text} table.
#ifndef KESTRUNE_COMMON_UMESSAGES_H_
#define KESTRUNE_COMMON_UMESSAGES_H_

#include <initializer_list>
#include <string>
#include <string_view>

enum class TMessage {
  // Files.
  kCannotOpen,            // %1 the file's name
  kCannotCreate,          // %1 the file's name
  kOutputIsInput,         // %1 the file's name
  kMadeMelodyUnreadable,  // %1 the reader's error
  kOutOfMemory,
  kReadLimit,             // %1 the system's reason, %2 the limit in GiB

  // The compile command's log lines, written in CP932.
  kLogTitle,    // followed by the title
  kLogSize,     // %1 bytes
  kLogWritten,
  kLogFailed,
  kLogNoTitle,
  kWarningLead,  // before a warning's text
  kNoteLead,     // before a note's text

  // The window and the import dialog.
  kDisclaimer,
  kVersionText,
  kPlaying,  // followed by the title
  kStopped,
  kNoAudio,
  kWavWritten,
  kMidiWritten,
  kQktUnreadable,   // the reader's error follows on a line of its own
  kMidiUnreadable,  // the reader's error follows on a line of its own
  kMidiImported,
  kUnsaved,         // %1 the piece's name
  kUntitled,
  kCannotSave,      // a caption
  kNoVoiceChosen,
  kCannotImport,    // the import's reason follows

  // The MIDI reader's errors: kMidiAt, %1 the offset and %2 one of these,
  // which take the reader's numbers as %1 and %2.
  kMidiAt,
  kMidiTooLarge,        // %1 the file's bytes, %2 the most read
  kMidiRiffNotRmid,
  kMidiNoDataChunk,
  kMidiDataChunkTooLong,  // %1 its bytes
  kMidiNoHeader,
  kMidiHeaderTooShort,
  kMidiUnknownFormat,   // %1 the format
  kMidiSmpteTime,
  kMidiNoDivision,
  kMidiNoTracks,
  kMidiFileEnds,        // %1 the track, %2 the tracks the header names
  kMidiTrackCut,        // %1 the track, %2 the tracks the header names
  kMidiChunkTooLong,    // %1 its bytes, %2 the bytes left
  kMidiLongDelta,
  kMidiTooLate,         // %1 the latest tick
  kMidiNoEvent,
  kMidiNoMetaType,
  kMidiLongLength,
  kMidiEventTooLong,    // %1 its bytes
  kMidiSystemMessage,
  kMidiNoStatus,
  kMidiNoData,
  kMidiDataTooHigh,
  // The reader's warnings.
  kMidiNotesEnded,      // %1 the track
  kMidiNoEndOfTrack,    // %1 the track
  kMidiFirstSequence,   // %1 the sequences
  kMidiTracksPast,      // %1 the tracks the header names

  // The import's errors.
  kImportNoNotes,
  kImportNoSuchVoice,     // %1 the voice, %2 the voices offered
  kImportTooManyVoices,   // %1 the most
  kImportBadTempo,        // %1 the tempo asked for
  kImportTooLong,         // %1 the most bars, %2 the tempo
  kImportOutOfRange,      // %1 the note, %2 its tick, %3 bar, %4 beat, %5 the voice
  kImportNothingLongEnough,
  kVoiceLabel,            // %1 the track, %2 the channel
  kVoiceLayer,            // %1 the layer, after kVoiceLabel
  kImportBadScale,        // %1 the scale asked for

  // The import's summary, also the comments of the MML it writes.
  kSummaryFrom,         // %1 the file, %2 format, %3 tracks, %4 ticks a quarter note
  kSummaryAMidiFile,    // the file, when it has no name
  kSummaryTempo,        // %1 the file's tempo, %2 the phone's, %3 the scale
  kSummaryTempoAsked,   // as kSummaryTempo, the phone's tempo given
  kScaleQuarter,
  kScaleEighth,
  kScaleHalf,
  kSummaryTempos,       // %1 the tempos not kept
  kSummaryTempoAt,      // %1 the tempo, %2 its tick
  kSummaryListSeparator,
  kSummaryMore,         // %1 how many more
  kSummaryTranspose,    // %1 semitones
  kSummaryVoice,        // %1 number, %2 track letter, %3 label, %4 name, %5 notes, %6 none long enough
  kSummaryNotWritten,   // in place of a track letter
  kSummaryVoiceName,    // %1 the name
  kSummaryNoneLongEnough,
  kSummaryLeftOut,      // %1 left out, %2 offered
  kSummaryLeftOutCli,   // as kSummaryLeftOut, naming the command's options
  kSummaryCounts,       // %1 hidden, %2 merged, %3 dropped, %4 off the grid, %5 folded
  kSummaryVoiceShift,   // %1 semitones, after a voice moved apart from the first
  kSummaryShifted,      // %1 notes moved to the next free grid step, after kSummaryCounts

  kCount
};

/// The text of id, UTF-8.
const char* MessageText(TMessage id);
/// The text of id as CP932 bytes.
std::string MessageCp932(TMessage id);
/// pattern with "%1" to "%9" replaced by the values in turn; a "%" before
/// anything else stays.
std::string Fill(std::string_view pattern, std::initializer_list<std::string> values);
/// The text of id, filled.
std::string MessageOf(TMessage id, std::initializer_list<std::string> values);

#endif  // KESTRUNE_COMMON_UMESSAGES_H_
