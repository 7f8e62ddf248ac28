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
#include <vector>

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
  kPlayTooLong,     // %1 the sound's hours, %2 the most hours the page plays
  kPlayRefused,     // %1 the browser's reason
  kPageWavTooLong,  // %1 the sound's hours, %2 the most hours of a WAV file the page makes
  kVoicesUnlisted,  // %1 how many voices the list leaves out
  kGuideCaption,    // the guide's menu item and its viewer's title
  kTemplatePiece,   // the MML of 新規作成(テンプレート): a title line and one track line
  kActNewTemplate,  // the command that starts one
  kCloseButton,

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
  kMidiSequencesInTurn, // %1 the sequences
  kMidiTracksPast,      // %1 the tracks the header names
  kMidiDataClipped,     // %1 the track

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
  kImportBadBars,         // %1 the first bar asked for, %2 the last
  kImportBarsPastEnd,     // %1 the first bar asked for, %2 the piece's last

  // The import's summary, also the comments of the MML it writes.
  kSummaryFrom,         // %1 the file, %2 format, %3 tracks, %4 ticks a quarter note
  kSummaryAMidiFile,    // the file, when it has no name
  kSummaryTempo,        // %1 the file's tempo, %2 the phone's, %3 the scale
  kSummaryTempoAsked,   // as kSummaryTempo, the phone's tempo given
  kScaleQuarter,
  kScaleEighth,
  kScaleHalf,
  kSummaryTempos,       // %1 the other tempos, kept at their speed
  kSummaryTempoAt,      // %1 the tempo, %2 its tick
  kSummaryBriefTempos,  // %1 the other tempos too brief to keep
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
  kSummaryLent,         // %1 notes on top of the piece put where a track rests, after kSummaryShifted
  kSummaryReplaced,     // %1 notes on top of the piece put for an accompaniment's note, after kSummaryLent
  kSummaryBars,         // %1 the first bar taken, %2 the last
  kBarComment,          // %1 the bar's number: the MML's comment every few lines

  // The melody file reader's errors: kQktAt, %1 the offset, %2 what was
  // expected (one of these), %3 the byte found; kQktAtEnd at the file's end.
  kQktAt,
  kQktAtEnd,
  kQktTitleCharacter,
  kQktKanjiPair,
  kQktKanaByte,
  kQktBlockStart,
  kQktBodyCodeOrEnd,
  kQktBodyCode,
  kQktOctaveCommand,
  kQktOctaveRange,
  kQktContinuation,
  kQktBodyByte,
  kQktFirstTempo,

  // What the MML of a melody file could not keep.
  kLostTitleQuote,
  kLostTitleNonCharacters,  // %1 how many
  kLostDroppedBlocks,       // %1 the first block left out, %2 how many
  kLostEmptyBlock,          // %1 the block
  kLostDoesNotCompile,
  kLostNotSameBytes,

  // Why a melody makes no MIDI file.
  kMidiWriteTempo,   // %1 the tempo
  kMidiWriteTracks,  // %1 the tracks
  kMidiWriteTooLong, // %1 the voice, %2 its ticks, %3 the most a MIDI file counts
  // Why a melody makes no WAV file.
  kWavTooLong,       // %1 the sound's hours, %2 the most a WAV file holds

  // Why a melody makes no RTTTL file. kRtttlPlace, %1 the track, %2 bar,
  // %3 beat, stands first in the refusals of one note or rest.
  kRtttlNoVoice,
  kRtttlNoSuchVoice,     // %1 the track, %2 the tracks there are
  kRtttlOnlyA,
  kRtttlUpTo,            // %1 the last track
  kRtttlLeftOut,         // %1 the track written, %2 the tracks with notes left out
  kExportVoiceLabel,     // the window's and the page's choice of the track written
  kExportVoiceItem,      // %1 the track
  kRtttlEmptyVoice,      // %1 the track
  kRtttlPlace,
  kRtttlRestLength,      // %1 the place, %2 the length, %3 kRtttlDurations
  kRtttlNoteRange,       // %1 the place, %2 the note
  kRtttlNoteLength,      // %1 the place, %2 the note, %3 the length, %4 kRtttlDurations
  kRtttlDurations,
  kRtttlTicks,           // %1 ticks no MML length makes

  // The command line's own lines and its usage errors.
  kStandardOutputIsTerminal,
  kCannotWriteStandardOutput,
  kCliListHeader,        // the --list table's header
  kCliListGoesWithImport,
  kCliDoesNotGoWith,     // %1 the option, %2 the mode
  kCliModeCompile,
  kCliFileOperand,
  kCliListAnd,           // between the last two options of a list
  kCliNoFile,
  kCliOutputOneFile,
  kCliStandardInputNeedsOutput,
  kCliExportOneFile,     // %1 the exporters' options
  kCliOneToStandardOutput,  // %1 the exporters' options
  kCliRtttlVoiceGoesWithRtttl,
  kCliAmbiguous,         // %1 the name, %2 the options it may be
  kCliUnknownOption,     // %1 the word
  kCliTakesNoValue,      // %1 the option
  kCliMissingValue,      // %1 the option
  kCliTakesPath,         // %1 the option
  kCliTransposeValue,
  kCliVoicesValue,
  kCliMaxVoicesValue,
  kCliFitValue,
  kCliBarsValue,
  kCliRtttlVoiceValue,
  kCliFormatValue,
  kCliNotMidi,           // %1 the import's option

  // The window's captions, buttons, dialogs and names for screen readers.
  kDisclaimerCaption,
  kVersionCaption,
  kYesButton,
  kNoButton,
  kSaveButton,
  kDiscardButton,
  kCancelButton,
  kOkButton,
  kFileLabel,
  kOpenMmlTitle,
  kSaveAsTitle,
  kViewQktTitle,
  kImportMidiTitle,
  kMmlFilter,
  kAllFilesFilter,
  kQktFilter,
  kMidiFilter,
  kEditorName,
  kLogName,
  kPianoRollName,
  kCheckName,
  kCannotSaveCharacter,  // %1 the line, %2 the character
  // The commands and menus the window adds.
  kActNew,
  kActSave,
  kActSaveAs,
  kActPlay,
  kActPlayFromCursor,
  kActStop,
  kActViewQkt,
  kActImportMidi,
  kActUndo,
  kActRedo,
  kActCut,
  kActCopy,
  kActPaste,
  kActSelectAll,
  kActFind,
  kActNextMark,
  kActChooseFix,
  kActApplySafeFixes,  // also the page's button
  kFixSafe,            // %1 what the fix does: a menu's entry
  kFixSuggested,       // %1 what the fix does, a change the user weighs first
  kNoFixHere,
  kActShowRoll,
  kMenuRecent,
  kMenuEdit,
  kMenuView,
  // The find bar.
  kFindLabel,
  kFindName,
  kFindClose,
  kFindCloseName,
  // The import dialog.
  kImportDialogTitle,    // %1 the file
  kVoicesLabel,
  kVoicesName,
  kVoiceColumn,
  kNameColumn,
  kNotesColumn,
  kRangeColumn,
  kVoiceItem,            // %1 the voice, %2 track, %3 channel
  kTempoName,
  kTempoLabel,
  kTransposeName,
  kTransposeSuffix,
  kTransposeLabel,
  kSummaryName,
  kPreviewButton,
  kPreviewName,
  kImportLengths,        // %1 the MIDI file's seconds, %2 the import's
  kSoloColumn,
  kMuteColumn,
  kBarRangeLabel,
  kFromBarName,
  kToBarName,
  kFromBarStart,
  kToBarEnd,
  kBarRangeTo,
  kKeepSilenceLabel,     // the box that keeps the silence before the first note

  // The page's status lines.
  kPageDownloaded,       // %1 the file
  kPagePlaying,
  kPagePlayingFromCursor,
  kPagePlayEnded,
  kPageNothingToPlay,
  kPageDownloadTitle,    // %1 the format
  kPageSaved,            // %1 the file
  kPageTooLarge,         // %1 the file, %2 the most MB
  kPageNotMml,           // %1 the file
  kPageLoaded,           // %1 the file
  kPageQktUnreadable,    // %1 the file, %2 the reader's error
  kPageChooseVoices,
  kPageMidiUnreadable,   // %1 the file, %2 the reader's error
  kPageVoice,            // %1 the voice
  kPageConverted,        // %1 the file
  kPageReady,
  kPageUntitled,
  kPageNotKept,
  kPageDiscard,          // %1 the file, %2 what is about to happen
  kPageNewPiece,
  kPageNew,
  kPageRenamed,          // %1 the new name
  kPageShareTooLarge,    // %1 the most KB, %2 the piece's bytes
  kPageShared,
  kPageCopied,
  kPageShareBroken,
  kPageOpenShared,       // %1 the piece's name
  kPageSharedKept,       // %1 the piece's name
  kPageSharedOpened,     // %1 the piece's name
  kPageOpenFile,         // %1 the file
  kPageGuidePieceOpened, // %1 the piece's file

  // Why --list ranks a voice where it does.
  kReasonMelody,  // the role, before the reason
  kReasonBass,
  kReasonName,
  kReasonPartName,
  kReasonLowest,
  kReasonDoubles,  // %1 the voice it doubles
  kReasonOnTop,  // %1 the share of time

  // The language server: what a command does, shown where it stands, and
  // the action that applies every safe fix.
  kLspNote,         // %1 track, %2 note, %3 MIDI key, %4 ticks, %5 milliseconds, %6 bar, %7 beat
  kLspRest,         // %1 track, %2 ticks, %3 milliseconds, %4 bar, %5 beat
  kLspNoteCommand,
  kLspRestCommand,
  kLspOctave,
  kLspOctaveDown,
  kLspOctaveUp,
  kLspDefault,
  kLspTempo,
  kLspIgnored,
  kLspComment,
  kLspTrackHead,    // %1 the tracks
  kLspTitle,
  kLspFixAll,
  // kestrune-cli --fix.
  kCliFixValue,
  kCliFixStandardInput,
  kFixNotMml,       // %1 the file
  kFixMade,         // %1 where (FILE:LINE:COLUMN, or FILE), %2 what the fix did
  kFixWritten,      // %1 the file, %2 how many fixes
  kFixNothing,      // %1 the file
  kFixUndone,       // %1 the round
  kFixWouldFix,     // %1 the file, %2 how many fixes: --diff

  kCount
};

/// The text of id, UTF-8.
const char* MessageText(TMessage id);
/// The text of id as CP932 bytes.
std::string MessageCp932(TMessage id);
/// pattern with "%1" to "%9" replaced by the values in turn; a "%" before
/// anything else stays.
std::string Fill(std::string_view pattern, std::initializer_list<std::string> values);
/// Fill with values known only when the program runs (the page's).
std::string Fill(std::string_view pattern, const std::vector<std::string>& values);
/// The text of id, filled.
std::string MessageOf(TMessage id, std::initializer_list<std::string> values);

#endif  // KESTRUNE_COMMON_UMESSAGES_H_
