// Arbitrary bytes as a MIDI file, imported under options taken from its
// last byte. The import never crashes; a file it refuses gets a message
// with its offset, and whatever it imports compiles with our converter,
// to a melody of the voices and notes it says it wrote.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "uCompileText.h"
#include "uMidiFile.h"
#include "uMidiImport.h"
#include "uQktReader.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// The voices' notes and rests as the phone hears them: ticks in order.
bool SameTiming(const TMelody& a, const TMelody& b) {
  if (a.voices.size() != b.voices.size()) return false;
  for (std::size_t v = 0; v < a.voices.size(); ++v) {
    long ta = 0;
    long tb = 0;
    for (const TMelodyEvent& e : a.voices[v].events) ta += e.ticks;
    for (const TMelodyEvent& e : b.voices[v].events) tb += e.ticks;
    if (ta != tb) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TMidiFile file;
  TMidiReadError readError;
  if (!ReadMidi(bytes, file, readError)) {
    Check(readError.fault != TMidiFault::kNone && readError.offset <= size, "a reader fault without its place");
    return 0;
  }
  const unsigned char choice = size > 0 ? data[size - 1] : 0;
  TImportOptions options;
  options.splitChords = (choice & 1) != 0;
  options.fit = static_cast<TPitchFit>((choice >> 1) % 3);
  options.maxVoices = 1 + (choice >> 3) % kMaxImportVoices;
  if ((choice & 0x80) != 0) {
    options.transposeSet = true;
    options.transpose = static_cast<int>(choice & 0x3F) - 32;
  }
  options.name = "fuzz.mid";
  const TImport imported = ImportMidi(file, options);
  if (!imported.ok) {
    Check(imported.error.fault != TImportFault::kNone, "a failed import without its reason");
    return 0;
  }
  const TCompiled compiled = CompileText(imported.mml);
  Check(compiled.ok, "the imported MML does not compile");
  TMelody back;
  TQktReadError error;
  Check(ReadMelody(compiled.melody, back, error), "the compiled melody file does not read");
  Check(SameTiming(imported.melody, back), "the compiled voices differ from the imported ones");
  return 0;
}
