#include "uMMLCheck.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "uMMLLines.h"
#include "uMMLScanner.h"
#include "uQktFormat.h"

namespace {

constexpr std::size_t kTitleWord = 6;  // "#TITLE"


TDiagnostic Warning(int code, int line, std::size_t offset, std::size_t length) {
  return {code, TSeverity::kWarning, line, offset, length};
}

// Warnings past this many are only counted, in one last warning of how
// many more there are: a file may warn on each of its millions of lines.
constexpr std::size_t kWarningsShown = 100;

void Add(std::vector<TDiagnostic>& out, const TDiagnostic& warning) {
  if (out.size() < kWarningsShown) {
    out.push_back(warning);
  } else if (out.back().code != kMoreWarnings) {
    out.push_back({kMoreWarnings, TSeverity::kWarning, -1, 0, 0, 1});
  } else {
    ++out.back().argument;
  }
}

// Warns about each character of the title that is written as nothing, or
// as bytes that are no JIS X 0208 character.
void CheckTitle(std::string_view line, int k, const TTitleLine& title, std::vector<TDiagnostic>& out) {
  const std::string_view text = line.substr(title.offset, title.length);
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (qkt::IsAsciiByte(c) || qkt::IsHalfWidthKana(c)) {
      ++i;
      continue;
    }
    if (!qkt::IsLeadByte(c)) {
      Add(out, Warning(kTitleDropped, k, title.offset + i, 1));
      ++i;
      continue;
    }
    const bool pair = i + 1 < text.size() && qkt::IsTrailByte(static_cast<unsigned char>(text[i + 1]));
    // Rows 0xED-0xEE and from 0xF0 on are the extensions of CP932 that
    // JIS X 0208 lacks.
    if (!pair || (c >= 0xED && c <= 0xEE) || c >= 0xF0) {
      Add(out, Warning(kTitleNotJis, k, title.offset + i, pair ? 2 : 1));
    }
    i += pair ? 2 : 1;
  }
}

// "a".."z", a track letter in the wrong case; "[" has no lower case.
bool IsLowerCaseTrack(char c) { return c >= 'a' && c < 'a' + qkt::kTracks - 1; }

}  // namespace

// The second byte's range is narrower after E0, ED, F0 and F4, which
// would otherwise start overlong forms, surrogates or code points past
// U+10FFFF.
std::size_t Utf8SequenceAt(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  const std::size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (length == 0 || i + length > s.size()) return 0;
  const auto second = static_cast<unsigned char>(s[i + 1]);
  const unsigned char low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
  const unsigned char high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
  if (second < low || second > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

TUtf8Look Utf8Look(std::string_view bytes) {
  TUtf8Look look = TUtf8Look::kAscii;
  constexpr uint64_t kHighBits = 0x8080808080808080;
  for (std::size_t i = 0; i < bytes.size();) {
    // ASCII, nearly all of an MML file, is passed over eight bytes at a time.
    uint64_t word = 0;
    if (bytes.size() - i >= sizeof word) {
      std::memcpy(&word, bytes.data() + i, sizeof word);
      if ((word & kHighBits) == 0) {
        i += sizeof word;
        continue;
      }
    }
    const std::size_t length = Utf8SequenceAt(bytes, i);
    if (length == 0) return TUtf8Look::kNotUtf8;  // Shift_JIS, or anything else
    if (length > 1) look = TUtf8Look::kUtf8;
    i += length;
  }
  return look;
}

bool HasByteOrderMark(std::string_view bytes) { return bytes.substr(0, 3) == "\xEF\xBB\xBF"; }

bool LooksLikeUtf8(std::string_view bytes) {
  return HasByteOrderMark(bytes) || Utf8Look(bytes) == TUtf8Look::kUtf8;
}

void CheckEncoding(const TSourceList& source, std::vector<TDiagnostic>& out) {
  if (source.empty()) return;
  // The whole file's judgement, line by line: the breaks between lines are
  // ASCII, so no UTF-8 sequence spans one.
  TUtf8Look look = TUtf8Look::kAscii;
  for (std::size_t k = 0; k < source.size() && look != TUtf8Look::kNotUtf8; ++k) {
    const TUtf8Look line = Utf8Look(source[k]);
    if (line != TUtf8Look::kAscii) look = line;
  }
  if (HasByteOrderMark(source[0]) || look == TUtf8Look::kUtf8) Add(out, Warning(kLooksLikeUtf8, -1, 0, 0));
}

void CheckPassedOverLine(std::string_view line, int k, int titleLine, std::vector<TDiagnostic>& out) {
  if (const TTitleLine title = ReadTitleLine(line); title.quoted) {
    if (k == titleLine) {
      CheckTitle(line, k, title, out);
    } else {
      Add(out, Warning(kLaterTitle, k, 0, kTitleWord));
    }
    return;
  } else if (title.word) {
    Add(out, Warning(kUnclosedTitle, k, 0, kTitleWord));
    return;
  }

  const std::string_view trimmed = Trim(line);
  const auto at = static_cast<std::size_t>(trimmed.data() - line.data());
  if (LineRole(line) == TLineRole::kComment) {
    if (at > 0 && ReadTitleLine(trimmed).word) Add(out, Warning(kIndentedTitle, k, at, kTitleWord));
    return;
  }
  if (trimmed.empty()) return;
  std::size_t separator = 0;
  while (separator < trimmed.size() && static_cast<unsigned char>(trimmed[separator]) >= 0x20) ++separator;
  if (separator == trimmed.size()) {
    // Track letters, blanks, then more: a track line but for its TAB.
    std::size_t letters = 0;
    while (letters < trimmed.size() && qkt::IsSelector(static_cast<unsigned char>(trimmed[letters]))) ++letters;
    // Lower-case ones too, but only before what reads as MML throughout:
    // "a t125 c" is a track line twice mistyped, "this is a tune" prose.
    bool lowerCase = false;
    if (letters == 0) {
      while (letters < trimmed.size() && IsLowerCaseTrack(trimmed[letters])) ++letters;
      lowerCase = letters != 0;
    }
    if (letters == 0 || letters == trimmed.size() || trimmed[letters] != ' ') return;
    std::size_t blanks = letters;
    while (trimmed[blanks] == ' ') ++blanks;  // the line ends in no blank
    if (lowerCase) {
      bool mml = true;
      ForEachCommand(trimmed.substr(blanks), [&](const TCommand& c) {
        mml = c.kind != TCommandKind::kUnknown;
        return mml && c.kind != TCommandKind::kComment;
      });
      if (!mml) return;
      Add(out, Warning(kLowerCaseTracks, k, at, letters));
    }
    Add(out, Warning(kNoSeparator, k, at + letters, blanks - letters));
    return;
  }
  // A head of lower-case track letters only names no track.
  const std::string_view head = trimmed.substr(0, separator);
  const bool lowerCase = !head.empty() && std::all_of(head.begin(), head.end(), IsLowerCaseTrack);
  if (lowerCase) Add(out, Warning(kLowerCaseTracks, k, at, head.size()));
}

TDiagnostic TranspositionHint(const TSourceList& source, const TDiagnostic& failure) {
  TDiagnostic hint = failure;
  hint.severity = TSeverity::kNote;
  hint.code = kSuccess;
  const bool atNote = failure.line >= 0 &&
                      ScanCommand(source[static_cast<std::size_t>(failure.line)], failure.offset).kind ==
                          TCommandKind::kNote;
  if (!atNote || (failure.code != kPitchNotSupported && failure.code != kPitchOutOfRange)) return hint;

  // Every note of every track as written, before any transposition, with
  // the octave each track's "o", "<" and ">" give it: the source is read
  // once, each line for each track it names, each track with its own octave.
  int lowest = 1 << 20;
  int highest = -(1 << 20);
  std::array<int, qkt::kTracks> octaves;
  octaves.fill(kTrackOctave);
  for (std::size_t k = 0; k < source.size(); ++k) {
    const std::string_view text = source[k];
    const TTrackLine line = ClassifyLine(text);
    if (line.selectors == 0) continue;
    const std::string_view mml = text.substr(line.offset, line.length);
    for (uint32_t tracks = line.selectors; tracks != 0; tracks &= tracks - 1) {
      int& octave = octaves[static_cast<std::size_t>(LowestTrack(tracks))];
      // Command by command, so that a long line needs no list of them.
      ForEachCommand(mml, [&](const TCommand& c) {
        if (c.kind == TCommandKind::kComment) return false;
        if (c.kind == TCommandKind::kOctave && c.number >= qkt::kLowestOctave && c.number <= qkt::kHighestOctave) {
          octave = c.number;
        }
        if (c.kind == TCommandKind::kOctaveDown) octave = std::max(octave - 1, qkt::kLowestOctave);
        if (c.kind == TCommandKind::kOctaveUp) octave = std::min(octave + 1, qkt::kHighestOctave);
        if (c.kind == TCommandKind::kNote) {
          const int note = qkt::NoteNumber(octave, LetterSemitone(c.letter)) + c.sign;
          lowest = std::min(lowest, note);
          highest = std::max(highest, note);
        }
        return true;
      });
    }
  }
  // Transpositions from low to high fit every note.
  const int low = qkt::kPhoneLowestNote - lowest;
  const int high = qkt::kPhoneHighestNote - highest;
  if (low > high) {
    hint.code = kPieceTooWide;
    hint.argument = highest - lowest + 1;
    return hint;
  }
  hint.code = kTransposeHint;
  // Whole octaves first, the nearest 0; then the fewest semitones.
  for (int octaves = 0; 12 * octaves <= std::max(std::abs(low), std::abs(high)); ++octaves) {
    for (const int t : {12 * octaves, -12 * octaves}) {
      if (t >= low && t <= high) {
        hint.argument = t;
        return hint;
      }
    }
  }
  hint.argument = low > 0 ? low : high;
  return hint;
}
