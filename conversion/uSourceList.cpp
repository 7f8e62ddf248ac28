#include "uSourceList.h"

#include <cstdint>
#include <utility>

#include "uBits.h"
#include "uMemory.h"

namespace {

constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHighs = 0x8080808080808080u;

// The high bit of the lowest byte of w that is 0 is set, and no lower one.
inline uint64_t ZeroBytes(uint64_t w) { return (w - kOnes) & ~w & kHighs; }

// Where the first CR or LF at or after i is, or size: eight bytes a look,
// as lines are long and breaks are few.
std::size_t FindBreak(const char* text, std::size_t i, std::size_t size) {
  for (; i + 8 <= size; i += 8) {
    const uint64_t w = LoadWord(text + i);
    const uint64_t breaks = ZeroBytes(w ^ (kOnes * '\r')) | ZeroBytes(w ^ (kOnes * '\n'));
    if (breaks != 0) return i + static_cast<std::size_t>(CountTrailingZeros(breaks) / 8);
  }
  for (; i < size; ++i) {
    if (text[i] == '\r' || text[i] == '\n') return i;
  }
  return size;
}

}  // namespace

TSourceList TSourceList::FromBytes(std::string bytes) {
  TSourceList list;
  list.FText = std::move(bytes);
  // A NUL ends the text, as it would end a C string.
  const std::size_t nul = list.FText.find('\0');
  if (nul != std::string::npos) list.FText.resize(nul);

  const char* const text = list.FText.data();
  const std::size_t size = list.FText.size();
  list.FSpans.reserve(size / 32 + 1);  // a guess, so that growing seldom copies
  PreferHugePages(list.FSpans.data(), list.FSpans.capacity() * sizeof(Span));
  std::size_t start = 0;
  for (std::size_t i = FindBreak(text, 0, size); i < size; i = FindBreak(text, i, size)) {
    list.FSpans.push_back({start, i - start});
    if (text[i] == '\r' && i + 1 < size && text[i + 1] == '\n') ++i;
    start = ++i;
  }
  if (start < size) list.FSpans.push_back({start, size - start});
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
