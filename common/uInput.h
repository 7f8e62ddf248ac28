// The input of a front end: a path or "-" for standard input, read once
// (a pipe or FIFO gives its bytes only once), its kind told by its content,
// and the names it goes by.
#ifndef KESTRUNE_COMMON_UINPUT_H_
#define KESTRUNE_COMMON_UINPUT_H_

#include <iosfwd>
#include <string>
#include <string_view>

/// What an input's bytes are.
enum class TInputKind {
  kMml,     // MML text, Shift_JIS
  kMelody,  // a melody file (.qkt)
  kMidi,    // a Standard MIDI File, plain or RIFF RMID
};

/// The kind of bytes: MIDI by its header, a melody file when the melody
/// reader takes it whole with a block at least (a lone line of ASCII would
/// read as a title alone), else MML. The name (a path; empty for none) is a
/// hint only where the content cannot tell: a ".qkt" name that the reader
/// refuses stays a melody file, so that the reader's error is the one
/// shown.
TInputKind InputKindOf(std::string_view bytes, const std::string& name = std::string());

/// Whether name ends in ".qkt", in any case.
bool IsMelodyFileName(const std::string& name);

/// A source read once.
struct TInput {
  std::string path;   // as given; "-" for standard input
  std::string bytes;  // all of it
  TInputKind kind = TInputKind::kMml;
};

/// The name findings give path: "<stdin>" for "-".
std::string InputDisplayName(const std::string& path);

/// The name without folders a title may come from (an import's, when its
/// file has none); empty for standard input, which has no name.
std::string InputTitleName(const std::string& path);

/// Reads path, or in for "-", once and whole, up to kMaxSourceBytes, and
/// tells its kind; false with error's errno (EFBIG past the limit, EISDIR
/// for a folder).
bool ReadInput(const std::string& path, std::istream& in, TInput& input, int& error);

#endif  // KESTRUNE_COMMON_UINPUT_H_
