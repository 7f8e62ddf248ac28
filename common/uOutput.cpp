/*
 * Decides whether bytes may go to a path or to standard output, and puts them there. Refusal only
 * looks, so a caller can ask before doing any work; Write and WriteFrom do not call it and rely on
 * the save's own checks. Files go through SaveWholeFile or TSafeSave, while standard output gets
 * its bytes in one flushed write. Failures travel as errno values, which WriteFrom turns into
 * text.
 */
#include "uOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <memory>
#include <utility>

#include "uFrontEnd.h"
#include "uMessages.h"

TOutput::TOutput(std::string path, std::ostream& standardOutput, bool terminal)
    : path_(std::move(path)), standardOutput_(standardOutput), terminal_(terminal) {}

TOutputRefusal TOutput::Refusal(const std::string& source, bool binary) const {
  if (IsStandardOutput()) return binary && terminal_ ? TOutputRefusal::kTerminal : TOutputRefusal::kNone;
  if (source != "-" && SameFile(source, path_)) return TOutputRefusal::kIsSource;
  struct stat info {};
  // stat follows links, so a link is judged by what it points to. A path that cannot be looked up,
  // such as a file yet to be made, is not refused.
  if (::stat(path_.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    return TOutputRefusal::kNoFile;
  }
  return TOutputRefusal::kNone;
}

namespace {

// A stream error's reason: errno when the stream's last call left one.
int StreamError() { return errno != 0 ? errno : EIO; }

bool WriteStream(std::ostream& stream, std::string_view bytes, int& error) {
  // Cleared first so that an older failure's errno is not taken for this one's; if the stream
  // fails without setting it, StreamError gives EIO.
  errno = 0;
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Buffered bytes can fail as late as the flush, so it comes before the stream is tested.
  stream.flush();
  if (stream) return true;
  error = StreamError();
  return false;
}

// The bytes at fd from its start.
bool ReadBack(int fd, std::string& bytes, int& error) {
  bytes.clear();
  char buffer[1 << 16];
  for (off_t at = 0;;) {
    // pread takes its own offset, so wherever fill left the descriptor's position, reading starts
    // at 0.
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return error = errno, false;
    if (n == 0) return true;
    bytes.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
}

}  // namespace

bool TOutput::Write(std::string_view bytes, int& error) const {
  if (IsStandardOutput()) return WriteStream(standardOutput_, bytes, error);
  return SaveWholeFile(path_, bytes, &error);
}

bool TOutput::WriteFrom(const std::function<bool(int fd, std::string& reason)>& fill,
                        std::string& reason) const {
  int error = 0;
  if (!IsStandardOutput()) {
    TSafeSave save;
    if (!save.Open(path_, &error)) {
      reason = SystemErrorText(error);
      return false;
    }
    // Returning before Commit leaves the old file as it was; the reason is fill's own.
    if (!fill(save.Fd(), reason)) return false;
    if (!save.Commit(&error)) {
      reason = SystemErrorText(error);
      return false;
    }
    return true;
  }
  // Standard output may be a pipe, which cannot seek: the bytes are made in
  // an unnamed temporary file first.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> staging(std::tmpfile(), std::fclose);
  if (staging == nullptr) {
    reason = SystemErrorText(errno);
    return false;
  }
  if (!fill(::fileno(staging.get()), reason)) return false;
  std::string bytes;
  // Nothing reaches standard output until all bytes are read back; error belongs to whichever step
  // failed first.
  if (!ReadBack(::fileno(staging.get()), bytes, error) || !WriteStream(standardOutput_, bytes, error)) {
    reason = SystemErrorText(error);
    return false;
  }
  return true;
}

std::string RefusalText(TOutputRefusal refusal, const std::string& path) {
  switch (refusal) {
    case TOutputRefusal::kIsSource:
      return OutputIsInputText(path);
    case TOutputRefusal::kTerminal:
      return MessageText(TMessage::kStandardOutputIsTerminal);
    case TOutputRefusal::kNoFile:
      return CannotCreateText(path);
    case TOutputRefusal::kNone:
      break;
  }
  return std::string();
}

std::string RefusalReason(TOutputRefusal refusal) {
  return refusal == TOutputRefusal::kNoFile ? SystemErrorText(EPERM) : std::string();
}

bool IsTerminal(const std::ostream& stream) {
  // Compares addresses: any other stream, such as a test's string stream, is no terminal, whatever
  // the process's own output is.
  return &stream == &std::cout && ::isatty(STDOUT_FILENO) == 1;
}
