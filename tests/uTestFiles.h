// Files for the front ends' tests: a folder of one's own, whole-file bytes.
#ifndef KESTRUNE_TESTS_UTESTFILES_H_
#define KESTRUNE_TESTS_UTESTFILES_H_

#include <string>
#include <vector>

/// A new empty folder under the system's temporary folder, removed with all
/// it holds when the object goes.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  /// The names in the folder, hidden ones included, sorted.
  std::vector<std::string> Names() const;

 private:
  std::string path_;
};

/// The file's bytes, or "<missing>" when it cannot be read.
std::string ReadBytes(const std::string& path);
/// Creates or replaces the file with bytes; false when it cannot.
bool WriteBytes(const std::string& path, const std::string& bytes);

/// A file's lines cut byte by byte, as plainly as the rules say: CR LF, a
/// lone CR and a lone LF end a line, a final break adds none, and a NUL
/// ends the text. For tests to hold the real cutter to, and for the
/// reference, which shares no code with it.
std::vector<std::string> LinesByteByByte(const std::string& bytes);

#endif  // KESTRUNE_TESTS_UTESTFILES_H_
