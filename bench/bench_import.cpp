// The MIDI import on a generated file of about 1 MB: four tracks of
// three-note chords in eighths, read alone and read and imported to MML.
// The import of such a file is to take under 50 ms. And a file of 65,535
// tracks opened as the front ends open one: read, its voices listed (the
// busiest kMaxListedVoices of them) and imported with the voices checked
// first; it is to answer within a second.
//   kestrune_bench_import [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "uMidiFile.h"
#include "uMidiImport.h"

namespace {

std::string VarLen(uint32_t value) {
  std::string s(1, static_cast<char>(value & 0x7F));
  while (value >>= 7) s.insert(s.begin(), static_cast<char>(0x80 | (value & 0x7F)));
  return s;
}

std::string BigEndian(uint32_t value, int bytes) {
  std::string s;
  for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((value >> (8 * i)) & 0xFF);
  return s;
}

// Tracks of chords, each note a note-on and a note-off by running status,
// until the file has about bytes bytes.
const std::string& File(std::size_t bytes) {
  static std::string file;
  if (!file.empty()) return file;
  constexpr int kTracks = 4;
  constexpr int kEighth = 48;  // of 96 a quarter
  const std::size_t perTrack = bytes / kTracks;
  file = "MThd" + BigEndian(6, 4) + BigEndian(1, 2) + BigEndian(kTracks, 2) + BigEndian(96, 2);
  for (int t = 0; t < kTracks; ++t) {
    std::string events = VarLen(0) + "\xFF\x51\x03\x07\xA1\x20";
    for (int i = 0; events.size() < perTrack; ++i) {
      const int root = 48 + t * 5 + i % 12;
      for (int k : {0, 4, 7}) {
        events += VarLen(0);
        if (i == 0 && k == 0) events += static_cast<char>(0x90 | t);  // then running status
        events += std::string(1, static_cast<char>(root + k)) + '\x40';
      }
      for (int k : {0, 4, 7}) events += VarLen(k == 0 ? kEighth : 0) + static_cast<char>(root + k) + '\x00';
    }
    events += VarLen(0) + "\xFF\x2F" + '\x00';
    file += "MTrk" + BigEndian(static_cast<uint32_t>(events.size()), 4) + events;
  }
  return file;
}

void BM_ReadMidi(benchmark::State& state) {
  const std::string& file = File(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    TMidiFile midi;
    TMidiReadError error;
    if (!ReadMidi(file, midi, error)) state.SkipWithError("the file does not read");
    benchmark::DoNotOptimize(midi.notes.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

void BM_ImportMidi(benchmark::State& state) {
  const std::string& file = File(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    TMidiFile midi;
    TMidiReadError error;
    if (!ReadMidi(file, midi, error)) state.SkipWithError("the file does not read");
    const TImport imported = ImportMidi(midi, TImportOptions());
    if (!imported.ok) state.SkipWithError("the import failed");
    benchmark::DoNotOptimize(imported.mml.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

// 65,535 tracks, track t with 1 + t % 7 quarter notes of one key.
const std::string& ManyTracks() {
  static std::string file;
  if (!file.empty()) return file;
  constexpr uint32_t kTracks = 65535;
  file = "MThd" + BigEndian(6, 4) + BigEndian(1, 2) + BigEndian(kTracks, 2) + BigEndian(96, 2);
  for (uint32_t t = 0; t < kTracks; ++t) {
    std::string events;
    for (uint32_t n = 0; n < 1 + t % 7; ++n) events += VarLen(0) + "\x90\x3C\x40" + VarLen(96) + std::string("\x80\x3C\x00", 3);
    events += VarLen(0) + "\xFF\x2F" + '\x00';
    file += "MTrk" + BigEndian(static_cast<uint32_t>(events.size()), 4) + events;
  }
  return file;
}

void BM_OpenManyTracks(benchmark::State& state) {
  const std::string& file = ManyTracks();
  for (auto _ : state) {
    TMidiFile midi;
    TMidiReadError error;
    if (!ReadMidi(file, midi, error)) state.SkipWithError("the file does not read");
    const std::vector<TVoiceCandidate> voices = ListVoices(midi);
    benchmark::DoNotOptimize(ListedVoices(voices).size());
    TImportOptions options;
    options.voices = DefaultVoices(voices);
    const TImport imported = ImportMidi(midi, options);
    if (!imported.ok) state.SkipWithError("the import failed");
    benchmark::DoNotOptimize(imported.mml.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

}  // namespace

BENCHMARK(BM_OpenManyTracks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMidi)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportMidi)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
