// What both front ends do around the converter, in plain C++ and POSIX so
// that kestrune-cli starts fast: the platform's error texts, reading a whole
// source file, and saving a melody file whole or not at all; the source
// text itself is uSourceText's, included here for the callers of old. Paths
// are bytes, as the system gives them.
#ifndef KESTRUNE_FRONTEND_UFRONTEND_H_
#define KESTRUNE_FRONTEND_UFRONTEND_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "uSourceText.h"

/// CP932 bytes (titles, messages, log lines) as UTF-8 for the screen; a byte
/// that starts no character becomes U+FFFD.
std::string Cp932ToUtf8(std::string_view bytes);

/// "ファイル %s は開けません" with the name filled in, UTF-8.
std::string CannotOpenText(const std::string& fileName);
/// "ファイル %s を作成できません" with the name filled in, UTF-8.
std::string CannotCreateText(const std::string& fileName);
/// "ファイル %s は元のファイルそのものなので書き込みません" with the name filled
/// in, UTF-8: a save would replace the file it was made from.
std::string OutputIsInputText(const std::string& fileName);
/// The reader's error on a melody made in memory from MML, which has no
/// file for its offset to point into, UTF-8.
std::string MadeMelodyUnreadableText(const std::string& error);
/// What the platform reports when memory runs out, UTF-8.
std::string OutOfMemoryText();
/// The system's reason for errno value error ("No such file or directory"
/// in the C locale); empty for 0, a failure with no reason known.
std::string SystemErrorText(int error);

/// The most bytes a source may hold: far above any melody's MML, and low
/// enough that an endless source (/dev/zero, a pipe nobody closes) is
/// refused before memory runs out.
constexpr std::size_t kMaxSourceBytes = std::size_t{1} << 30;  // 1 GiB

/// SystemErrorText for a failed read, with the limit named for EFBIG.
std::string ReadErrorText(int error);

/// Reads the whole file at path into bytes; false when it cannot be read,
/// and then error, when given, gets the errno of the failure (EISDIR for a
/// folder, EFBIG for a file of more than limit bytes).
bool ReadWholeFile(const std::string& path, std::string& bytes, int* error = nullptr,
                   std::size_t limit = kMaxSourceBytes);

/// Whether a and b are one file (the same device and inode), links
/// followed; false when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

/// A file written whole or not at all. Open prepares an unnamed file in the
/// target's folder; the caller writes to Fd(); Commit gives it the old
/// file's mode, owner and group and puts it in the target's place, and only
/// then is anything visible. A link at path is followed, so its target is
/// replaced. Where the folder cannot be written but the file can, the whole
/// output is made in the system's temporary folder and copied into the file
/// at Commit. Without Commit (a failure, a return, a signal) the target and
/// its folder stay as they were. A file that this user may not write (a
/// read-only one, another user's) is not replaced either: Open refuses it.
/// A temporary file in the folder is named ".kestrune-PID-XXXXXX.tmp";
/// Open removes those whose writer is no longer running, which only a
/// SIGKILL (or a lost power) can leave.
class TSafeSave {
 public:
  TSafeSave() = default;
  ~TSafeSave();
  TSafeSave(const TSafeSave&) = delete;
  TSafeSave& operator=(const TSafeSave&) = delete;

  /// Prepares to replace path; false with error's errno: EISDIR for a
  /// folder in path's place, EPERM for a device or pipe, which no save
  /// should replace, EACCES (or EROFS, EPERM) for a file this user may not
  /// write. unnamed false takes a named temporary file, removed on every
  /// signal whose default ends the program (SIGKILL aside), as where the
  /// file system has no unnamed ones.
  bool Open(const std::string& path, int* error = nullptr, bool unnamed = true);
  /// Where the new file's bytes go; seekable.
  int Fd() const { return fd_; }
  /// Puts what was written in the target's place; false with error's errno,
  /// and then the target is as it was.
  bool Commit(int* error = nullptr);

 private:
  void Discard();

  int fd_ = -1;
  std::string target_;     // path with links followed
  std::string temporary_;  // a named temporary file's path, while it exists
  bool exists_ = false;    // target_ was there at Open
  bool inPlace_ = false;   // Commit copies into the target
  unsigned mode_ = 0;      // the new file's permissions
  unsigned owner_ = 0, group_ = 0;
};

/// Replaces the file at path by bytes through TSafeSave; false when it
/// fails, with error, when given, set as Open and Commit set it.
bool SaveWholeFile(const std::string& path, std::string_view bytes, int* error = nullptr);

#endif  // KESTRUNE_FRONTEND_UFRONTEND_H_
