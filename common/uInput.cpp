/*
 * Reads a source into memory once and decides from the bytes what it is. ReadInput takes them from
 * the stream for "-" and from the file otherwise, then hands them to InputKindOf, which turns to
 * the name last. Since the bytes are kept in TInput, later steps can work from them without
 * opening a pipe a second time.
 */
#include "uInput.h"

#include <cerrno>
#include <istream>

#include "uFrontEnd.h"
#include "uMidiFile.h"
#include "uQktReader.h"

bool IsMelodyFileName(const std::string& name) {
  // Without this, size() - 4 would wrap round and substr would throw.
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".qkt";
}

TInputKind InputKindOf(std::string_view bytes, const std::string& name) {
  if (LooksLikeMidi(bytes)) return TInputKind::kMidi;
  TMelody melody;
  TQktReadError error;
  // A title with no block is not enough, but blocks that were all dropped still count.
  if (ReadMelody(bytes, melody, error) && (!melody.voices.empty() || melody.droppedBlocks > 0)) {
    return TInputKind::kMelody;
  }
  return IsMelodyFileName(name) ? TInputKind::kMelody : TInputKind::kMml;
}

std::string InputDisplayName(const std::string& path) { return path == "-" ? "<stdin>" : path; }

std::string InputTitleName(const std::string& path) {
  if (path == "-") return std::string();
  // With no slash, npos + 1 wraps to 0 and the whole path is the name.
  return path.substr(path.find_last_of('/') + 1);
}

namespace {

// Standard input up to kMaxSourceBytes: an endless one is refused with
// EFBIG before memory runs out.
bool ReadStream(std::istream& in, std::string& bytes, int& error) {
  errno = 0;
  bytes.clear();
  char buffer[1 << 16];
  // The last, short read sets the fail state yet leaves bytes in the buffer, so gcount keeps the
  // loop going once more.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    if (bytes.size() + static_cast<std::size_t>(in.gcount()) > kMaxSourceBytes) {
      bytes.clear();
      bytes.shrink_to_fit();
      error = EFBIG;
      return false;
    }
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  if (!in.bad()) return true;
  error = errno != 0 ? errno : EIO;
  return false;
}

}  // namespace

bool ReadInput(const std::string& path, std::istream& in, TInput& input, int& error) {
  // Clears what an earlier read left, so after a failure kind is kMml.
  input = TInput();
  input.path = path;
  const bool read = path == "-" ? ReadStream(in, input.bytes, error) : ReadWholeFile(path, input.bytes, &error);
  if (!read) return false;
  input.kind = InputKindOf(input.bytes, path == "-" ? std::string() : path);
  return true;
}
