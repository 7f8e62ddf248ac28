// The floor for whole-process figures: read a file whole and cut it into
// lines, and nothing more.
//   kestrune-floor FILE          as kestrune-cli does before it compiles
//   kestrune-floor --plain FILE  the plain way: one read into a string, and
//                                a view of each line found with memchr
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "uFrontEnd.h"
#include "uSourceList.h"

namespace {

std::size_t PlainLines(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return 0;
  std::fseek(file, 0, SEEK_END);
  std::string bytes(static_cast<std::size_t>(std::ftell(file)), '\0');
  std::fseek(file, 0, SEEK_SET);
  bytes.resize(std::fread(&bytes[0], 1, bytes.size(), file));
  std::fclose(file);
  std::vector<std::string_view> lines;
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  while (at < end) {
    const char* lf = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
    if (lf == nullptr) lf = end;
    const char* cut = lf > at && lf[-1] == '\r' ? lf - 1 : lf;
    lines.emplace_back(at, static_cast<std::size_t>(cut - at));
    at = lf + 1;
  }
  return lines.size();
}

}  // namespace

int main(int argc, char* argv[]) {
  const bool plain = argc == 3 && std::string(argv[1]) == "--plain";
  if (argc != 2 && !plain) {
    std::fprintf(stderr, "usage: kestrune-floor [--plain] FILE\n");
    return 2;
  }
  if (plain) {
    std::printf("%zu lines\n", PlainLines(argv[2]));
    return 0;
  }
  std::string bytes;
  if (!ReadWholeFile(argv[1], bytes)) return 2;
  const TSourceList source = TSourceList::FromBytes(std::move(bytes));
  std::printf("%zu lines\n", source.size());
  return 0;
}
