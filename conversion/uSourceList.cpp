#include "uSourceList.h"

#include <utility>

TSourceList TSourceList::FromBytes(std::string bytes) {
  TSourceList list;
  list.FText = std::move(bytes);
  // A NUL ends the text, as it would end a C string.
  const std::size_t nul = list.FText.find('\0');
  if (nul != std::string::npos) list.FText.resize(nul);
  const std::string_view text = list.FText;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    list.FSpans.push_back({start, i - start});
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;  // CR LF is one break
    start = i + 1;
  }
  if (start < text.size()) list.FSpans.push_back({start, text.size() - start});  // a last line without a break
  return list;
}

template <typename Lines>
void TSourceList::Join(const Lines& lines) {
  std::size_t size = 0;
  for (const auto& line : lines) size += line.size() + 1;
  FText.reserve(size);
  for (const auto& line : lines) {
    FSpans.push_back({FText.size(), line.size()});
    FText.append(line.data(), line.size());
    FText += '\0';  // as a break would: readers may look one byte past a line
  }
}

TSourceList::TSourceList(std::initializer_list<std::string_view> lines) { Join(lines); }

TSourceList::TSourceList(const std::vector<std::string>& lines) { Join(lines); }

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
