// Compiles any bytes as a whole MML file, as the front ends do, and checks
// the outcome: one message or none, a melody file that follows its byte
// grammar, and the same result from a second, fresh converter.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "uMMLCnv.h"
#include "uMessages.h"
#include "uReferenceCompile.h"
#include "uQktFormat.h"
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

struct Outcome {
  bool ok = false;
  std::string output;
  std::string title;
  std::vector<std::string> errors;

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
  return outcome;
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

  // Compile takes every line once and builds blocks in place; the rules read
  // pass by pass must come to the same bytes, title and message.
  std::vector<std::string> copies;
  for (std::size_t k = 0; k < lines.size(); ++k) copies.emplace_back(lines[k]);
  const TReferenceResult reference = ReferenceCompile(copies, transpose);
  Check(reference.ok == first.ok && reference.output == first.output &&
            reference.title == first.title && reference.errors == first.errors,
        "Compile and the rules read pass by pass disagree");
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

  if (!first.ok) {
    const std::string& message = first.errors[0];
    Check(IsLineMessage(message, lines.size()) || message == kTempoNotAllowedText ||
              message == kTempoDiffersText,
          "unexpected message");
  }
  return 0;
}
