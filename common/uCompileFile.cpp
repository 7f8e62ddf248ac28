#include "uCompileFile.h"

#include <utility>

#include "uCompileText.h"
#include "uMessages.h"

std::string QktFileName(const std::string& path) {
#ifdef _WIN32
  static const char kSeparators[] = "/\\:";
#else
  static const char kSeparators[] = "/";
#endif
  const std::size_t dot = path.rfind('.');
  const std::size_t separator = path.find_last_of(kSeparators);
  if (dot == std::string::npos ||
      (separator != std::string::npos && dot < separator)) {
    return path + ".qkt";
  }
  return path.substr(0, dot) + ".qkt";
}

const std::string kLogTitle = MessageCp932(TMessage::kLogTitle);
const std::string kLogWritten = MessageCp932(TMessage::kLogWritten);
const std::string kLogFailed = MessageCp932(TMessage::kLogFailed);
const std::string kLogNoTitle = MessageCp932(TMessage::kLogNoTitle);

std::string SizeLine(std::size_t bytes) {
  return Utf8ToCp932(MessageOf(TMessage::kLogSize, {std::to_string(bytes)}));
}

std::vector<std::string> FailureLog(const std::vector<std::string>& messages) {
  std::vector<std::string> log = messages;
  log.push_back(kLogFailed);
  return log;
}

TCompileFileResult CompileFile(const std::string& path, int8_t transpose, const std::string& target,
                               const TFileAccess& access) {
  TCompileFileResult result;
  result.target = target.empty() ? QktFileName(path) : target;
  // piece.qkt holding MML, or -o naming the source: a save would lose it.
  if (access.same(path, result.target)) {
    result.outcome = TCompileOutcome::kOutputIsInput;
    return result;
  }
  std::string bytes;
  if (!access.read(path, bytes, result.error)) {
    result.outcome = TCompileOutcome::kCannotRead;
    return result;
  }
  TCompiled compiled = CompileText(std::move(bytes), transpose);
  result.title = std::move(compiled.title);
  result.melody = std::move(compiled.melody);
  result.diagnostics = std::move(compiled.diagnostics);
  result.source = std::move(compiled.source);
  if (!compiled.ok) {
    result.outcome = TCompileOutcome::kFailed;
    result.log = FailureLog(compiled.messages);
    return result;
  }
  // A piece without a title converts but writes no file: an older one is
  // left as it was.
  if (result.title.empty()) {
    result.outcome = TCompileOutcome::kNoTitle;
    result.log.push_back(kLogNoTitle);
    return result;
  }
  result.log.push_back(kLogTitle + result.title);
  result.log.push_back(SizeLine(result.melody.size()));
  if (!access.write(result.target, result.melody, result.error)) {
    result.outcome = TCompileOutcome::kCannotWrite;
    return result;
  }
  result.outcome = TCompileOutcome::kWritten;
  result.log.push_back(kLogWritten);
  return result;
}
