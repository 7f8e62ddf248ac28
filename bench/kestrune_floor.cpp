// The floor for whole-process figures: read a file whole and cut it into
// lines, as kestrune-cli does before it compiles, and nothing more.
//   kestrune-floor FILE
#include <cstdio>
#include <string>
#include <utility>

#include "uFrontEnd.h"
#include "uSourceList.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kestrune-floor FILE\n");
    return 2;
  }
  std::string bytes;
  if (!ReadWholeFile(argv[1], bytes)) return 2;
  const TSourceList source = TSourceList::FromBytes(std::move(bytes));
  std::printf("%zu lines\n", source.size());
  return 0;
}
