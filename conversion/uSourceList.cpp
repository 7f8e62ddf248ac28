#include "uSourceList.h"

#include <cstring>
#include <utility>

TSourceList TSourceList::FromBytes(std::string bytes) {
  TSourceList list;
  list.FText = std::move(bytes);
  // A NUL ends the text, as it would end a C string.
  const std::size_t nul = list.FText.find('\0');
  if (nul != std::string::npos) list.FText.resize(nul);
  // With no NUL left before the string's own, the C library's search finds
  // each break.
  const char* const text = list.FText.c_str();
  const std::size_t size = list.FText.size();
  std::size_t start = 0;
  for (const char* br = std::strpbrk(text, "\r\n"); br != nullptr; br = std::strpbrk(text + start, "\r\n")) {
    const auto i = static_cast<std::size_t>(br - text);
    list.FSpans.push_back({start, i - start});
    start = i + (br[0] == '\r' && br[1] == '\n' ? 2 : 1);  // CR LF is one break
  }
  if (start < size) list.FSpans.push_back({start, size - start});  // a last line without a break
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
