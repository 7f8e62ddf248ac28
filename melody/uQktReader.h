// Reads a melody file back: the title as CP932 text, and each block as a
// voice of notes and rests. Nothing is guessed: a file that does not follow
// the layout gets a fault naming the byte offset, what was expected there
// and the byte found; the front ends word it.
#ifndef KESTRUNE_MELODY_UQKTREADER_H_
#define KESTRUNE_MELODY_UQKTREADER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// One note or rest of a voice. A note's pieces, joined by continuation
/// bytes, make one event as long as they follow the largest-first order the
/// compiler writes; a continuation after the last piece ties it on.
struct TMelodyEvent {
  bool rest = false;
  uint8_t note = 0;  // qkt::NoteNumber(octave, semitone); 0 for a rest
  int ticks = 0;     // qkt::kWholeNote a whole note
  bool tied = false; // a continuation byte follows the last piece
};

/// One block of the file: the tempo (quarter notes a minute) and its events.
struct TVoice {
  int tempo = 0;
  std::vector<TMelodyEvent> events;
};

struct TMelody {
  std::string title;  // CP932, as it stood between the quotes, but see below
  std::vector<TVoice> voices;
  /// Pairs of the title that are no CP932 character's (a lead byte before a
  /// byte that is no trail byte, or last in the title): read as bytes that
  /// give the same pair, which need not be the bytes the title had.
  int titleNonCharacters = 0;
  /// Blocks after the qkt::kTracks-th, which the compiler never writes: read
  /// and checked, but left out of voices, so nothing plays or writes them.
  int droppedBlocks = 0;
};

/// What the reader expected where it stopped.
enum class TQktFault {
  kNone = 0,
  kTitleCharacter,  // a title character or ESC $ D
  kKanjiPair,       // a kanji pair or ESC ( B
  kKanaByte,        // a JIS X 0201 kana byte or SI
  kBlockStart,      // ESC $ D
  kBodyCodeOrEnd,   // a block body code or SI
  kBodyCode,        // a block body code: a block holds at least one
  kOctaveCommand,   // an octave command after its prefix
  kOctaveRange,     // an octave within qkt::kLowestOctave to kHighestOctave
  kContinuation,    // a note code before the continuation byte
  kBodyByte,        // an octave command, a note, a rest or SI
  kFirstTempo,      // the tempo of the first block
};

struct TQktReadError {
  TQktFault fault = TQktFault::kNone;
  std::size_t offset = 0;  // of the byte where reading stopped
  int found = -1;          // that byte, -1 at the end of the file
};

/// Reads a whole melody file; false with error set when it does not follow
/// the layout.
bool ReadMelody(std::string_view bytes, TMelody& melody, TQktReadError& error);

/// What a pair of a title's kanji mode stands for.
enum class TTitlePair {
  kNone,         // the title writer never writes it
  kCharacter,    // a CP932 double-byte character
  kNoCharacter,  // a lead byte and a byte that is no trail byte
};

/// The Shift_JIS bytes (lead high, trail low) that the title writer turns
/// into pair (row high, cell low). A CP932 character's pair gives that
/// character; another pair the writer writes gives bytes that write it
/// again and that a title can hold (no '"', CR, LF or NUL).
TTitlePair JisToSJis(uint16_t pair, uint16_t& sjis);

#endif  // KESTRUNE_MELODY_UQKTREADER_H_
