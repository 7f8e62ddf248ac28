// Where a whole run's time goes: reading, cutting into lines, compiling and
// saving one file, each timed on its own, as kestrune-cli does them.
//   kestrune-phases FILE [RUNS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "uFrontEnd.h"
#include "uMMLCnv.h"
#include "uSourceList.h"

namespace {

using TClock = std::chrono::steady_clock;

// Counting in double keeps fractions of a millisecond, so a stage of 400 microseconds comes out as
// 0.4 and is not cut to 0.
double Milliseconds(TClock::time_point from, TClock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: kestrune-phases FILE [RUNS]\n");
    return 2;
  }
  // atoi gives 0 for a word that is no number; the loop then does not run and the heading is all
  // that is printed.
  const int runs = argc == 3 ? std::atoi(argv[2]) : 5;
  // The whole name is kept in front, so piece.mml saves to piece.mml.phases.qkt and leaves a
  // piece.qkt beside it alone.
  const std::string saved = std::string(argv[1]) + ".phases.qkt";
  std::printf("%8s %8s %8s %8s  (ms)\n", "read", "split", "compile", "save");
  for (int run = 0; run < runs; ++run) {
    const TClock::time_point start = TClock::now();
    std::string bytes;
    if (!ReadWholeFile(argv[1], bytes)) {
      std::fprintf(stderr, "kestrune-phases: cannot read %s\n", argv[1]);
      return 1;
    }
    // Each time point ends one stage and begins the next, so the four figures add up to the run.
    const TClock::time_point read = TClock::now();
    const TSourceList source = TSourceList::FromBytes(std::move(bytes));
    const TClock::time_point split = TClock::now();
    TMMLConv conv;
    conv.FSource = &source;
    std::string output;
    std::string title;
    const bool compiled = conv.Compile(output, title);
    const TClock::time_point compile = TClock::now();
    // A piece that does not compile is not saved: its save figure is near 0 and its row is marked.
    if (compiled && !SaveWholeFile(saved, output)) {
      std::fprintf(stderr, "kestrune-phases: cannot save %s\n", saved.c_str());
      return 1;
    }
    const TClock::time_point save = TClock::now();
    std::printf("%8.1f %8.1f %8.1f %8.1f%s\n", Milliseconds(start, read), Milliseconds(read, split),
                Milliseconds(split, compile), Milliseconds(compile, save),
                compiled ? "" : "  (did not compile)");
  }
  std::remove(saved.c_str());
  return 0;
}
