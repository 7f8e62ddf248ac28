// Compile and its stages on generated pieces, each beside the floor: reading
// the same bytes and cutting them into lines, measured in the same run.
//   kestrune_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "uMMLCnv.h"
#include "uMMLScanner.h"
#include "uPieceGen.h"
#include "uSourceList.h"

namespace {

const std::string& Piece(std::size_t bytes) {
  static std::map<std::size_t, std::string> pieces;
  std::string& piece = pieces[bytes];
  if (piece.empty()) piece = GeneratePiece(bytes);
  return piece;
}

void SetFigures(benchmark::State& state, const std::string& piece) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * piece.size()));
  state.counters["notes/s"] = benchmark::Counter(
      static_cast<double>(CountNotes(piece)) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

// The floor: the file's bytes copied in, as reading it would, and cut into lines.
void BM_Floor(benchmark::State& state) {
  const std::string& piece = Piece(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    TSourceList source = TSourceList::FromBytes(std::string(piece));
    benchmark::DoNotOptimize(source.size());
  }
  SetFigures(state, piece);
}

// One Compile of source, as a front end runs it.
void CompileOnce(benchmark::State& state, const TSourceList& source) {
  TMMLConv conv;
  conv.FSource = &source;
  std::string output;
  std::string title;
  if (!conv.Compile(output, title)) state.SkipWithError("the piece did not compile");
  benchmark::DoNotOptimize(output.data());
}

void BM_Compile(benchmark::State& state) {
  const std::string& piece = Piece(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) CompileOnce(state, TSourceList::FromBytes(std::string(piece)));
  SetFigures(state, piece);
}

// Compile alone, on lines cut once before: what an editor pays for each
// check of the text it holds.
void BM_CompileLines(benchmark::State& state) {
  const std::string& piece = Piece(static_cast<std::size_t>(state.range(0)));
  const TSourceList source = TSourceList::FromBytes(std::string(piece));
  for (auto _ : state) CompileOnce(state, source);
  SetFigures(state, piece);
}

// One track line at a time, from a track's starting state.
template <typename Stage>
void RunLines(benchmark::State& state, Stage stage) {
  const std::string& piece = Piece(static_cast<std::size_t>(state.range(0)));
  const TSourceList source = TSourceList::FromBytes(std::string(piece));
  std::string out;
  for (auto _ : state) {
    TMMLConv conv;
    conv.FMinNote = 36;
    conv.FMaxNote = 71;
    for (std::size_t k = 2; k < source.size(); ++k) {  // past the title and comment
      conv.FOctave = 4;
      conv.FDefaultLength = 48;
      conv.FOutOctave = 5;
      out.clear();
      stage(conv, source[k].substr(1), out);  // from the separator on
    }
    benchmark::DoNotOptimize(out.data());
  }
  SetFigures(state, piece);
}

// The scanner alone: every command of every line, as the parser reads them.
void BM_ScanLine(benchmark::State& state) {
  RunLines(state, [](TMMLConv&, std::string_view text, std::string& out) {
    std::size_t commands = 0;
    for (std::size_t at = 0;;) {
      const TCommand command = ScanCommand(text, at);
      if (command.kind == TCommandKind::kEnd) break;
      at += command.length;
      ++commands;
    }
    out.resize(commands & 1);
  });
}

void BM_ParseLine(benchmark::State& state) {
  RunLines(state, [](TMMLConv& conv, std::string_view text, std::string& events) {
    conv.ParseLine(text, events);
  });
}

void BM_CompileLine(benchmark::State& state) {
  RunLines(state, [](TMMLConv& conv, std::string_view text, std::string& track) {
    conv.CompileLine(text, track);
  });
}

// A piece with many mistakes: every third track line ends in an unknown
// command, an octave that is none and a length the phone cannot play.
const std::string& MistakenPiece(std::size_t bytes) {
  static std::map<std::size_t, std::string> pieces;
  std::string& piece = pieces[bytes];
  if (!piece.empty()) return piece;
  const std::string& clean = Piece(bytes);
  std::size_t lines = 0;
  for (std::size_t at = 0; at < clean.size();) {
    const std::size_t end = std::min(clean.find("\r\n", at), clean.size());
    piece.append(clean, at, end - at);
    if (clean.compare(at, 1, "#") != 0 && clean.compare(at, 1, ";") != 0 && ++lines % 3 == 0) {
      piece += " x o9 c9";
    }
    piece += "\r\n";
    at = end + 2;
  }
  return piece;
}

// The check that goes on past the first error, on lines cut once: what an
// editor pays to mark every mistake of the text it holds.
void BM_CompileAllErrors(benchmark::State& state) {
  const std::string& piece = MistakenPiece(static_cast<std::size_t>(state.range(0)));
  const TSourceList source = TSourceList::FromBytes(std::string(piece));
  std::size_t diagnostics = 0;
  for (auto _ : state) {
    TMMLConv conv;
    conv.FSource = &source;
    conv.FAllErrors = true;
    std::string output;
    std::string title;
    if (conv.Compile(output, title)) state.SkipWithError("the piece compiled");
    diagnostics = conv.GetDiagnostics().size();
  }
  state.counters["diagnostics"] = static_cast<double>(diagnostics);
  SetFigures(state, piece);
}

// The same pieces as Compile alone sees them: it stops at the first.
void BM_CompileFirstError(benchmark::State& state) {
  const std::string& piece = MistakenPiece(static_cast<std::size_t>(state.range(0)));
  const TSourceList source = TSourceList::FromBytes(std::string(piece));
  for (auto _ : state) {
    TMMLConv conv;
    conv.FSource = &source;
    std::string output;
    std::string title;
    if (conv.Compile(output, title)) state.SkipWithError("the piece compiled");
  }
  SetFigures(state, piece);
}

void BM_EncodeTitle(benchmark::State& state) {
  // A long title of kanji, kana and ASCII.
  std::string title;
  while (title.size() < static_cast<std::size_t>(state.range(0))) {
    title += "\x89\xB9\x8A\x79 \xB1\xB2\xB3 Track 01 \x83\x65\x83\x58\x83\x67";
  }
  std::string out;
  const TMMLConv conv;
  for (auto _ : state) {
    out.clear();
    conv.EncodeTitle(title, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * title.size()));
}

constexpr int64_t kKB = 1000;
constexpr int64_t kMB = 1000 * 1000;

void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t size : {10 * kKB, 100 * kKB, 1 * kMB, 10 * kMB, 50 * kMB}) b->Arg(size);
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Floor)->Apply(Sizes);
BENCHMARK(BM_Compile)->Apply(Sizes);
BENCHMARK(BM_CompileLines)->Apply(Sizes);
BENCHMARK(BM_ScanLine)->Apply(Sizes);
BENCHMARK(BM_ParseLine)->Apply(Sizes);
BENCHMARK(BM_CompileLine)->Apply(Sizes);
BENCHMARK(BM_CompileAllErrors)->Arg(10 * kKB)->Arg(100 * kKB)->Arg(1 * kMB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileFirstError)->Arg(10 * kKB)->Arg(100 * kKB)->Arg(1 * kMB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeTitle)->Arg(64)->Arg(64 * 1024);

// Prints each stage's time beside the floor's for the same piece.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      const std::size_t slash = name.find('/');
      if (slash == std::string::npos) continue;
      const std::string size = name.substr(slash);
      if (name.compare(0, slash, "BM_Floor") == 0) {
        floor_[size] = run.GetAdjustedRealTime();
      } else if (floor_.count(size) != 0) {
        char line[128];
        std::snprintf(line, sizeof line, "%-24s %6.2f", name.c_str(),
                      run.GetAdjustedRealTime() / floor_[size]);
        ratios_.push_back(line);
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nTime as a multiple of the floor (the same bytes read and cut into lines):\n");
    for (const std::string& line : ratios_) std::printf("  %s\n", line.c_str());
  }

 private:
  std::map<std::string, double> floor_;
  std::vector<std::string> ratios_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
