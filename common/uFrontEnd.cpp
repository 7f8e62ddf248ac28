#include "uFrontEnd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>  // FS_IOC_GETFLAGS
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "uMessages.h"
#include "uQktFormat.h"

namespace {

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

std::string CannotOpenText(const std::string& fileName) { return MessageOf(TMessage::kCannotOpen, {fileName}); }

std::string CannotCreateText(const std::string& fileName) {
  return MessageOf(TMessage::kCannotCreate, {fileName});
}

std::string OutputIsInputText(const std::string& fileName) {
  return MessageOf(TMessage::kOutputIsInput, {fileName});
}

std::string MadeMelodyUnreadableText(const std::string& error) {
  return MessageOf(TMessage::kMadeMelodyUnreadable, {error});
}

std::string OutOfMemoryText() { return MessageText(TMessage::kOutOfMemory); }

std::string SystemErrorText(int error) { return error == 0 ? std::string() : std::strerror(error); }

std::string ReadErrorText(int error) {
  if (error != EFBIG) return SystemErrorText(error);
  return MessageOf(TMessage::kReadLimit, {SystemErrorText(error), std::to_string(kMaxSourceBytes >> 30)});
}

bool ReadWholeFile(const std::string& path, std::string& bytes, int* error, std::size_t limit) {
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
    if (static_cast<unsigned long long>(info.st_size) > limit) return Failed(error, EFBIG);
    bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
  }
  std::size_t size = 0;
  for (;;) {
    // One byte past the limit tells a source that goes on from one that
    // ends there.
    if (size == bytes.size()) {
      if (size > limit) {
        bytes.clear();
        bytes.shrink_to_fit();
        return Failed(error, EFBIG);
      }
      // Doubling, as the string would, but the last step only to the
      // limit, so an endless source costs one and a half times it at most.
      const std::size_t doubled = std::max<std::size_t>(2 * size, 1 << 16);
      bytes.resize(doubled >= limit ? limit + 1 : doubled);
    }
    const ssize_t n = ::read(fd.get(), &bytes[size], bytes.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed(error, errno);
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  bytes.resize(size);
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

namespace {

// The one named temporary file a signal removes: a fixed buffer, since a
// handler may call no allocator.
char gPending[4096];
volatile sig_atomic_t gHasPending = 0;

// Every signal whose default action ends the program, but SIGKILL, which
// cannot be caught: the faults' signals too, since a crash leaves a
// temporary file as any other end does.
const int kCleanupSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,  SIGUSR1,
    SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU,   SIGXFSZ, SIGVTALRM,
    SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// The signals above and the real-time ones, whose default also ends the
// program.
sigset_t CleanupSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kCleanupSignals) sigaddset(&set, s);
#ifdef SIGRTMIN
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
#endif
  return set;
}

extern "C" void RemovePendingAndDie(int signal) {
  const int saved = errno;
  if (gHasPending) ::unlink(gPending);
  // The default action once the handler returns, so that the program ends
  // as the signal would have ended it.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
  errno = saved;
}

// Signals that end the program wait while a file is being put in place, so
// that a finished file is never left under a temporary name.
class TSignalsHeld {
 public:
  TSignalsHeld() {
    static const sigset_t held = CleanupSet();
    ::sigprocmask(SIG_BLOCK, &held, &old_);
  }
  ~TSignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
  TSignalsHeld(const TSignalsHeld&) = delete;
  TSignalsHeld& operator=(const TSignalsHeld&) = delete;

 private:
  sigset_t old_;
};

void Register(const std::string& temporary) {
  static const bool installed = [] {
    // Only where the signal would end the program anyway: a program that
    // handles or ignores one keeps its way.
    const sigset_t all = CleanupSet();
    for (int s = 1; s < NSIG; ++s) {
      if (sigismember(&all, s) != 1) continue;
      struct sigaction now {};
      if (::sigaction(s, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) != 0 ||
          now.sa_handler != SIG_DFL) {
        continue;
      }
      struct sigaction cleanup {};
      cleanup.sa_handler = RemovePendingAndDie;
      cleanup.sa_mask = all;  // one removal, whichever signals come
      cleanup.sa_flags = SA_RESTART;
      ::sigaction(s, &cleanup, nullptr);
    }
    return true;
  }();
  (void)installed;
  if (temporary.size() >= sizeof gPending) return;
  TSignalsHeld held;
  std::memcpy(gPending, temporary.c_str(), temporary.size() + 1);
  gHasPending = 1;
}

void Unregister() { gHasPending = 0; }

// Follows links at path to the file they name, which may not exist yet.
bool FollowLinks(std::string path, std::string& target, int& error) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno != ENOENT) return error = errno, false;
      target = path;  // a new file, or a dangling link's target
      return true;
    }
    if (!S_ISLNK(info.st_mode)) {
      target = path;
      return true;
    }
    std::vector<char> buffer(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return error = errno, false;
    const std::string next(buffer.data(), static_cast<std::size_t>(n));
    path = !next.empty() && next[0] == '/' ? next : FolderOf(path) + "/" + next;
  }
  error = ELOOP;
  return false;
}

// Whether a new file can take folder's entry for target: the folder is
// writable, neither append-only nor immutable, and its sticky bit, when
// set, spares us.
bool CanReplaceIn(const std::string& folder, const struct stat& target) {
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return false;
  TFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return false;
#ifdef FS_IOC_GETFLAGS
  int flags = 0;
  if (::ioctl(dir.get(), FS_IOC_GETFLAGS, &flags) == 0 &&
      (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0) {
    return false;
  }
#endif
  struct stat info {};
  if (::fstat(dir.get(), &info) != 0) return false;
  const uid_t me = ::geteuid();
  return (info.st_mode & S_ISVTX) == 0 || me == 0 || me == info.st_uid || me == target.st_uid;
}

// Our temporary files are named ".kestrune-PID-XXXXXX.tmp", the writer's
// process id in the name, so that one a SIGKILL left behind can be told
// from one being written.
const char kTemporaryPrefix[] = ".kestrune-";
const char kTemporarySuffix[] = ".tmp";

// A template for mkostemps in folder, its six Xs before the suffix.
std::string TemporaryTemplate(const std::string& folder) {
  return folder + "/" + kTemporaryPrefix + std::to_string(::getpid()) + "-XXXXXX" + kTemporarySuffix;
}

// A name for a temporary file unlikely to be taken: linkat refuses one that is.
std::string HiddenName() {
  static std::random_device seed;
  static std::mt19937_64 random(seed());
  char name[64];
  std::snprintf(name, sizeof name, "%s%ld-%012llx%s", kTemporaryPrefix, static_cast<long>(::getpid()),
                static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull), kTemporarySuffix);
  return name;
}

// The writer's process id in the name of one of our temporary files; 0 for
// any other name.
pid_t WriterOf(std::string_view name) {
  const std::size_t prefix = sizeof kTemporaryPrefix - 1, suffix = sizeof kTemporarySuffix - 1;
  if (name.size() < prefix + suffix + 3 || name.substr(0, prefix) != kTemporaryPrefix ||
      name.substr(name.size() - suffix) != kTemporarySuffix) {
    return 0;
  }
  name = name.substr(prefix, name.size() - prefix - suffix);
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == name.size()) return 0;
  long pid = 0;
  for (char c : name.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  for (char c : name.substr(dash + 1)) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return 0;
  }
  return static_cast<pid_t>(pid);
}

// Removes from folder the temporary files of our writers that were killed
// outright (SIGKILL, a lost power) and so could not remove them: only our
// names, only regular files of this user, only where the writer named is
// no longer running.
void RemoveLeftovers(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const uid_t me = ::geteuid();
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t writer = WriterOf(entry->d_name);
    if (writer <= 0 || writer == ::getpid()) continue;
    if (::kill(writer, 0) == 0 || errno != ESRCH) continue;  // running, perhaps as another user
    struct stat info {};
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || info.st_uid != me) {
      continue;
    }
    (void)::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

// An unlinked file in folder, or -1 with EOPNOTSUPP where the system makes
// none.
int OpenUnnamed(const std::string& folder) {
#ifdef O_TMPFILE
  return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#else
  (void)folder;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

// Whether OpenUnnamed failed for want of support rather than of a right.
bool Unsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// An unlinked file in folder, gone with its descriptor.
int StagingFile(const std::string& folder) {
  const int fd = OpenUnnamed(folder);
  if (fd >= 0 || !Unsupported(errno)) return fd;
  std::string name = TemporaryTemplate(folder);
  const int named = ::mkostemps(name.data(), sizeof kTemporarySuffix - 1, O_CLOEXEC);
  if (named >= 0) ::unlink(name.c_str());
  return named;
}

// Copies the first size bytes of from into to, replacing what to held.
bool CopyInto(int from, int to, off_t size) {
  char buffer[1 << 16];
  for (off_t at = 0; at < size;) {
    const ssize_t n = ::pread(from, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0 ? (errno = EIO, false) : false;
    if (!WriteAll(to, std::string_view(buffer, static_cast<std::size_t>(n)))) return false;
    at += n;
  }
  return ::ftruncate(to, size) == 0 && ::fsync(to) == 0;
}

// Gives the unnamed file of fd the name path: through /proc, which anyone
// may, or, where /proc is missing, by the descriptor, which needs a
// privilege.
bool LinkFd(int fd, const std::string& path) {
  const std::string from = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
#ifdef AT_EMPTY_PATH
  if (errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
    return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
  }
#endif
  return false;
}

}  // namespace

TSafeSave::~TSafeSave() { Discard(); }

void TSafeSave::Discard() {
  if (!temporary_.empty()) {
    TSignalsHeld held;
    ::unlink(temporary_.c_str());
    Unregister();
    temporary_.clear();
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool TSafeSave::Open(const std::string& path, int* error, bool unnamed) {
  Discard();
  if (path.empty()) return Failed(error, ENOENT);
  int reason = 0;
  if (!FollowLinks(path, target_, reason)) return Failed(error, reason);
  struct stat target {};
  exists_ = ::stat(target_.c_str(), &target) == 0;
  if (exists_ && S_ISDIR(target.st_mode)) return Failed(error, EISDIR);
  if (exists_ && !S_ISREG(target.st_mode)) return Failed(error, EPERM);  // a device, a pipe
  // Replacing a file takes the right to write it, as writing into it does:
  // a read-only file, or another user's, is no more ours to replace than to
  // change. The effective ids decide, as they do for a write.
  if (exists_ && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
    return Failed(error, errno);
  }

  // The new file keeps the old one's permissions and owners, or gets a new
  // file's.
  if (exists_) {
    mode_ = target.st_mode & 07777;
    owner_ = target.st_uid;
    group_ = target.st_gid;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode_ = 0666 & ~mask;
  }
  const std::string folder = FolderOf(target_);
  inPlace_ = exists_ && !CanReplaceIn(folder, target);
  if (inPlace_) {
    const char* tmp = std::getenv("TMPDIR");
    fd_ = StagingFile(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
    return fd_ >= 0 || Failed(error, errno);
  }
  RemoveLeftovers(folder);
  if (unnamed) {
    fd_ = OpenUnnamed(folder);
    if (fd_ >= 0) return true;
    if (!Unsupported(errno)) return Failed(error, errno);
  }
  std::string name = TemporaryTemplate(folder);
  {
    TSignalsHeld held;  // no signal between making the file and noting it
    fd_ = ::mkostemps(name.data(), sizeof kTemporarySuffix - 1, O_CLOEXEC);
    if (fd_ < 0) return Failed(error, errno);
    temporary_ = name;
    Register(temporary_);
  }
  return true;
}

bool TSafeSave::Commit(int* error) {
  if (fd_ < 0) return Failed(error, EBADF);
  const auto fail = [this, error](int reason) {
    Discard();
    return Failed(error, reason);
  };
  if (inPlace_) {
    const off_t size = ::lseek(fd_, 0, SEEK_END);
    TFd out(::open(target_.c_str(), O_WRONLY | O_CLOEXEC));
    if (size < 0 || out.get() < 0 || !CopyInto(fd_, out.get(), size) || !out.Close()) {
      return fail(errno);
    }
    Discard();
    return true;
  }
  // Root replacing another's file gives it back to its owner; anyone else
  // can at least keep a group they belong to. Ownership first, since a
  // change of owner clears the set-id bits.
  if (exists_ && (owner_ != ::geteuid() || group_ != ::getegid())) {
    if (::fchown(fd_, owner_, group_) != 0) (void)::fchown(fd_, static_cast<uid_t>(-1), group_);
  }
  if (::fchmod(fd_, static_cast<mode_t>(mode_)) != 0 || ::fsync(fd_) != 0) return fail(errno);

  TSignalsHeld held;
  if (temporary_.empty()) {
    // A new file goes straight into its place.
    if (!exists_ && LinkFd(fd_, target_)) {
      Discard();
      return true;
    }
    if (!exists_ && errno != EEXIST) return fail(errno);
    // An old one is replaced by a name of our own renamed over it.
    for (int tries = 0; tries < 100 && temporary_.empty(); ++tries) {
      const std::string name = FolderOf(target_) + "/" + HiddenName();
      if (LinkFd(fd_, name)) {
        temporary_ = name;
      } else if (errno != EEXIST) {
        return fail(errno);
      }
    }
    if (temporary_.empty()) return fail(EEXIST);
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return fail(errno);
  Unregister();
  temporary_.clear();
  Discard();
  return true;
}

bool SaveWholeFile(const std::string& path, std::string_view bytes, int* error) {
  TSafeSave save;
  int reason = 0;
  if (!save.Open(path, &reason) || !WriteAll(save.Fd(), bytes) || !save.Commit(&reason)) {
    if (reason == 0) reason = errno;
    return Failed(error, reason);
  }
  return true;
}
