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
  std::string title;  // CP932, as it stood between the quotes
  std::vector<TVoice> voices;
};

/// Reads a whole melody file; false with error set ("offset N: ...") when
/// it does not follow the layout.
bool ReadMelody(std::string_view bytes, TMelody& melody, std::string& error);

/// The Shift_JIS code of a JIS X 0208 code (row high, cell low, 0x21..0x7E).
uint16_t JisToSJis(uint16_t code);

#endif  // KESTRUNE_MELODY_UQKTREADER_H_
