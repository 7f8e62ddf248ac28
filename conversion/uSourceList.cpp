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
