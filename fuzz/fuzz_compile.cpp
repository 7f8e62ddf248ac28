// Compiles any bytes as a whole MML file, as the front ends do, and checks
// the outcome: one message or none, a melody file that follows its byte
// grammar, the same result from a second, fresh converter, and the same
// from the reference, which is written apart from the converter. What the
// compiler writes, the reader reads, and the MML it decompiles to compiles
// to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "uCompileText.h"
#include "uDecompile.h"
#include "uFixText.h"
#include "uMMLAllErrors.h"
#include "uMMLCnv.h"
#include "uMMLFixes.h"
#include "uConverterMessages.h"
#include "uQktFormat.h"
#include "uQktReader.h"
#include "uReferenceCompile.h"
#include "uSourceList.h"

namespace {

// Under the phone profile the encoder never meets a length that leaves a
// remainder, so 129 and 130 cannot be the code of a line's message.
constexpr int kLineCodes[] = {kUnknownCommand,     kInvalidLength,
                              kPitchOutOfRange,    kLengthNotSupported,
                              kPitchNotSupported,  kTripletNotSupported};

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_compile: %s\n", what);
  std::abort();
}

// Only when every double-byte character has a JIS X 0208 code is the title
// section free of control bytes other than the mode switches.
bool AllDoubleBytesValid(const std::string& title) {
  for (std::size_t i = 0; i < title.size(); ++i) {
    const auto c = static_cast<unsigned char>(title[i]);
    if (!qkt::IsLeadByte(c)) continue;
    if (++i == title.size() || !qkt::HasJisCode(c, static_cast<unsigned char>(title[i]))) {
      return false;
    }
  }
  return true;
}

// Whether every byte of the title is a character the reader gives back as
// it was: printable ASCII, half-width katakana, or a CP932 lead byte and
// trail byte, whatever the lead byte.
bool IsCp932Text(const std::string& title) {
  for (std::size_t i = 0; i < title.size(); ++i) {
    const auto c = static_cast<unsigned char>(title[i]);
    if (qkt::IsAsciiByte(c) || qkt::IsHalfWidthKana(c)) continue;
    if (!qkt::IsLeadByte(c) || ++i == title.size()) return false;
    const auto trail = static_cast<unsigned char>(title[i]);
    if (!qkt::IsTrailByte(trail)) return false;
  }
  return true;
}

// A file Compile wrote reads, its title back to the same bytes where they
// were CP932 text, and its MML loses nothing but such a title's bytes and
// compiles to the file again.
void CheckReadBack(const std::string& output, const std::string& title) {
  TMelody melody;
  TQktReadError error;
  Check(ReadMelody(output, melody, error), "the reader refuses a file Compile wrote");
  if (IsCp932Text(title)) {
    Check(melody.title == title && melody.titleNonCharacters == 0,
          "a title of CP932 characters reads back otherwise");
  }
  const TDecompiled back = Decompile(melody);
  Check(back.lost.size() == (melody.titleNonCharacters > 0 ? 1u : 0u),
        "the decompiler loses more than the title's bytes");
  const TCompiled again = CompileText(back.mml);
  Check(again.ok && again.melody == output, "the decompiled MML does not compile to the same bytes");
}

// body := (octave | note ['"'] | rest)+. Octave commands come in runs that
// lead up to a note the shortest way: "!$" alone to reach octave 5 from
// another, or else steps all one way, within the phone's three octaves.
void CheckBody(std::string_view body) {
  Check(!body.empty(), "empty block body");
  int octave = qkt::kBlockOctave;
  int runStart = octave;
  int runLength = 0;  // octave commands since the last note or rest
  int ups = 0;
  int downs = 0;
  bool toFive = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const auto b = static_cast<unsigned char>(body[i]);
    if (b == qkt::kOctavePrefix) {
      Check(i + 1 < body.size(), "octave command cut short");
      if (runLength++ == 0) {
        runStart = octave;
        ups = downs = 0;
        toFive = false;
      }
      const char command = body[++i];
      if (command == qkt::kOctaveFive[1]) {
        octave = qkt::kBlockOctave;
        toFive = true;
      } else if (command == qkt::kOctaveDown[1]) {
        --octave;
        ++downs;
      } else if (command == qkt::kOctaveUp[1]) {
        ++octave;
        ++ups;
      } else {
        Check(false, "'!' starts no octave command");
      }
      Check(octave >= qkt::kPhoneLowestOctave && octave <= qkt::kPhoneHighestOctave,
            "octave commands leave the phone's octaves");
      continue;
    }
    if (qkt::IsNoteCode(b)) {
      if (runLength > 0) {
        Check(toFive ? runLength == 1 && runStart != qkt::kBlockOctave
                     : (ups == 0 || downs == 0) && octave != qkt::kBlockOctave,
              "octave commands that do not take the shortest way");
      }
      if (i + 1 < body.size() && body[i + 1] == qkt::kContinuation) ++i;
    } else if (qkt::RestTicks(b) != 0) {
      Check(runLength == 0, "octave command before a rest");
    } else {
      Check(b != qkt::kContinuation, "continuation byte not after a note code");
      Check(false, "byte outside the block body codes");
    }
    runLength = 0;
  }
  Check(runLength == 0, "block body ends in an octave command");
}

// blocks := (ESC $ D tempo body SI)*, one tempo code shared by every block
// and at most one block per selector.
void CheckBlocks(std::string_view rest) {
  const char* fileTempo = nullptr;
  int blocks = 0;
  while (!rest.empty()) {
    Check(++blocks <= qkt::kTracks, "more blocks than track selectors");
    const std::string_view start = qkt::kBlockStart;
    Check(rest.substr(0, start.size()) == start, "block does not open with ESC $ D");
    rest.remove_prefix(start.size());
    // No body starts with a tempo code, so the match is unique.
    const char* tempo = "";  // qkt::kTempoWithoutCode has none
    for (const qkt::Tempo& t : qkt::kTempos) {
      const std::string_view code = t.code;
      if (!code.empty() && rest.substr(0, code.size()) == code) tempo = t.code;
    }
    Check(fileTempo == nullptr || std::string_view(fileTempo) == tempo,
          "blocks carry different tempo codes");
    fileTempo = tempo;
    rest.remove_prefix(std::string_view(tempo).size());
    const std::size_t end = rest.find(qkt::kBlockEnd);
    Check(end != std::string_view::npos, "block without its SI");
    CheckBody(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
}

// "Error:(" k ")" text: k a line index in plain decimal, text a line's code.
bool IsLineMessage(const std::string& message, std::size_t lineCount) {
  const std::string open = "Error:(";
  if (message.compare(0, open.size(), open) != 0) return false;
  std::size_t k = 0;
  for (std::size_t i = open.size(); i < message.size() && i < open.size() + 9; ++i) {
    if (message[i] < '0' || message[i] > '9') break;
    k = k * 10 + static_cast<std::size_t>(message[i] - '0');
  }
  if (k >= lineCount) return false;
  for (int code : kLineCodes) {
    if (message == open + std::to_string(k) + ")" + CodeText(code)) return true;
  }
  return false;
}

// The code of a line's message, 0 for any other message.
int LineCodeOf(const std::string& message) {
  const std::size_t close = message.find(')');
  if (message.compare(0, 7, "Error:(") != 0 || close == std::string::npos) return 0;
  for (int code : kLineCodes) {
    if (message.compare(close + 1, std::string::npos, CodeMessage(code)) == 0) return code;
  }
  return 0;
}

bool IsNoteLetter(char c) {
  return c == 'c' || c == 'd' || c == 'e' || c == 'f' || c == 'g' || c == 'a' || c == 'b';
}

// Where the reference puts a failure: inside the line its message names, on
// a command that can fail with that code, or on a "t" and its digits.
void CheckReferenceLocation(const TReferenceResult& r, const std::vector<std::string>& lines) {
  if (r.ok || r.errors[0] == kNoMmlText) {
    Check(r.line == -1 && r.offset == -1 && r.length == 0, "a location without a failure");
    return;
  }
  Check(r.line >= 0 && static_cast<std::size_t>(r.line) < lines.size(), "location off the lines");
  const std::string& line = lines[static_cast<std::size_t>(r.line)];
  Check(r.offset >= 0 && r.length >= 0 &&
            static_cast<std::size_t>(r.offset) + static_cast<std::size_t>(r.length) <= line.size(),
        "location off its line");
  const std::string command = line.substr(static_cast<std::size_t>(r.offset),
                                          static_cast<std::size_t>(r.length));
  const int code = LineCodeOf(r.errors[0]);
  if (code == 0) {  // a tempo: "t" and digits, or the start of the track's first line
    const bool atTempo =
        !command.empty() && command[0] == 't' &&
        command.find_first_not_of("0123456789", 1) == std::string::npos;
    Check(atTempo || (command.empty() && r.offset == 0), "a tempo error not at a tempo");
    return;
  }
  const std::string named = "Error:(" + std::to_string(r.line) + ")";
  Check(r.errors[0].compare(0, named.size(), named) == 0,
        "location on another line than the message");
  Check(!command.empty(), "a line error of no length");
  const char first = command[0];
  const auto lead = static_cast<unsigned char>(first);
  switch (code) {
    case kUnknownCommand:
      Check(command.size() == 1 || (command.size() == 2 && ((lead >= 0x81 && lead <= 0x9F) ||
                                                            (lead >= 0xE0 && lead <= 0xFC))),
            "an unknown command longer than one character");
      break;
    case kInvalidLength:
      Check(first == 'l' || first == 'r' || IsNoteLetter(first), "a length error not at l, r or a note");
      break;
    case kPitchOutOfRange:
      Check(first == 'o' || IsNoteLetter(first), "a pitch error not at o or a note");
      break;
    case kLengthNotSupported:
      Check(first == 'r' || IsNoteLetter(first), "an unsupported length not at r or a note");
      break;
    default:
      Check(IsNoteLetter(first), "a pitch or triplet error not at a note");
  }
}

struct Outcome {
  bool ok = false;
  std::string output;
  std::string title;
  std::vector<std::string> errors;
  TDiagnostic failure;  // line -1 when there is none

  bool operator==(const Outcome& o) const {
    return ok == o.ok && output == o.output && title == o.title && errors == o.errors;
  }
};

// As a front end does it: a fresh converter and a fresh output for each run.
Outcome Run(const TSourceList& lines, int8_t transpose) {
  TMMLConv conv;
  conv.FSource = &lines;
  conv.FTranspose = transpose;
  Outcome outcome;
  outcome.ok = conv.Compile(outcome.output, outcome.title);
  outcome.errors = conv.GetErrors();
  for (const TDiagnostic& d : conv.GetDiagnostics()) {
    if (d.severity == TSeverity::kError) outcome.failure = d;
  }
  return outcome;
}

bool SameDiagnostic(const TDiagnostic& a, const TDiagnostic& b) {
  return a.code == b.code && a.severity == b.severity && a.line == b.line && a.offset == b.offset &&
         a.length == b.length && a.argument == b.argument;
}

// Every fix applies without a fault, and fixing a text with its safe fixes
// never leaves it more errors than it had: a round that would make more is
// undone. Kept cheap: the rounds only for a piece that has a safe fix, and
// not too large a one.
constexpr std::size_t kLargestFixed = 16 * 1024;

void CheckFixes(std::string_view bytes, const TSourceList& lines, int8_t transpose,
                const std::vector<TDiagnostic>& diagnostics) {
  std::vector<TFix> fixes;
  bool safe = false;
  for (const TDiagnostic& d : diagnostics) {
    for (const TFix& f : d.fixes) {
      fixes.push_back(f);
      safe = safe || (f.kind == TFixKind::kSafe && !f.edits.empty());
      for (const TEdit& e : f.edits) {
        Check(e.line >= 0 && static_cast<std::size_t>(e.line) < lines.size() &&
                  e.offset + e.length <= lines[static_cast<std::size_t>(e.line)].size(),
              "a fix's edit off its line");
      }
    }
  }
  ApplyFixes(bytes, lines, fixes);
  if (!safe || transpose != 0 || bytes.size() > kLargestFixed) return;
  const TFixedText fixed = FixText(bytes, false);
  Check(fixed.errorsAfter <= fixed.errorsBefore, "the safe fixes left more errors than there were");
  Check(!fixed.made.empty() || fixed.bytes == bytes, "a text changed by no fix");
}

// Going on past the first error changes nothing of Compile's own: its
// result, bytes and message stay, its diagnostics come first as they were,
// and the check's first error is Compile's. The others are errors and notes
// in file order, 100 errors at most.
void CheckAllErrors(std::string_view bytes, const TSourceList& lines, int8_t transpose, const Outcome& first) {
  TMMLConv plain;
  plain.FSource = &lines;
  plain.FTranspose = transpose;
  std::string output;
  std::string title;
  plain.Compile(output, title);
  TMMLConv conv;
  conv.FSource = &lines;
  conv.FTranspose = transpose;
  conv.FAllErrors = true;
  Outcome all;
  all.ok = conv.Compile(all.output, all.title);
  all.errors = conv.GetErrors();
  Check(all == first, "all errors on, Compile's result, bytes or message change");
  const std::vector<TDiagnostic>& own = plain.GetDiagnostics();
  const std::vector<TDiagnostic>& more = conv.GetDiagnostics();
  Check(more.size() >= own.size(), "all errors on, diagnostics are lost");
  for (std::size_t i = 0; i < own.size(); ++i) {
    Check(SameDiagnostic(own[i], more[i]), "all errors on, Compile's diagnostics change");
  }
  CheckFixes(bytes, lines, transpose, more);
  if (first.ok || lines.empty()) {
    Check(more.size() == own.size(), "all errors on, a compile that succeeded gains diagnostics");
    return;
  }
  const TAllErrors check = CheckAllErrors(conv, lines);
  Check(SameDiagnostic(check.first, first.failure), "the check's first error is not Compile's");
  std::size_t errors = 1;
  int line = -1;
  std::size_t offset = 0;
  for (std::size_t i = own.size(); i < more.size(); ++i) {
    const TDiagnostic& d = more[i];
    Check(d.severity != TSeverity::kWarning, "all errors on, a warning among the additions");
    if (d.severity != TSeverity::kError) continue;
    ++errors;
    Check(d.line > line || (d.line == line && d.offset >= offset), "the other errors are not in file order");
    line = d.line;
    offset = d.offset;
    Check(d.line >= 0 && static_cast<std::size_t>(d.line) < lines.size() &&
              d.offset + d.length <= lines[static_cast<std::size_t>(d.line)].size(),
          "an error off its line");
  }
  Check(errors <= kMaxListedErrors, "more than 100 errors listed");
  Check(errors <= check.errors, "more errors listed than found");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The text ends at a NUL, so the byte after one can pick the transposition
  // without touching the text; the seed files have none and get 0.
  const std::size_t nul = bytes.find('\0');
  const int8_t transpose =
      nul != std::string_view::npos && nul + 1 < size ? static_cast<int8_t>(data[nul + 1]) : 0;
  const TSourceList lines = TSourceList::FromBytes(std::string(bytes));

  const Outcome first = Run(lines, transpose);
  Check(Run(lines, transpose) == first, "a second compile gives another result");
  CheckAllErrors(bytes, lines, transpose, first);

  // Compile takes every line once and builds blocks in place; the reference,
  // reading the lines pass by pass, must come to the same bytes, title and
  // message.
  std::vector<std::string> copies;
  for (std::size_t k = 0; k < lines.size(); ++k) copies.emplace_back(lines[k]);
  const TReferenceResult reference = ReferenceCompile(copies, transpose);
  Check(reference.ok == first.ok && reference.output == first.output &&
            reference.title == first.title && reference.errors == first.errors,
        "Compile and the reference disagree");
  CheckReferenceLocation(reference, copies);
  Check(reference.line == first.failure.line &&
            (reference.line < 0 || (static_cast<std::size_t>(reference.offset) == first.failure.offset &&
                                    static_cast<std::size_t>(reference.length) == first.failure.length)),
        "Compile and the reference put the failure in different places");
  Check(first.errors.size() == (first.ok ? 0u : 1u),
        "a message after success, or not exactly one after a failure");
  for (unsigned char b : first.output) Check(b <= qkt::kLastByte, "output byte above 0x7F");

  if (lines.empty()) {
    Check(!first.ok && first.errors[0] == kNoMmlText, "an empty file is not refused as such");
    Check(first.output.empty() && first.title.empty(), "an empty file wrote output or a title");
    return 0;
  }
  Check(first.title.find('"') == std::string::npos, "the title holds a double quote");

  // Success or not, the output is the title section and whole blocks only.
  std::string section;
  TMMLConv().EncodeTitle(first.title, section);
  Check(first.output.compare(0, section.size(), section) == 0,
        "the output does not open with the title's section");
  if (AllDoubleBytesValid(first.title)) {
    for (unsigned char b : section) {
      Check(b == qkt::kShiftOut || b == qkt::kShiftIn || b == qkt::kEscape || qkt::IsAsciiByte(b),
            "control byte in the section of a valid title");
    }
  }
  CheckBlocks(std::string_view(first.output).substr(section.size()));
  if (first.ok) CheckReadBack(first.output, first.title);

  if (!first.ok) {
    const std::string& message = first.errors[0];
    Check(IsLineMessage(message, lines.size()) || message == kTempoNotAllowedText ||
              message == kTempoDiffersText,
          "unexpected message");
  }
  return 0;
}
