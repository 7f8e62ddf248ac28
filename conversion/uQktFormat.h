// The melody file's codes and byte layout.
//
//   file   := title-section block*                at most one block per track,
//                                                 27 tracks "A".."Z" then "["
//   title  := ASCII bytes 0x20..0x7E
//             | ESC $ B (row cell)+ ESC ( B       JIS X 0208, row and cell 0x21..0x7E
//             | SO kana+ SI                       JIS X 0201 katakana, 7-bit 0x20..0x5F
//   block  := ESC $ D [tempo] body SI
//   tempo  := "!+" (94) | "!*" (107) | nothing (125) | "!(" (150)
//   body   := (octave | note ['"'] | rest)+       every byte 0x21..0x63
//   octave := "!$" -> 5 | "!#" -> one lower | "!" '"' -> one higher
//   note   := 0x34 + 4 * semitone + length code   0x34..0x63
//             length code 0 12 | 1 24 | 2 48 | 3 96 ticks
//   rest   := '#' 12 | '$' 24 | '%' 48 | '&' 96   ticks
//
// Every block body starts in octave 5. No byte of the file is above 0x7F.
// A whole note is 192 ticks, a quarter 48. A note number is
// 12 * (octave - 1) + semitone, octaves 1 to 8; the phone plays octaves 4
// to 6 (notes 36..71) and the lengths of kLengths, longer notes and rests
// being split into the pieces above.
#ifndef KESTRUNE_CONVERSION_UQKTFORMAT_H_
#define KESTRUNE_CONVERSION_UQKTFORMAT_H_

#include <cstdint>
#include <string>

namespace qkt {

/// Ticks of a whole note; an MML length n is kWholeNote / n ticks.
constexpr int kWholeNote = 192;
/// Ticks of a quarter note, the beat a tempo counts.
constexpr int kQuarterNote = kWholeNote / 4;

/// How many blocks a file holds at most: one per track, and the tracks are
/// selected by the letters kFirstSelector to kLastSelector.
constexpr int kTracks = 27;
/// The letters that select the tracks, in block order: "A" to "Z", then
/// "[", the code after "Z".
constexpr char kFirstSelector = 'A';
constexpr char kLastSelector = '[';
static_assert(kLastSelector - kFirstSelector + 1 == kTracks, "one letter per track");

/// The selector letter of track (0 for "A" ... kTracks - 1 for "[").
constexpr char Selector(int track) { return static_cast<char>(kFirstSelector + track); }
/// Whether c selects a track.
constexpr bool IsSelector(unsigned char c) { return c >= kFirstSelector && c <= kLastSelector; }

/// No byte of the file is above this.
constexpr unsigned char kLastByte = 0x7F;

/// Shift codes and escape sequences, written as C strings for appending.
constexpr char kShiftOut = '\x0E';               // SO: enter JIS X 0201 kana
constexpr char kShiftIn = '\x0F';                // SI: leave kana; ends a block
constexpr char kEnterKanji[] = "\x1B$B";         // ESC $ B
constexpr char kLeaveKanji[] = "\x1B(B";         // ESC ( B
constexpr char kBlockStart[] = "\x1B$D";         // ESC $ D
constexpr char kBlockEnd = kShiftIn;
/// The byte every escape sequence starts with.
constexpr char kEscape = '\x1B';

/// The title section's ASCII: printable bytes, written as they are.
constexpr unsigned char kAsciiFirst = 0x20;
constexpr unsigned char kAsciiLast = 0x7E;
constexpr bool IsAsciiByte(unsigned char c) { return c >= kAsciiFirst && c <= kAsciiLast; }

/// The row and cell bytes of a JIS X 0208 pair in kanji mode.
constexpr unsigned char kJisFirst = 0x21;
constexpr unsigned char kJisLast = 0x7E;
constexpr bool IsJisByte(unsigned char c) { return c >= kJisFirst && c <= kJisLast; }

/// A CP932 lead byte: it and the byte after it are one character, in the
/// title written as a JIS X 0208 pair.
constexpr bool IsLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
/// A byte that may end a CP932 double-byte character.
constexpr bool IsTrailByte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }
/// Whether a CP932 pair has a JIS X 0208 code; other pairs still write a
/// pair of 7-bit bytes, but not always row and cell bytes.
constexpr bool HasJisCode(unsigned char lead, unsigned char trail) {
  return ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEF)) &&
         IsTrailByte(trail);
}

/// A half-width katakana byte of the CP932 title, written in kana mode as
/// its 7-bit code: the byte without its top bit.
constexpr bool IsHalfWidthKana(unsigned char c) { return c >= 0xA0 && c <= 0xDF; }
/// The kana codes kana mode holds.
constexpr unsigned char kKanaFirst = 0x20;
constexpr unsigned char kKanaLast = 0x5F;
constexpr bool IsKanaCode(unsigned char c) { return c >= kKanaFirst && c <= kKanaLast; }
/// The kana code of a half-width katakana byte, and the byte of a kana code.
constexpr char KanaCode(unsigned char kana) { return static_cast<char>(kana & 0x7F); }
constexpr char KanaByte(unsigned char code) { return static_cast<char>(code | 0x80); }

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
/// The tempo of a block that carries no tempo code.
constexpr int kTempoWithoutCode = 125;

/// The block code for tempo, or nullptr when the phone has no such tempo.
constexpr const char* TempoCode(int tempo) {
  for (const Tempo& t : kTempos) {
    if (t.value == tempo) return t.code;
  }
  return nullptr;
}
static_assert(TempoCode(kTempoWithoutCode) != nullptr && *TempoCode(kTempoWithoutCode) == '\0',
              "the tempo without a code is in the table, with no code");

/// Every byte of a block body lies in kBodyFirst..kBodyLast, so neither ESC
/// nor SI can stand inside one.
constexpr unsigned char kBodyFirst = 0x21;

/// Octave commands inside a block body.
constexpr char kOctaveFive[] = "!$";
constexpr char kOctaveDown[] = "!#";
constexpr char kOctaveUp[] = "!\"";
/// The byte every octave command starts with.
constexpr char kOctavePrefix = '!';
/// The octave every block body starts in.
constexpr int kBlockOctave = 5;

/// Written right after a note code: joins the note's pieces, or ties it on.
constexpr char kContinuation = '"';

/// Note code of the C piece of length code 0; each semitone adds 4.
constexpr uint8_t kNoteCodeBase = 0x34;
/// The length codes of a semitone, 0 to kLengthCodes - 1.
constexpr int kLengthCodes = 4;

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
/// The largest piece, the only one that follows itself in a split.
constexpr int kLongestPiece = 96;
static_assert(kPieces[0].ticks == kLongestPiece &&
                  kPieces[sizeof kPieces / sizeof kPieces[0] - 1].ticks == kShortestPiece,
              "the pieces run from the longest to the shortest");

/// The ticks of the piece of a length code, or 0 for no length code.
constexpr int PieceTicks(int lengthCode) {
  for (const Piece& piece : kPieces) {
    if (piece.lengthCode == lengthCode) return piece.ticks;
  }
  return 0;
}
/// The ticks of the piece a rest code stands for, or 0 for any other byte.
constexpr int RestTicks(unsigned char code) {
  for (const Piece& piece : kPieces) {
    if (code == static_cast<unsigned char>(piece.restCode)) return piece.ticks;
  }
  return 0;
}

/// Semitones in an octave: 0 for C up to 11 for B.
constexpr int kOctaveSemitones = 12;

/// The note code of one piece: 4 * (semitone + 13) + length code.
constexpr char NoteCode(int semitone, uint8_t lengthCode) {
  return static_cast<char>(kNoteCodeBase + kLengthCodes * semitone + lengthCode);
}
/// The note code of b's longest piece, the last of the codes; the last
/// body byte too.
constexpr unsigned char kLastNoteCode = NoteCode(kOctaveSemitones - 1, kLengthCodes - 1);
constexpr unsigned char kBodyLast = kLastNoteCode;

/// Whether c is a note code.
constexpr bool IsNoteCode(unsigned char c) { return c >= kNoteCodeBase && c <= kLastNoteCode; }
/// What a note code holds.
struct NoteParts {
  int semitone;
  int lengthCode;
};
/// The semitone and length code of a note code.
constexpr NoteParts SplitNoteCode(unsigned char code) {
  return {(code - kNoteCodeBase) / kLengthCodes, (code - kNoteCodeBase) % kLengthCodes};
}

/// The octaves a note number can name: notes 0 to 95.
constexpr int kLowestOctave = 1;
constexpr int kHighestOctave = 8;
/// The note number of semitone in octave, and back.
constexpr int NoteNumber(int octave, int semitone) {
  return kOctaveSemitones * (octave - 1) + semitone;
}
constexpr int NoteOctave(int note) { return note / kOctaveSemitones + 1; }
constexpr int NoteSemitone(int note) { return note % kOctaveSemitones; }

/// The semitones as MML writes them, c to b.
constexpr const char* kSemitoneNames[kOctaveSemitones] = {"c", "c+", "d", "d+", "e", "f",
                                                          "f+", "g", "g+", "a", "a+", "b"};
/// A note number as MML names it, octave and letter: "o4a", "o5c+". Below
/// note 0 (a MIDI key too low for any octave) the octaves count on down,
/// "o0b", "o-1c".
inline std::string NoteName(int note) {
  const int semitone = (note % kOctaveSemitones + kOctaveSemitones) % kOctaveSemitones;
  return "o" + std::to_string(NoteOctave(note - semitone)) + kSemitoneNames[semitone];
}
/// Notes low to high, "o3a–o5a" (an en dash, UTF-8).
inline std::string NoteRangeName(int low, int high) {
  return NoteName(low) + "\xE2\x80\x93" + NoteName(high);
}

/// The octaves the phone plays, and their notes: c of the lowest to b of
/// the highest.
constexpr int kPhoneLowestOctave = 4;
constexpr int kPhoneHighestOctave = 6;
constexpr int kPhoneLowestNote = NoteNumber(kPhoneLowestOctave, 0);
constexpr int kPhoneHighestNote = NoteNumber(kPhoneHighestOctave, kOctaveSemitones - 1);

/// A length the phone plays a note or rest of, and the MML that writes it.
struct Length {
  int ticks;
  const char* mml;
};
/// All of them, longest first: taking the longest that fits again and
/// again splits a longer length into MML notes the phone plays.
constexpr Length kLengths[] = {
    {192, "1"}, {144, "2."}, {96, "2"}, {72, "4."},
    {48, "4"},  {36, "8."},  {24, "8"}, {12, "16"},
};

}  // namespace qkt

#endif  // KESTRUNE_CONVERSION_UQKTFORMAT_H_
