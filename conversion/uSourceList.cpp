#include "uSourceList.h"

#include <cstring>
#include <utility>

TSourceList TSourceList::FromBytes(std::string bytes) {
  TSourceList list;
  list.FText = std::move(bytes);
  // A NUL ends the text, as it would end a C string.
  const std::size_t nul = list.FText.find('\0');
  if (nul != std::string::npos) list.FText.resize(nul);
  // The next LF, then any CR before it: a CR right before it makes one
  // CR LF break, one further back a break of its own. The LF found is kept
  // until the lines before it are cut, so that a file of CRs alone is read
  // once.
  const char* const text = list.FText.data();
  const std::size_t size = list.FText.size();
  std::size_t start = 0;
  std::size_t lf = 0;  // where the next LF is, or size for none
  bool lfFound = false;
  while (start < size) {
    if (!lfFound || lf < start) {
      const auto* next = static_cast<const char*>(std::memchr(text + start, '\n', size - start));
      lf = next != nullptr ? static_cast<std::size_t>(next - text) : size;
      lfFound = true;
    }
    const auto* cr = static_cast<const char*>(std::memchr(text + start, '\r', lf - start));
    if (cr == nullptr && lf == size) break;  // a last line without a break
    const std::size_t at = cr != nullptr ? static_cast<std::size_t>(cr - text) : lf;
    const bool crLf = cr != nullptr && at + 1 == lf && lf < size;
    list.AddLine(start, crLf);
    list.FLastEnd = at;
    start = at + (crLf ? 2 : 1);
  }
  if (start < size) {  // a last line without a break
    list.AddLine(start, false);
    list.FLastEnd = size;
  }
  return list;
}

template <typename Lines>
void TSourceList::Join(const Lines& lines) {
  std::size_t size = 0;
  for (const auto& line : lines) size += line.size() + 1;
  FText.reserve(size);
  FStarts.reserve(lines.size());
  for (const auto& line : lines) {
    AddLine(FText.size(), false);
    FText.append(line.data(), line.size());
    FLastEnd = FText.size();
    FText += '\0';  // as a break would: readers may look one byte past a line
  }
}

TSourceList::TSourceList(std::initializer_list<std::string_view> lines) { Join(lines); }

TSourceList::TSourceList(const std::vector<std::string>& lines) { Join(lines); }
