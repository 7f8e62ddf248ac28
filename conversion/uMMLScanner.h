// The scanner: a track line's MML text -> commands, one at a time, each
// with its parts and its place. It knows the shape of every command and
// nothing of what a command means; the parser judges lengths and pitches,
// and an editor can colour a line from the same commands.
//
//   line     -> command*
//   command  -> blank | comment | note | rest | octave | '<' | '>'
//             | default | tempo | ignored | unknown
//   blank    -> (byte 1..32)+
//   comment  -> ';' byte*                      to the end of the text
//   note     -> letter ['+'|'-'] number ['.'] ['&']
//   letter   -> 'c'|'d'|'e'|'f'|'g'|'a'|'b'
//   rest     -> 'r' number ['.']
//   octave   -> 'o' number
//   default  -> 'l' number ['.']
//   tempo    -> 't' number
//   ignored  -> ('@'|'Q'|'m'|'n'|'s'|'v') number
//   number   -> digit*
//   unknown  -> any other character: one byte, or a CP932 lead byte and
//               the byte after it
//
// A byte 0 ends the text as its end does. Commands are case-sensitive.
#ifndef KESTRUNE_CONVERSION_UMMLSCANNER_H_
#define KESTRUNE_CONVERSION_UMMLSCANNER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

enum class TCommandKind : uint8_t {
  kEnd,         // the end of the text, or a byte 0
  kBlank,       // control bytes and blanks, skipped
  kComment,     // ";" and the rest of the text
  kNote,        // c d e f g a b
  kRest,        // r
  kOctave,      // o
  kOctaveDown,  // <
  kOctaveUp,    // >
  kDefault,     // l: the default length
  kTempo,       // t
  kIgnored,     // @ Q m n s v: a number the phone has no use for
  kUnknown,     // no command
};

/// One command of a line, as written.
struct TCommand {
  TCommandKind kind = TCommandKind::kEnd;
  char letter = 0;       // the command's first byte
  int8_t sign = 0;       // a note's "+" (1) or "-" (-1)
  int number = 0;        // ReadNumber's value: 0 without digits, -1 for 256 and up
  std::size_t digits = 0;  // how many digits the number was written with
  bool dot = false;      // "." after a length
  bool tie = false;      // "&" right after a note's length
  std::size_t offset = 0;  // where the command starts in the text
  std::size_t length = 0;  // its bytes, 0 for kEnd
};

/// The byte at 0-based position in text, or 0 past its end.
inline unsigned char CharAt(std::string_view text, std::size_t position) {
  return position < text.size() ? static_cast<unsigned char>(text[position]) : 0;
}

/// The semitone a note letter names, C = 0 to B = 11.
inline int LetterSemitone(char letter);

/// Reads the digits at *cursor and moves it past them: their value, 0 when
/// there is no digit, -1 when it is 256 or more however many digits.
int ReadNumber(std::string_view text, std::size_t* cursor);

/// The command that starts at offset; kEnd at the end of the text.
TCommand ScanCommand(std::string_view text, std::size_t offset);

/// Every command of text up to its end, for an editor; kEnd is left out.
std::vector<TCommand> ScanLine(std::string_view text);

/// Calls visit with each command ScanLine would list, in order, until it
/// returns false: a line of any length is read without a list of it.
template <typename Visit>
void ForEachCommand(std::string_view text, Visit visit) {
  for (std::size_t at = 0;;) {
    const TCommand command = ScanCommand(text, at);
    if (command.kind == TCommandKind::kEnd || !visit(command)) return;
    at += command.length;
  }
}

// The scanner by pieces, for a reader that has looked at a command's first
// byte already and so knows its kind: CommandKindOf tells it, and the
// Scan... of that kind reads the rest. ScanCommand is the two together.
namespace scan {

/// What each byte is to the scanner, looked up: asked of every byte.
enum TByteClass : uint8_t {
  kEndByte = 1,    // byte 0
  kBlankByte = 2,  // 1..32
  kDigitByte = 4,  // '0'..'9'
};
struct TByteTable {
  TCommandKind kind[256];
  uint8_t classes[256];
  int8_t semitone[256];  // of a note letter
  int8_t sign[256];      // of a note's '+' (1) and '-' (-1)
};
extern const TByteTable kBytes;  // filled where the commands are listed

/// A text as the readers below take it: a byte past its end reads as 0.
struct TText {
  std::string_view bytes;
  unsigned char operator[](std::size_t position) const { return CharAt(bytes, position); }
};
/// A text whose end is a byte from 0 to 32, which ends every command but
/// a run of blanks, followed by kTextPadding - 1 bytes more at least: read
/// without asking where it ends. No reader takes a part past such a byte;
/// a note or a length is read as the 8 bytes at its start, and the others
/// look one byte past it at most. A copy is padded with kTextPadding zeros.
constexpr std::size_t kTextPadding = 8;
struct TPaddedText {
  const char* bytes;
  unsigned char operator[](std::size_t position) const { return static_cast<unsigned char>(bytes[position]); }
};

// The digit a byte is, or 10 and up for any other byte: one subtraction
// and one comparison instead of a look-up, as every number asks twice.
inline unsigned DigitOf(unsigned char c) { return static_cast<unsigned>(c) - '0'; }

template <typename Text>
inline bool IsDigitAt(const Text& text, std::size_t position) {
  return DigitOf(text[position]) < 10;
}

// number -> digit*
template <typename Text>
inline int Number(const Text& text, std::size_t* cursor) {
  // Nearly every number has two digits at most: those two are taken in
  // without asking after each whether it was there.
  const unsigned d0 = DigitOf(text[*cursor]);
  const unsigned d1 = DigitOf(text[*cursor + 1]);
  const unsigned first = d0 < 10;
  const unsigned second = first & (d1 < 10);
  // Both values are made and one is picked, with no branch to mispredict:
  // whether a length has one digit or two is as good as random.
  const unsigned one = d0 * first;
  const unsigned two = one * 10 + d1;
  int value = static_cast<int>(second != 0 ? two : one);
  *cursor += first + second;
  for (; IsDigitAt(text, *cursor); ++*cursor) {  // a third digit and on
    // Past 255 the value is only "too large", however long the run goes on.
    if (value < 256) value = value * 10 + static_cast<int>(DigitOf(text[*cursor]));
  }
  return value < 256 ? value : -1;
}

template <typename Text>
inline TCommand Start(TCommandKind kind, const Text& text, std::size_t offset) {
  TCommand command;
  command.kind = kind;
  command.offset = offset;
  command.letter = static_cast<char>(text[offset]);
  return command;
}

// number, after the command's letter
template <typename Text>
inline void NumberPart(const Text& text, std::size_t* cursor, TCommand& command) {
  const std::size_t start = *cursor;
  command.number = Number(text, cursor);
  command.digits = *cursor - start;
}

// number ['.']
template <typename Text>
inline void LengthPart(const Text& text, std::size_t* cursor, TCommand& command) {
  NumberPart(text, cursor, command);
  command.dot = text[*cursor] == '.';
  *cursor += command.dot ? 1 : 0;
}

/// note -> letter ['+'|'-'] number ['.'] ['&']
template <typename Text>
inline TCommand Note(const Text& text, std::size_t offset) {
  TCommand command = Start(TCommandKind::kNote, text, offset);
  std::size_t cursor = offset + 1;
  // One sign at most: a second one is a command of its own, and no command.
  command.sign = kBytes.sign[text[cursor]];
  cursor += command.sign != 0 ? 1 : 0;
  LengthPart(text, &cursor, command);
  // Only an "&" that touches the length ties.
  command.tie = text[cursor] == '&';
  cursor += command.tie ? 1 : 0;
  command.length = cursor - offset;
  return command;
}

/// rest -> 'r' number ['.'] ; default -> 'l' number ['.']
template <typename Text>
inline TCommand Lengthed(TCommandKind kind, const Text& text, std::size_t offset) {
  TCommand command = Start(kind, text, offset);
  std::size_t cursor = offset + 1;
  LengthPart(text, &cursor, command);
  command.length = cursor - offset;
  return command;
}

/// octave, tempo, ignored -> letter number
template <typename Text>
inline TCommand Numbered(TCommandKind kind, const Text& text, std::size_t offset) {
  TCommand command = Start(kind, text, offset);
  std::size_t cursor = offset + 1;
  NumberPart(text, &cursor, command);
  command.length = cursor - offset;
  return command;
}

// A padded text's notes and lengths are read from the 8 bytes at their
// start as one word: every part is found from masks of all the bytes at
// once, so where a command ends waits on one load and not on one for each
// of its parts. A number of three digits or more is read byte by byte.
namespace word {

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kLowNibbles = 0x0F * kOnes;

inline uint64_t Load(const char* bytes) {
  uint64_t w;
  std::memcpy(&w, bytes, sizeof w);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap64(w);  // byte 0 is the low one
#endif
  return w;
}

inline unsigned ByteAt(uint64_t w, unsigned i) { return static_cast<unsigned>(w >> (8 * i)) & 0xFF; }

// Bit 4 of each byte that is no digit: its high nibble is not 3, or its
// low one is 10 and up. No sum carries into the next byte.
inline uint64_t NotDigits(uint64_t w) {
  const uint64_t high = (((w >> 4) & kLowNibbles) ^ (3 * kOnes)) + kLowNibbles;
  const uint64_t low = (w & kLowNibbles) + 6 * kOnes;
  return (high | low) & (0x10 * kOnes);
}

// number ['.'] from byte first of w on; *next gets the byte after it.
// False for a number of three digits or more.
inline bool LengthPart(uint64_t w, unsigned first, TCommand& command, unsigned* next) {
  // The masks are of the whole word, made while the sign is still being
  // looked at; shifting the word first would make them wait for it.
  const uint64_t after = NotDigits(w) >> (8 * first);
  const unsigned digits = after == 0 ? 8 : static_cast<unsigned>(__builtin_ctzll(after)) / 8;
  if (digits > 2) return false;
  // Both values are made and masks pick one, so that no compiler makes a
  // branch of it: whether a length has one digit or two is as good as
  // random.
  const unsigned d0 = ByteAt(w, first) - '0';
  const unsigned d1 = ByteAt(w, first + 1) - '0';
  const unsigned two = 0u - static_cast<unsigned>(digits == 2);
  const unsigned any = 0u - static_cast<unsigned>(digits != 0);
  command.number = static_cast<int>((((10 * d0 + d1) & two) | (d0 & ~two)) & any);
  command.digits = digits;
  unsigned at = first + digits;
  command.dot = ByteAt(w, at) == '.';
  *next = at + command.dot;
  return true;
}

}  // namespace word

/// note -> letter ['+'|'-'] number ['.'] ['&'], from a padded text.
inline TCommand Note(const TPaddedText& text, std::size_t offset) {
  const uint64_t w = word::Load(text.bytes + offset);
  TCommand command = Start(TCommandKind::kNote, text, offset);
  const unsigned plus = word::ByteAt(w, 1) == '+';
  const unsigned minus = word::ByteAt(w, 1) == '-';
  command.sign = static_cast<int8_t>(static_cast<int>(plus) - static_cast<int>(minus));
  unsigned next = 0;
  if (!word::LengthPart(w, 1 + plus + minus, command, &next)) return Note<TPaddedText>(text, offset);
  command.tie = word::ByteAt(w, next) == '&';
  command.length = next + command.tie;
  return command;
}

/// rest -> 'r' number ['.'] ; default -> 'l' number ['.'], from a padded text.
inline TCommand Lengthed(TCommandKind kind, const TPaddedText& text, std::size_t offset) {
  const uint64_t w = word::Load(text.bytes + offset);
  TCommand command = Start(kind, text, offset);
  unsigned next = 0;
  if (!word::LengthPart(w, 1, command, &next)) return Lengthed<TPaddedText>(kind, text, offset);
  command.length = next;
  return command;
}

/// blank -> (byte 1..32)+ ; where the run ends.
template <typename Text>
inline std::size_t BlankEnd(const Text& text, std::size_t offset) {
  while ((kBytes.classes[text[offset]] & kBlankByte) != 0) ++offset;
  return offset;
}
/// The same, at end at the latest: a text read where it stands may be
/// followed by blanks that are not its own.
template <typename Text>
inline std::size_t BlankEnd(const Text& text, std::size_t offset, std::size_t end) {
  while (offset < end && (kBytes.classes[text[offset]] & kBlankByte) != 0) ++offset;
  return offset;
}

}  // namespace scan

inline int LetterSemitone(char letter) { return scan::kBytes.semitone[static_cast<unsigned char>(letter)]; }

/// The command a byte starts.
inline TCommandKind CommandKindOf(unsigned char c) { return scan::kBytes.kind[c]; }

#endif  // KESTRUNE_CONVERSION_UMMLSCANNER_H_
