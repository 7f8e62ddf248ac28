#include "uSourceList.h"

#include <cstring>
#include <utility>

namespace {

// A file's list marks one line in this many.
constexpr std::size_t kFileStride = 32;

}  // namespace

void TSourceList::Break(std::size_t start, std::size_t& end, std::size_t& next) const {
  const char* const text = FText.data();
  const std::size_t size = FText.size();
  std::size_t at = start;
  while (at < size && text[at] != '\n' && text[at] != '\r') ++at;
  end = at;
  if (at == size) {
    next = size;
  } else {
    next = at + (text[at] == '\r' && at + 1 < size && text[at + 1] == '\n' ? 2 : 1);
  }
}

TSourceList TSourceList::FromBytes(std::string bytes) {
  TSourceList list;
  list.FText = std::move(bytes);
  // A NUL ends the text, as it would end a C string.
  const std::size_t nul = list.FText.find('\0');
  if (nul != std::string::npos) list.FText.resize(nul);
  list.FStride = kFileStride;
  const std::size_t size = list.FText.size();
  std::size_t start = 0;
  while (start < size) {
    if (list.FSize % kFileStride == 0) list.FMarks.push_back(start);
    std::size_t end = 0;
    list.Break(start, end, start);
    list.FLastEnd = end;
    ++list.FSize;
  }
  list.FMarks.shrink_to_fit();
  return list;
}

std::string_view TSourceList::operator[](std::size_t i) const {
  if (FStride == 1) {
    const std::size_t begin = FMarks[i];
    const std::size_t end = i + 1 < FSize ? FMarks[i + 1] - 1 : FLastEnd;
    return std::string_view(FText.data() + begin, end - begin);
  }
  if (FRead && FReadLine == i) return std::string_view(FText.data() + FReadStart, FReadEnd - FReadStart);
  // From the mark before line i, or from the line read last when that is
  // nearer: a reading in order walks each line once.
  std::size_t line = i / FStride * FStride;
  std::size_t start = FMarks[i / FStride];
  if (FRead && FReadLine < i && FReadLine >= line) {
    line = FReadLine + 1;
    start = FReadNext;
  }
  std::size_t end = 0;
  std::size_t next = 0;
  Break(start, end, next);
  for (; line < i; ++line) {
    start = next;
    Break(start, end, next);
  }
  FRead = true;
  FReadLine = i;
  FReadStart = start;
  FReadEnd = end;
  FReadNext = next;
  return std::string_view(FText.data() + start, end - start);
}

template <typename Lines>
void TSourceList::Join(const Lines& lines) {
  std::size_t size = 0;
  for (const auto& line : lines) size += line.size() + 1;
  FText.reserve(size);
  FMarks.reserve(lines.size());
  for (const auto& line : lines) {
    FMarks.push_back(FText.size());
    FText.append(line.data(), line.size());
    FLastEnd = FText.size();
    FText += '\0';  // as a break would: readers may look one byte past a line
  }
  FSize = lines.size();
}

TSourceList::TSourceList(std::initializer_list<std::string_view> lines) { Join(lines); }

TSourceList::TSourceList(const std::vector<std::string>& lines) { Join(lines); }
