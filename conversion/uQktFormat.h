// The melody file's codes and byte layout.
//
//   file   := title-section block*
//   title  := ASCII bytes 0x20..0x7E
//             | ESC $ B (row cell)+ ESC ( B       JIS X 0208
//             | SO kana+ SI                       JIS X 0201 katakana, 7-bit
//   block  := ESC $ D [tempo] body SI
//   tempo  := "!+" (94) | "!*" (107) | nothing (125) | "!(" (150)
//   body   := (octave | note ['"'] | rest)+       every byte 0x21..0x63
//   octave := "!$" -> 5 | "!#" -> one lower | "!" '"' -> one higher
//   note   := 0x34 + 4 * semitone + length code   0x34..0x63
//   rest   := '#' 12 | '$' 24 | '%' 48 | '&' 96   ticks
//
// Every block body starts in octave 5. No byte of the file is above 0x7F.
#ifndef KESTRUNE_CONVERSION_UQKTFORMAT_H_
#define KESTRUNE_CONVERSION_UQKTFORMAT_H_

#include <cstdint>

namespace qkt {

/// The tracks a file can hold, one block each at most, named by the
/// selectors "A" to "Z" and then "[", the byte after "Z", in block order.
constexpr int kTracks = 27;
constexpr char kFirstTrack = 'A';

/// Ticks of a whole note; an MML length n is kWholeNote / n ticks.
constexpr int kWholeNote = 192;

/// Shift codes and escape sequences, written as C strings for appending.
constexpr char kShiftOut = '\x0E';               // SO: enter JIS X 0201 kana
constexpr char kShiftIn = '\x0F';                // SI: leave kana; ends a block
constexpr char kEnterKanji[] = "\x1B$B";         // ESC $ B
constexpr char kLeaveKanji[] = "\x1B(B";         // ESC ( B
constexpr char kBlockStart[] = "\x1B$D";         // ESC $ D
constexpr char kBlockEnd = kShiftIn;

/// Octave commands inside a block body.
constexpr char kOctaveFive[] = "!$";
constexpr char kOctaveDown[] = "!#";
constexpr char kOctaveUp[] = "!\"";
/// The octave every block body starts in.
constexpr int kBlockOctave = 5;

/// Written right after a note code: joins the note's pieces, or ties it on.
constexpr char kContinuation = '"';

/// Note code of the C piece of length code 0; each semitone adds 4.
constexpr uint8_t kNoteCodeBase = 0x34;

/// One piece of a longer note or rest, largest first.
struct Piece {
  int ticks;
  uint8_t lengthCode;  // added to the note code
  char restCode;
};
constexpr Piece kPieces[] = {
    {96, 3, '&'},
    {48, 2, '%'},
    {24, 1, '$'},
    {12, 0, '#'},
};
constexpr int kShortestPiece = 12;

/// The note code of one piece: 4 * (semitone + 13) + length code.
constexpr char NoteCode(int semitone, uint8_t lengthCode) {
  return static_cast<char>(kNoteCodeBase + 4 * semitone + lengthCode);
}

/// The tempos the phone plays, and the code each block carries.
struct Tempo {
  int value;
  const char* code;
};
constexpr Tempo kTempos[] = {
    {94, "!+"},
    {107, "!*"},
    {125, ""},
    {150, "!("},
};

/// The block code for tempo, or nullptr when the phone has no such tempo.
constexpr const char* TempoCode(int tempo) {
  for (const Tempo& t : kTempos) {
    if (t.value == tempo) return t.code;
  }
  return nullptr;
}

}  // namespace qkt

#endif  // KESTRUNE_CONVERSION_UQKTFORMAT_H_
