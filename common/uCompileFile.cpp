#include "uCompileFile.h"

#include <utility>

#include "uCompileText.h"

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

const char kLogTitle[] = "\x83\x5E\x83\x43\x83\x67\x83\x8B : ";  // タイトル : 
const char kLogSize[] = "QKT\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x83\x54\x83\x43\x83\x59\x81\x46%dBytes";  // QKTファイルのサイズ：%dBytes
const char kLogWritten[] = "QKT\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x82\xAA\x8F\x49\x82\xED\x82\xE8\x82\xDC\x82\xB5\x82\xBD\x81\x42";  // QKTファイルの書き込みが終わりました。
const char kLogFailed[] = "\x83\x47\x83\x89\x81\x5B\x82\xAA\x94\xAD\x90\xB6\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81\x42QKT\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCD\x8D\xEC\x90\xAC\x82\xB3\x82\xEA\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81\x42";  // エラーが発生しました。QKTファイルは作成されませんでした。
const char kLogNoTitle[] = "\x8C\x78\x8D\x90\x81\x46\x83\x5E\x83\x43\x83\x67\x83\x8B\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81\x42";  // 警告：タイトルがありません。

std::string SizeLine(std::size_t bytes) {
  const std::string format = kLogSize;
  const std::size_t at = format.find("%d");
  return format.substr(0, at) + std::to_string(bytes) + format.substr(at + 2);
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
