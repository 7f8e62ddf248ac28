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
int LetterSemitone(char letter);

/// Reads the digits at *cursor and moves it past them: their value, 0 when
/// there is no digit, -1 when it is 256 or more however many digits.
int ReadNumber(std::string_view text, std::size_t* cursor);

/// The command that starts at offset; kEnd at the end of the text.
TCommand ScanCommand(std::string_view text, std::size_t offset);

/// Every command of text up to its end, for an editor; kEnd is left out.
std::vector<TCommand> ScanLine(std::string_view text);

#endif  // KESTRUNE_CONVERSION_UMMLSCANNER_H_
