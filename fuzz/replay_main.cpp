// A fuzz target's function without libFuzzer: runs it once over each file
// named, and over every file of each folder named, in name order, so the
// normal build's tests keep the inputs that once broke a target from
// breaking it again. A broken invariant aborts, which fails the test.
//   fuzz_melody_replay FILE_OR_FOLDER...
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

// The files a name stands for: itself, or the regular files of its folder.
bool AddInputs(const std::filesystem::path& name, std::vector<std::filesystem::path>& inputs) {
  std::error_code ec;
  if (!std::filesystem::is_directory(name, ec)) {
    inputs.push_back(name);
    return true;
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(name, ec)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  if (ec) return false;
  std::sort(files.begin(), files.end());
  inputs.insert(inputs.end(), files.begin(), files.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
    return 2;
  }
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    if (!AddInputs(argv[i], inputs)) {
      std::fprintf(stderr, "%s: cannot read the folder\n", argv[i]);
      return 2;
    }
  }
  // A folder left empty would make the test pass while guarding nothing.
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs\n");
    return 2;
  }
  for (const std::filesystem::path& input : inputs) {
    std::ifstream file(input, std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "%s: cannot be read\n", input.string().c_str());
      return 2;
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Named first, so an abort's output says which input it was.
    std::fprintf(stderr, "%s (%zu bytes)\n", input.string().c_str(), bytes.size());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  std::fprintf(stderr, "%zu inputs, no invariant broken\n", inputs.size());
  return 0;
}
