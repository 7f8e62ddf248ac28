#include "uFrontEnd.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsTrailByte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// One iconv descriptor for the process: opening it loads a module.
iconv_t Cp932Decoder() {
  static const iconv_t decoder = iconv_open("UTF-8", "CP932");
  return decoder;
}

// Closes a descriptor on every way out.
class TFd {
 public:
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int get() const { return fd_; }
  /// Closes now, reporting what close reports (a late write error, say).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Writes all of bytes, in as many calls as it takes.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;  // a write that takes nothing and says nothing
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Hands the reason of a failure to the caller, when it asked for it.
bool Failed(int* error, int value) {
  if (error != nullptr) *error = value;
  return false;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string Cp932ToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 3 / 2);
  iconv_t decoder = Cp932Decoder();
  char buffer[4096];
  // iconv wants non-const input; it only reads it.
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t rc = decoder == reinterpret_cast<iconv_t>(-1)
                               ? static_cast<std::size_t>(-1)
                               : iconv(decoder, &in, &inLeft, &out, &outLeft);
    text.append(buffer, static_cast<std::size_t>(out - buffer));
    if (rc != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    // A byte (or pair) with no character, or a lead byte cut off at the end.
    text += kReplacement;
    const std::size_t skip =
        IsLeadByte(static_cast<unsigned char>(in[0])) && inLeft > 1 &&
                IsTrailByte(static_cast<unsigned char>(in[1]))
            ? 2
            : 1;
    in += skip;
    inLeft -= skip;
    if (decoder != reinterpret_cast<iconv_t>(-1)) iconv(decoder, nullptr, nullptr, nullptr, nullptr);
  }
  return text;
}

std::string CannotOpenText(const std::string& fileName) {
  return "ファイル " + fileName + " は開けません";
}

std::string CannotCreateText(const std::string& fileName) {
  return "ファイル " + fileName + " を作成できません";
}

std::string OutOfMemoryText() { return "メモリが不足しています。"; }

std::string SystemErrorText(int error) { return error == 0 ? std::string() : std::strerror(error); }

bool ReadWholeFile(const std::string& path, std::string& bytes, int* error) {
  if (path.empty()) return Failed(error, ENOENT);
  TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Failed(error, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return Failed(error, errno);
  if (S_ISDIR(info.st_mode)) return Failed(error, EISDIR);
  // Straight into the caller's buffer, so a large file is held once; one
  // byte more than its size, so that the read that finds the end needs no
  // growing.
  bytes.clear();
  if (S_ISREG(info.st_mode)) {
    bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
  }
  std::size_t size = 0;
  for (;;) {
    if (size == bytes.size()) bytes.resize(size + std::max<std::size_t>(size / 2, 1 << 16));
    const ssize_t n = ::read(fd.get(), &bytes[size], bytes.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed(error, errno);
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  bytes.resize(size);
  return true;
}

bool SaveWholeFile(const std::string& path, std::string_view bytes, int* error) {
  if (path.empty()) return Failed(error, ENOENT);
  struct stat target {};
  const bool exists = ::stat(path.c_str(), &target) == 0;
  if (exists && S_ISDIR(target.st_mode)) return Failed(error, EISDIR);
  if (exists && !S_ISREG(target.st_mode)) return Failed(error, EPERM);  // a device, a pipe

  std::string temporary = FolderOf(path) + "/.kestrune-XXXXXX";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  TFd fd(::mkstemp(name.data()));
  if (fd.get() < 0) return Failed(error, errno);
  temporary = name.data();

  // The new file keeps the old one's permissions, or gets a new file's.
  mode_t mode = target.st_mode & 07777;
  if (!exists) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  const bool written = ::fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), bytes) &&
                       ::fsync(fd.get()) == 0 && fd.Close() &&
                       ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!written) {
    const int reason = errno;  // before unlink sets its own
    ::unlink(temporary.c_str());
    return Failed(error, reason);
  }
  return true;
}
