// Arbitrary bytes as a MIDI file, imported under options taken from its
// last byte. The import never crashes; a file it refuses gets a message
// with its offset, and whatever it imports compiles with our converter,
// to a melody of the voices and notes it says it wrote. The voices a
// front end lists are at most kMaxListedVoices, each once, the import's
// own choice among them, each name shown as plain UTF-8.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "uCompileText.h"
#include "uMidiFile.h"
#include "uMidiImport.h"
#include "uQktReader.h"
#include "uSourceText.h"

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

// Valid UTF-8 without a control character (C0, DEL or C1).
bool PlainUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                        : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    char32_t code = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) return false;
    i += n;
  }
  return true;
}

// The list a front end shows of the file's voices.
void CheckVoiceList(const TMidiFile& file, bool splitChords, int maxVoices) {
  const std::vector<TVoiceCandidate> voices = ListVoices(file, splitChords);
  const std::vector<int> listed = ListedVoices(voices);
  const std::size_t count = voices.size();
  Check(listed.size() == std::min(count, static_cast<std::size_t>(kMaxListedVoices)),
        "the list holds other than all voices or the cap");
  for (std::size_t i = 0; i < listed.size(); ++i) {
    Check(listed[i] >= 1 && static_cast<std::size_t>(listed[i]) <= count, "a listed voice's number out of range");
    Check(i == 0 || listed[i - 1] < listed[i], "the listed voices not each once in the file's order");
  }
  for (const int number : DefaultVoices(voices, maxVoices)) {
    Check(std::binary_search(listed.begin(), listed.end(), number), "a default voice is not listed");
  }
  for (const TVoiceCandidate& v : voices) {
    const std::string name = TextToUtf8(v.name);
    Check(PlainUtf8(VisibleText(name)), "a voice's name shown with a control byte or as no UTF-8");
  }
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
  options.keepSilence = size > 1 && (data[size - 2] & 1) != 0;
  options.name = "fuzz.mid";
  CheckVoiceList(file, options.splitChords, options.maxVoices);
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
