// Where a front end's bytes may go, every rule in one place: "-" is
// standard output, a terminal takes no binary bytes, nothing replaces the
// source it was made from, and a file is replaced whole or not at all
// (TSafeSave, which refuses a device or pipe in the file's place).
#ifndef KESTRUNE_COMMON_UOUTPUT_H_
#define KESTRUNE_COMMON_UOUTPUT_H_

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

/// Why bytes may not go to an output.
enum class TOutputRefusal {
  kNone,
  kIsSource,  // the file the bytes are made from
  kTerminal,  // binary bytes for standard output, which is a terminal
  kNoFile,    // a device or pipe where a file is to be replaced, which no save should
};

/// One output: a path, or "-" for standard output.
class TOutput {
 public:
  /// standardOutput stands for "-"; terminal says whether a terminal shows it.
  TOutput(std::string path, std::ostream& standardOutput, bool terminal = false);

  const std::string& Path() const { return path_; }
  bool IsStandardOutput() const { return path_ == "-"; }

  /// Why bytes made from source (a path, "-" for standard input) may not go
  /// here: source is this very file, under any name, links and hard links
  /// too; binary bytes (a melody, a sound) would go to a terminal; a device
  /// or pipe stands in the file's place (a folder is left to the save, which
  /// says so). Asked before anything is read, so that a refusal costs
  /// nothing and no source is read in vain.
  TOutputRefusal Refusal(const std::string& source, bool binary) const;

  /// Writes bytes whole: to standard output, or as the file at Path()
  /// through SaveWholeFile (EPERM for a device or pipe, EISDIR for a
  /// folder, EACCES for a file the user may not write); false with error's
  /// errno, and then an old file is as it was.
  bool Write(std::string_view bytes, int& error) const;

  /// For a writer that needs a seekable descriptor (a WAV file's header is
  /// written last): fill writes there, false with reason when it cannot;
  /// then the bytes go to their place as Write's do. false with reason,
  /// fill's or the system's.
  bool WriteFrom(const std::function<bool(int fd, std::string& reason)>& fill,
                 std::string& reason) const;

 private:
  std::string path_;
  std::ostream& standardOutput_;
  bool terminal_;
};

/// The message for a refusal of path, UTF-8: OutputIsInputText for
/// kIsSource, CannotCreateText for kNoFile.
std::string RefusalText(TOutputRefusal refusal, const std::string& path);
/// The system's reason under it, when there is one: EPERM's for kNoFile,
/// as TSafeSave gives it.
std::string RefusalReason(TOutputRefusal refusal);

/// Whether stream is the process's standard output and a terminal shows it.
bool IsTerminal(const std::ostream& stream);

#endif  // KESTRUNE_COMMON_UOUTPUT_H_
