// Writes a generated piece of about BYTES bytes to standard output.
//   kestrune-piecegen BYTES [SEED]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "uPieceGen.h"

int main(int argc, char* argv[]) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: kestrune-piecegen BYTES [SEED]\n");
    return 2;
  }
  const auto bytes = static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10));
  const auto seed = argc == 3 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 1u;
  const std::string piece = GeneratePiece(bytes, seed);
  std::fwrite(piece.data(), 1, piece.size(), stdout);
  return 0;
}
