#include "uMMLScanner.h"

#include "uQktFormat.h"

namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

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

// The command each byte starts, looked up: it is asked of every command.
struct TCommandKinds {
  TCommandKind of[256];
};
constexpr TCommandKinds MakeCommandKinds() {
  TCommandKinds t{};
  for (int c = 0; c < 256; ++c) t.of[c] = c <= 0x20 ? TCommandKind::kBlank : TCommandKind::kUnknown;
  t.of[0] = TCommandKind::kEnd;
  for (const TCommandByte& b : kCommandBytes) t.of[static_cast<unsigned char>(b.byte)] = b.kind;
  return t;
}
constexpr TCommandKinds kCommandKinds = MakeCommandKinds();

// number ['.']
void ReadLengthParts(std::string_view text, std::size_t* cursor, TCommand& command) {
  const std::size_t start = *cursor;
  command.number = ReadNumber(text, cursor);
  command.digits = *cursor - start;
  if (CharAt(text, *cursor) == '.') {
    command.dot = true;
    ++*cursor;
  }
}

// The semitone of each note letter, C = 0, looked up by the letter.
constexpr char kNoteLetters[] = "c d ef g a b";  // a letter's place is its semitone
struct TSemitones {
  int8_t of[256];
};
constexpr TSemitones MakeSemitones() {
  TSemitones t{};
  for (int semitone = 0; semitone < 12; ++semitone) {
    const char letter = kNoteLetters[semitone];
    if (letter != ' ') t.of[static_cast<unsigned char>(letter)] = static_cast<int8_t>(semitone);
  }
  return t;
}
constexpr TSemitones kSemitones = MakeSemitones();

}  // namespace

int LetterSemitone(char letter) { return kSemitones.of[static_cast<unsigned char>(letter)]; }

int ReadNumber(std::string_view text, std::size_t* cursor) {
  int value = 0;
  for (; IsDigit(CharAt(text, *cursor)); ++*cursor) {
    // Past 255 the value is only "too large", however long the run goes on.
    if (value < 256) value = value * 10 + (text[*cursor] - '0');
  }
  return value < 256 ? value : -1;
}

TCommand ScanCommand(std::string_view text, std::size_t offset) {
  TCommand command;
  command.offset = offset;
  const unsigned char c = CharAt(text, offset);
  command.kind = kCommandKinds.of[c];
  if (command.kind == TCommandKind::kEnd) return command;
  command.letter = static_cast<char>(c);
  std::size_t cursor = offset + 1;
  switch (command.kind) {
    case TCommandKind::kBlank:
      for (unsigned char b = CharAt(text, cursor); b != 0 && b <= 0x20; b = CharAt(text, cursor)) {
        ++cursor;
      }
      break;
    case TCommandKind::kComment:
      cursor = text.size();
      break;
    case TCommandKind::kNote:
      // One sign at most: a second one is a command of its own, and no command.
      if (const unsigned char sign = CharAt(text, cursor); sign == '+' || sign == '-') {
        command.sign = sign == '+' ? 1 : -1;
        ++cursor;
      }
      ReadLengthParts(text, &cursor, command);
      // Only an "&" that touches the length ties.
      if (CharAt(text, cursor) == '&') {
        command.tie = true;
        ++cursor;
      }
      break;
    case TCommandKind::kRest:
    case TCommandKind::kDefault:
      ReadLengthParts(text, &cursor, command);
      break;
    case TCommandKind::kOctave:
    case TCommandKind::kTempo:
    case TCommandKind::kIgnored: {
      const std::size_t start = cursor;
      command.number = ReadNumber(text, &cursor);
      command.digits = cursor - start;
      break;
    }
    case TCommandKind::kUnknown:
      // A double-byte character is one character, to point at and to skip.
      if (qkt::IsLeadByte(c) && cursor < text.size()) ++cursor;
      break;
    case TCommandKind::kEnd:
    case TCommandKind::kOctaveDown:
    case TCommandKind::kOctaveUp:
      break;
  }
  command.length = cursor - offset;
  return command;
}

std::vector<TCommand> ScanLine(std::string_view text) {
  std::vector<TCommand> commands;
  for (std::size_t at = 0;;) {
    const TCommand command = ScanCommand(text, at);
    if (command.kind == TCommandKind::kEnd) return commands;
    commands.push_back(command);
    at += command.length;
  }
}
