/*
 * Builds, at compile time, a table of what each byte means to the scanner and uses it to cut MML
 * text into commands. ScanCommand looks up the byte at offset and passes notes, rests and numbered
 * commands to the reader for their shape; it measures blanks, comments and single characters
 * itself. ScanLine gathers these through ForEachCommand, which advances by each command's length,
 * so every kind but kEnd must cover at least one byte.
 */
#include "uMMLScanner.h"

#include "uQktFormat.h"

namespace {

// The bytes that start a command, and the command each starts.
struct TCommandByte {
  char byte;
  TCommandKind kind;
};
constexpr TCommandByte kCommandBytes[] = {
    {'c', TCommandKind::kNote},       {'d', TCommandKind::kNote},    {'e', TCommandKind::kNote},
    {'f', TCommandKind::kNote},       {'g', TCommandKind::kNote},    {'a', TCommandKind::kNote},
    {'b', TCommandKind::kNote},       {'r', TCommandKind::kRest},    {'o', TCommandKind::kOctave},
    {'<', TCommandKind::kOctaveDown}, {'>', TCommandKind::kOctaveUp}, {'l', TCommandKind::kDefault},
    {'t', TCommandKind::kTempo},      {';', TCommandKind::kComment},
    // "Q" in upper case only: "q" is no command.
    {'@', TCommandKind::kIgnored},    {'Q', TCommandKind::kIgnored}, {'m', TCommandKind::kIgnored},
    {'n', TCommandKind::kIgnored},    {'s', TCommandKind::kIgnored}, {'v', TCommandKind::kIgnored},
};

// The note letters, each at the place of its semitone, C = 0.
constexpr char kNoteLetters[] = "c d ef g a b";

}  // namespace

namespace scan {

constexpr TByteTable MakeByteTable() {
  TByteTable t{};
  for (int c = 0; c < 256; ++c) {
    t.kind[c] = c <= 0x20 ? TCommandKind::kBlank : TCommandKind::kUnknown;
    // Byte 0 is kept out of the blank class, so a run of blanks stops at the text's end, where
    // TText reads 0.
    t.classes[c] = c == 0 ? kEndByte : c <= 0x20 ? kBlankByte : c >= '0' && c <= '9' ? kDigitByte : 0;
  }
  // The loop above made byte 0 a blank; left so, ForEachCommand would never meet kEnd.
  t.kind[0] = TCommandKind::kEnd;
  for (const TCommandByte& b : kCommandBytes) t.kind[static_cast<unsigned char>(b.byte)] = b.kind;
  t.sign[static_cast<unsigned char>('+')] = 1;
  t.sign[static_cast<unsigned char>('-')] = -1;
  for (int semitone = 0; semitone < 12; ++semitone) {
    const char letter = kNoteLetters[semitone];
    // Other bytes keep 0, the same as 'c', so a lookup means something only for note letters; 'g'
    // at index 7 gives 7.
    if (letter != ' ') t.semitone[static_cast<unsigned char>(letter)] = static_cast<int8_t>(semitone);
  }
  return t;
}
// The header's extern declaration gives this table external linkage, which constexpr alone would
// not.
constexpr TByteTable kBytes = MakeByteTable();

}  // namespace scan

int ReadNumber(std::string_view text, std::size_t* cursor) { return scan::Number(scan::TText{text}, cursor); }

TCommand ScanCommand(std::string_view bytes, std::size_t offset) {
  const scan::TText text{bytes};
  const TCommandKind kind = CommandKindOf(text[offset]);
  // Notes and the blanks between them are most of a line: asked first.
  if (kind == TCommandKind::kNote) return scan::Note(text, offset);
  if (kind == TCommandKind::kBlank) {
    TCommand blank = scan::Start(kind, text, offset);
    blank.length = scan::BlankEnd(text, offset + 1) - offset;
    return blank;
  }
  switch (kind) {
    case TCommandKind::kEnd: {
      TCommand end;
      end.offset = offset;
      return end;
    }
    case TCommandKind::kNote:
      return scan::Note(text, offset);
    case TCommandKind::kRest:
    case TCommandKind::kDefault:
      return scan::Lengthed(kind, text, offset);
    case TCommandKind::kOctave:
    case TCommandKind::kTempo:
    case TCommandKind::kIgnored:
      return scan::Numbered(kind, text, offset);
    case TCommandKind::kBlank:
    case TCommandKind::kComment:
    case TCommandKind::kOctaveDown:
    case TCommandKind::kOctaveUp:
    case TCommandKind::kUnknown:
      break;
  }
  TCommand command = scan::Start(kind, text, offset);
  std::size_t cursor = offset + 1;
  if (kind == TCommandKind::kComment) cursor = bytes.size();
  // A double-byte character is one character, to point at and to skip.
  if (kind == TCommandKind::kUnknown && qkt::IsLeadByte(static_cast<unsigned char>(command.letter)) &&
      cursor < bytes.size()) {
    // For 0x81 0x40 the length becomes 2; otherwise 0x40 would be scanned next as an '@' command.
    // A lead byte at the very end stays 1 long.
    ++cursor;
  }
  command.length = cursor - offset;
  return command;
}

std::vector<TCommand> ScanLine(std::string_view text) {
  std::vector<TCommand> commands;
  // The visitor always returns true, so unknown characters are listed and scanning goes on after
  // them.
  ForEachCommand(text, [&](const TCommand& command) {
    commands.push_back(command);
    return true;
  });
  return commands;
}
