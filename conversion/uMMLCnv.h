// TMMLConv turns the lines of one MML source file into one melody file.
//
// The conversion runs in stages, each in a file of its own:
//
//   uMMLScanner  a track line's text -> commands, each with its place
//   uMMLParser   ParseLine: commands -> note events, with the running state
//                and the phone's limits applied
//   uMMLEncoder  CompileLine: ParseLine, then events -> block body codes
//   uMMLCnv      Compile: the title, every track line read once for each
//                track it names, then the tempo rule, the blocks, and the
//                one message of a failure, in the order of the tracks
//   uHenkanJ     EncodeTitle: the title in 7-bit JIS
//   uMMLAllErrors  CheckAllErrors: the same reading going on past each
//                error, for a Compile with FAllErrors set
//   uMMLFixes    AddFixes: the repairs of what Compile found, each safe
//                or suggested, given to its findings
//
// All text is CP932 bytes in std::string and is never converted; only the
// title is re-encoded, to 7-bit JIS, on its way into the output.
#ifndef KESTRUNE_CONVERSION_UMMLCNV_H_
#define KESTRUNE_CONVERSION_UMMLCNV_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "uQktFormat.h"
#include "uSourceList.h"

/// Result codes; 0 is success. CompileLine returns 1 to 130; the next three
/// are Compile's own failures, and the rest its warnings and notes, which
/// stand beside the result and never change it. Only CodeText turns them
/// into text.
enum : int {
  kSuccess = 0,
  kUnknownCommand = 1,         // a byte no command accepts at that place
  kInvalidLength = 2,          // a length outside 1..192 ticks
  kPitchOutOfRange = 3,        // a note outside 0..95, or "o" outside 1..8
  kLengthNotSupported = 64,    // the phone cannot play that length
  kPitchNotSupported = 65,     // outside FMinNote..FMaxNote
  kTripletNotSupported = 128,  // a note of 4, 8, 16 or 32 ticks
  kRestNotReproducible = 129,  // a rest leaving 1..11 ticks after its pieces
  kNoteNotReproducible = 130,  // a note leaving 1..11 ticks after its pieces
  kNoSource = 256,             // the source list has no lines
  kTempoNotAllowed = 257,      // the first block's tempo is none of the four
  kTempoDiffers = 258,         // a later block's tempo is not the first's
  kNoSeparator = 512,          // "A t125 c": a blank where the TAB should be
  kLowerCaseTracks = 513,      // "a<TAB>c": lower-case letters name no track
  kLaterTitle = 514,           // a title line after the first
  kIndentedTitle = 515,        // " #TITLE": neither a title nor compiled
  kUnclosedTitle = 516,        // "#TITLE" without its two quotes
  kTitleNotJis = 517,          // a title character with no JIS X 0208 code
  kTitleDropped = 518,         // a title byte that is written as nothing
  kLooksLikeUtf8 = 519,        // the file is UTF-8, not Shift_JIS
  kEmptyMelody = 520,          // no note or rest in any track
  kTransposeHint = 521,        // note: "-t N" brings every note into range
  kPieceTooWide = 522,         // note: the piece spans more than the phone
  kMoreWarnings = 530,         // the number of warnings past the ones listed
  // Notes of the check that goes on past the first error (FAllErrors).
  kLengthsAllowed = 523,       // note: the lengths the phone plays
  kRangeAllowed = 524,         // note: the phone's range, o4c to o6b
  kOctavesAllowed = 525,       // note: "o" takes 1 to 8
  kTemposAllowed = 526,        // note: the four tempos
  kDidYouMean = 527,           // note: a slip's likely meaning, in replacement
  kTripletLength = 528,        // note: the length number %d is a triplet's
  kMoreErrors = 529,           // note: %d errors more than are listed
  // The texts of related places.
  kLengthSetHere = 768,        // the "l" whose default length a note used
  kOctaveSetHere = 769,        // the "o", "<" or ">" that gave the octave
  kFileTempoSetHere = 770,     // the "t" of the first block's tempo
  // The texts of fixes (TFix::code): what each does, %d its argument, %s
  // its first edit's text.
  kFixSeparator = 1024,        // safe: the blanks after the track names become a TAB
  kFixUpperCaseTracks = 1025,  // safe: the track names in upper case
  kFixUnindentTitle = 1026,    // safe: the blanks before "#TITLE" removed
  kFixQuoteTitle = 1027,       // safe: the title between double quotes
  kFixMeant = 1028,            // safe: an unknown run replaced by %s, its likely meaning
  kFixShiftJis = 1029,         // safe: the file's text in Shift_JIS
  kFixOctavesUp = 1030,        // suggested: the whole piece %d octaves up
  kFixOctavesDown = 1031,      // suggested: the whole piece %d octaves down
  kFixLength = 1032,           // suggested: the length %s, the nearest the phone plays
  kFixTempo = 1033,            // suggested: every "t" of the piece %d
};

/// The most errors the check that goes on past the first lists.
constexpr std::size_t kMaxListedErrors = 100;

/// What every track pass starts from: octave 4, quarter notes.
constexpr int kTrackOctave = 4;
constexpr int kTrackDefaultLength = 48;

/// The rest marker in byte 0 of a note event.
constexpr uint8_t kRestMarker = 0xFF;
/// Bit 7 of byte 0 of a note event: the note is tied to the next one.
constexpr uint8_t kTieFlag = 0x80;

/// Where a command stands in the text it was read from, in bytes.
struct TSpan {
  std::size_t offset = 0;
  std::size_t length = 0;
};

/// Where the commands of one line stand, as ParseLine and CompileLine found
/// them, for the messages that point at a command.
struct TLinePlaces {
  bool withEvents = false;    // set to have events filled
  std::vector<TSpan> events;  // the command of each event, in order
  TSpan failed;               // the command the line's result code is about
  bool hasTempo = false;      // the line has a "t" command
  TSpan tempo;                // its last one
};

enum class TSeverity : uint8_t { kError, kWarning, kNote };

/// How sure a fix is: a safe one keeps the music the text meant, so it may
/// be applied unasked; a suggested one changes the music, for a person to
/// choose.
enum class TFixKind : uint8_t { kSafe, kSuggested };

/// One edit of the source: bytes [offset, offset + length) of line become
/// text (CP932).
struct TEdit {
  int line = -1;
  std::size_t offset = 0;
  std::size_t length = 0;
  std::string text{};
};

/// A repair of a diagnostic: its edits are applied together, and never
/// overlap. code names the text that says what it does (kFixSeparator ...),
/// filled in with argument. A kFixShiftJis fix (of kLooksLikeUtf8) edits
/// every line that holds a byte beyond ASCII, the whole line each time, to
/// the same text in Shift_JIS, a byte-order mark dropped; the converter
/// knows no character table, so it gives that fix no edits, and the shared
/// layer that decodes text fills them in (or drops the fix when a character
/// has no Shift_JIS code). A fix without edits is no repair.
struct TFix {
  TFixKind kind = TFixKind::kSafe;
  int code = kSuccess;
  std::vector<TEdit> edits{};
  int argument = 0;  // the number its text names
};

/// One finding of Compile, and where in the source it is.
struct TDiagnostic {
  int code = kSuccess;
  TSeverity severity = TSeverity::kError;
  int line = -1;           // index into FSource; -1 when it has no place
  std::size_t offset = 0;  // bytes into that line, untrimmed
  std::size_t length = 0;  // bytes of the command; 0 for a place, not a command
  int argument = 0;        // the number a note's text names
  /// Places elsewhere that the failing value came from, each with the code
  /// of its text (kLengthSetHere ...).
  struct TRelated {
    int code = kSuccess;
    int line = -1;
    std::size_t offset = 0;
    std::size_t length = 0;
  };
  std::vector<TRelated> related{};
  std::string replacement{};  // kDidYouMean: the bytes its place likely meant
  std::vector<TFix> fixes{};  // none, one, or a choice of repairs
};

/// One note or rest that Compile wrote, with the place of its command: for
/// a view that leads from a note back to its MML.
struct TPlacedEvent {
  int track = 0;           // 0 for "A" ... 26 for "["
  uint8_t byte0 = 0;       // the note event: note number and tie flag, or kRestMarker
  uint8_t ticks = 0;
  int line = 0;            // index into FSource
  std::size_t offset = 0;  // bytes into that line, untrimmed
  std::size_t length = 0;  // bytes of the command
};

/// A kind's capability masks in the order of the length classes, with 0
/// for the lengths of no class first.
using TLengthMasks = std::array<uint8_t, 4>;

class TMMLConv {
 public:
  /// Gives every field its value after construction (see below).
  TMMLConv() = default;
  virtual ~TMMLConv() = default;

  /// Appends the melody file for *FSource to output and sets title; false
  /// at the first failure, with exactly one message appended to the errors
  /// and its diagnostic to the diagnostics.
  bool Compile(std::string& output, std::string& title);
  /// The converter's own error list; never cleared, so a second Compile adds.
  const std::vector<std::string>& GetErrors() const { return FErrors; }
  /// Where the message of a failure is, and the warnings and notes beside
  /// it, in the order found; never cleared.
  const std::vector<TDiagnostic>& GetDiagnostics() const { return FDiagnostics; }

  /// Parses one track line and appends its block body codes to track;
  /// places, when given, learns where the line's commands stand.
  int CompileLine(std::string_view text, std::string& track, TLinePlaces* places = nullptr);
  /// Appends the codes of note events (2 bytes each) to track; failed, when
  /// given, gets the index of the event that a non-zero result is about.
  int EncodeEvents(const std::string& events, std::string& track, std::size_t* failed = nullptr);
  /// Appends one 2-byte note event per note or rest of text to events.
  int ParseLine(std::string_view text, std::string& events, TLinePlaces* places = nullptr);
  /// Whether the phone plays a note (or rest) of length ticks, by the masks.
  bool IsSupportedLength(int length, bool rest) const;
  /// The masks IsSupportedLength reads for notes, or for rests.
  TLengthMasks LengthMasks(bool rest) const;
  /// Appends the title section, in 7-bit JIS, for a CP932 title.
  void EncodeTitle(const std::string& title, std::string& output) const;

  std::vector<std::string> FErrors;
  /// Borrowed: the caller keeps the source lines alive for all of Compile.
  const TSourceList* FSource = nullptr;
  int32_t FDefaultLength = 0;  // ticks; set by "l"
  int32_t FOctave = 0;         // MML octave 1..8; "o", "<", ">"
  int32_t FTempo = 0;          // last "t"; runs on across track passes
  int8_t FTranspose = 0;       // semitones added to every note
  uint8_t FMinNote = 0;
  uint8_t FMaxNote = 94;
  // Capability masks; bit 7 accepts every length of the class.
  uint8_t FNoteLengths = 0x80;
  uint8_t FNoteDotted = 0x80;
  uint8_t FNoteTriplets = 0x80;
  uint8_t FRestLengths = 0x80;
  uint8_t FRestDotted = 0x80;
  uint8_t FRestTriplets = 0x80;
  int32_t FOutOctave = 0;  // octave the block written so far leaves the phone in
  /// When set, Compile appends every note and rest of the blocks it writes,
  /// block by block and in order; a failing track's are left out.
  std::vector<TPlacedEvent>* FEvents = nullptr;
  /// When set, a failing Compile goes on checking (CheckAllErrors): its
  /// result, output and message stay as they are, and the other errors
  /// with their notes follow its diagnostics, in file order.
  bool FAllErrors = false;

  /// Where the parser hands the events of a line it compiles to the encoder
  /// as its event buffer fills, when their places are not asked for: so a
  /// long line needs no buffer of all its events. The encoder's first
  /// failure is kept; a failure the parser finds later on the line comes
  /// first, as when the line is parsed whole before it is encoded.
  struct TEventSink {
    TMMLConv& conv;
    std::string* codes;
    std::size_t at;               // where the codes end
    // When set, codes is pieces' last, and the codes go on in a new one,
    // twice as large up to pieceSize, when it lacks room: none moves.
    std::vector<std::string>* pieces = nullptr;
    std::size_t pieceSize = 0;
    std::size_t taken = 0;        // events handed over so far
    int rc = kSuccess;            // the encoder's first failure
    std::size_t failed = 0;       // its event, counted from the line's first
    void Take(const char* events, std::size_t count);
  };

 private:
  // One track's running state while the source is read once, in file
  // order, with the 27 tracks side by side; what the order of the passes
  // decides is settled from these afterwards.
  struct TTrackPass {
    // The block body so far, in pieces that stay where they are as it
    // grows, so that a large piece leaves no moved-out copies behind.
    std::vector<std::string> codes;
    std::size_t size = 0;  // of the body
    int32_t defaultLength = kTrackDefaultLength;
    int32_t octave = kTrackOctave;
    int32_t outOctave = qkt::kBlockOctave;
    int firstLine = -1;
    bool failed = false;  // a line failed: the track reads no further
    TDiagnostic failure;
    bool hasTempo = false;  // a "t" was read, and the last one is here
    int32_t tempo = 0;
    TDiagnostic tempoPlace;
    std::size_t events = 0;  // in FPlaced, when FEvents is set
  };

  // A track line of the stretch of the source being read: its text from
  // the separator on, and where that stands.
  struct TStretchLine {
    std::string_view text;
    uint32_t line = 0;    // as TDiagnostic::line, which is an int
    uint32_t offset = 0;  // as TTrackLine::offset
  };

  void InstallPhoneProfile();
  // ParseLine, EncodeEvents and CompileLine writing from byte at of their
  // buffer on, whose bytes past what they write stay as room: *written
  // gets where that ends. inSource: text is followed by a byte from 0 to
  // 32 and more of the source (TSourceList::HasBytesAfter), as a padded
  // text is, and is read uncopied.
  int ParseLineAt(std::string_view text, std::string& events, std::size_t at, std::size_t* written,
                  TLinePlaces* places, TEventSink* sink = nullptr, bool inSource = false);
  // ParseLineAt of count lines (count >= 1), one after another, as one
  // line: the running state goes on from each to the next, and the first
  // error ends them all. Their texts are read where they stand (inSource),
  // or the one line's from copy, with zeros after it. tempoLine, when
  // given with places, gets the index of the last line with a "t";
  // places->tempo is its last.
  int ParseLinesAt(const TStretchLine* lines, std::size_t count, const char* copy, std::string& events,
                   std::size_t at, std::size_t* written, TLinePlaces* places, TEventSink* sink,
                   std::size_t* tempoLine);
  int EncodeEventsAt(const char* events, std::size_t count, std::string& codes, std::size_t at,
                     std::size_t* written, std::size_t* failed);
  // With pieces, codes is its last, and the codes may go on into new ones
  // of up to pieceSize bytes: *written is where they end in the last.
  int CompileLineAt(std::string_view text, std::string& codes, std::size_t at, std::size_t* written,
                    TLinePlaces* places, bool inSource = false, std::vector<std::string>* pieces = nullptr,
                    std::size_t pieceSize = 0);
  // The most room the codes of so many events take while they are
  // written, from any octave.
  static std::size_t CodeRoom(std::size_t events);
  // Adds a short line's codes to the track's last piece, or a new one.
  static void AppendCodes(TTrackPass& pass, std::string_view codes);

  /// Compiles the text of line k, which stands at byte at of it, for track s.
  void CompileTrackLine(int s, std::size_t k, std::string_view text, std::size_t at, TTrackPass& pass,
                        TLinePlaces& places);
  /// Compiles a stretch's lines of track s, in order, until one fails.
  void CompileTrackLines(int s, const std::vector<TStretchLine>& lines, TTrackPass& pass, TLinePlaces& places);
  /// Compiles the short lines [first, last) for pass as one text: parsed
  /// all, then encoded all, so that what each line would cost on its own
  /// is paid once. False, with pass and FTempo as they were, when any fails.
  bool CompileShortLines(const TStretchLine* first, const TStretchLine* last, TTrackPass& pass);
  void Fail(const TDiagnostic& diagnostic, const std::string& message);
  // Adds what CheckAllErrors finds beside the failure at FDiagnostics[failure].
  void AppendAllErrors(std::size_t failure);

  std::vector<TDiagnostic> FDiagnostics;
  std::string FLineText;    // the text ParseLine reads, padded, kept for its room
  std::string FLineEvents;  // CompileLine's event buffer; past its events, room
  std::vector<TPlacedEvent> FPlaced;  // Compile's events in file order, for FEvents
  std::string FLineCodes;   // short lines' codes, on their way to a track; then room
  TLinePlaces FRunPlaces;   // where a run of short lines' tempo stands
  // Which lengths the phone plays, by ticks: bit 0 a note's, bit 1 a
  // rest's. Worked out again only when the masks it was made from change,
  // as every note and rest asks.
  struct TSupportedLengths {
    uint64_t masks = ~uint64_t{0};  // the six masks, a byte each; none yet
    std::array<uint8_t, qkt::kWholeNote + 1> of{};
  };
  TSupportedLengths FSupported;
  const TSupportedLengths& SupportedLengths();
};

/// The message Compile appends for an error: "Error:(k)" and the text for
/// a line's, the text alone for the others.
std::string ErrorMessage(const TDiagnostic& diagnostic);
/// The message text of a result code; empty for a code without one.
std::string CodeText(int code);
/// The text of a diagnostic, without "Error:(k)": its code's, with the
/// number it names (%d) and its replacement (%s) filled in.
std::string DiagnosticText(const TDiagnostic& diagnostic);
/// The text of a fix: its code's, with its argument (%d) and its first
/// edit's text (%s) filled in.
std::string FixText(const TFix& fix);

#endif  // KESTRUNE_CONVERSION_UMMLCNV_H_
