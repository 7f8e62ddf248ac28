// TMMLConv turns the lines of one MML source file into one melody file.
//
// All text is CP932 bytes in std::string and is never converted; only the
// title is re-encoded, to 7-bit JIS, on its way into the output.
#ifndef KESTRUNE_CONVERSION_UMMLCNV_H_
#define KESTRUNE_CONVERSION_UMMLCNV_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "uSourceList.h"

/// Result codes of CompileLine; 0 is success. Only Compile turns them into text.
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
};

/// The rest marker in byte 0 of a note event.
constexpr uint8_t kRestMarker = 0xFF;
/// Bit 7 of byte 0 of a note event: the note is tied to the next one.
constexpr uint8_t kTieFlag = 0x80;

class TMMLConv {
 public:
  /// Gives every field its value after construction (see below).
  TMMLConv() = default;
  virtual ~TMMLConv() = default;

  /// Appends the melody file for *FSource to output and sets title; false
  /// at the first failure, with exactly one message appended to the errors.
  /// A large source is compiled on further threads as well, which are
  /// joined before Compile returns or throws.
  bool Compile(std::string& output, std::string& title);
  /// Compile, with the melody file left in pieces: the title section and the
  /// codes of each block in turn, appended to pieces, whose bytes one after
  /// another are those Compile appends. For a caller that writes the file
  /// out and needs no one string of it.
  bool CompilePieces(std::vector<std::string>& pieces, std::string& title);
  /// The converter's own error list; never cleared, so a second Compile adds.
  const std::vector<std::string>& GetErrors() const { return FErrors; }

  /// Parses one track line and appends its block body codes to track.
  int CompileLine(std::string_view text, std::string& track);
  /// Appends the codes of note events (2 bytes each) to track.
  int EncodeEvents(const std::string& events, std::string& track);
  /// Appends one 2-byte note event per note or rest of text to events.
  int ParseLine(std::string_view text, std::string& events);
  /// Whether the phone plays a note (or rest) of length ticks, by the masks.
  bool IsSupportedLength(int length, bool rest) const;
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
};

/// The message text of a CompileLine result code; empty for an unknown code.
std::string CodeText(int code);

#endif  // KESTRUNE_CONVERSION_UMMLCNV_H_
