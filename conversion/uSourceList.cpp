#include "uSourceList.h"

#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A file's list marks one line in this many.
constexpr std::size_t kFileStride = 32;

// Where the first CR or LF from at on is, or size. Lines are long and
// breaks few: with SSE2, sixteen bytes are passed over at once while none
// of them is a break; the last few, or all without it, one by one.
std::size_t BreakFrom(const char* text, std::size_t at, std::size_t size) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; size - at >= sizeof(__m128i); at += sizeof(__m128i)) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    const int found = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)));
    if (found != 0) return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(found)));
  }
#endif
  while (at < size && text[at] != '\n' && text[at] != '\r') ++at;
  return at;
}

// BreakFrom, which also finds the first byte below 0x20 from at on: CR
// and LF are such bytes, so one comparison of each sixteen finds both.
std::size_t BreakAndControlFrom(const char* text, std::size_t at, std::size_t size, std::size_t* control) {
  std::size_t first = size;
#if defined(__SSE2__)
  const __m128i highestControl = _mm_set1_epi8(0x1F);
  const __m128i zero = _mm_setzero_si128();
  for (; size - at >= sizeof(__m128i); at += sizeof(__m128i)) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    // Unsigned, a byte up to 0x1F leaves nothing when 0x1F is taken off.
    auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(bytes, highestControl), zero)));
    for (; found != 0; found &= found - 1) {
      const std::size_t p = at + static_cast<std::size_t>(__builtin_ctz(found));
      if (text[p] == '\n' || text[p] == '\r') {
        *control = first < p ? first : p;
        return p;
      }
      if (first == size) first = p;
    }
  }
#endif
  for (; at < size && text[at] != '\n' && text[at] != '\r'; ++at) {
    if (first == size && static_cast<unsigned char>(text[at]) < 0x20) first = at;
  }
  *control = first < at ? first : at;
  return at;
}

// Where the line after the break at at starts: past a CR LF, or one CR
// or LF; size when the text ends at at.
std::size_t AfterBreak(const char* text, std::size_t at, std::size_t size) {
  if (at == size) return size;
  return at + (text[at] == '\r' && at + 1 < size && text[at + 1] == '\n' ? 2 : 1);
}

}  // namespace

void TSourceList::Break(std::size_t start, std::size_t& end, std::size_t& next) const {
  const char* const text = FText.data();
  const std::size_t size = FText.size();
  end = BreakFrom(text, start, size);
  next = AfterBreak(text, end, size);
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

std::string_view TSourceList::TReader::Next(std::size_t* control) {
  const std::size_t line = FLine++;
  if (FList.FStride == 1) {  // lines given one by one may hold any byte
    const std::string_view text = FList[line];
    std::size_t at = 0;
    while (at < text.size() && static_cast<unsigned char>(text[at]) >= 0x20) ++at;
    *control = at;
    return text;
  }
  const char* const text = FList.FText.data();
  const std::size_t size = FList.FText.size();
  const std::size_t start = FStart;
  const std::size_t end = BreakAndControlFrom(text, start, size, control);
  *control -= start;
  FStart = AfterBreak(text, end, size);
  return std::string_view(text + start, end - start);
}
