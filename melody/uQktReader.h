// Reads a melody file back: the title as CP932 text, and each block as a
// voice of notes and rests. Nothing is guessed: a file that does not follow
// the layout gets a message naming the byte offset and what was expected.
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

/// Reads a whole melody file; false with error set ("offset N: ...") when
/// it does not follow the layout.
bool ReadMelody(std::string_view bytes, TMelody& melody, std::string& error);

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
