#include "uSourceList.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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

// Calls found(at, next) for each break that begins in [begin, end) of the
// size bytes at text: at is where it begins, next where the line after it
// does. An LF at begin that ends a CR LF begun before it is the break of
// the piece before.
template <typename Found>
void ForEachBreak(const char* text, std::size_t size, std::size_t begin, std::size_t end,
                  Found&& found) {
  std::size_t i = begin;
  if (i > 0 && i < end && text[i] == '\n' && text[i - 1] == '\r') ++i;
  for (i = FindBreak(text, i, end); i < end; i = FindBreak(text, i, end)) {
    const std::size_t at = i;
    i += text[i] == '\r' && i + 1 < size && text[i + 1] == '\n' ? 2 : 1;
    found(at, i);
  }
}

// Threads cut a large text into lines, one for every kTextPerCutter of it,
// taking pieces of kPiece bytes, as many as each gets to. Counting first
// and then cutting reads the text twice: below four threads' worth, one
// reading on one thread is as quick.
constexpr std::size_t kTextPerCutter = std::size_t{4} << 20;
constexpr unsigned kMostCutters = 8;
constexpr std::size_t kPiece = std::size_t{1} << 20;

unsigned CuttersFor(std::size_t size) {
  if (size < 4 * kTextPerCutter) return 1;
  return static_cast<unsigned>(std::min<std::size_t>({size / kTextPerCutter, ThreadsAllowed(), kMostCutters}));
}

}  // namespace

// Cutting a large text on several threads, in two steps that each thread
// takes part in, a piece at a time: the breaks of every piece are counted,
// and then, once the caller has made room for them all, each piece's lines
// are written in their place. A NUL anywhere stops it, as the text ends
// there.
class TSourceList::TCutter {
 public:
  explicit TCutter(TSourceList& list)
      : list_(list),
        text_(list.FText.data()),
        size_(list.FText.size()),
        pieces_((size_ + kPiece - 1) / kPiece),
        counts_(pieces_) {}

  /// What the threads beside the caller run.
  void Beside() {
    Count();
    // The caller makes room, or finds a NUL, a moment after the last count.
    while (!laidOut_.load(std::memory_order_acquire)) std::this_thread::yield();
    if (!stopped_) Fill();
  }

  /// The first step, as long as pieces are left.
  void Count() {
    for (std::size_t k; (k = nextCount_.fetch_add(1)) < pieces_;) {
      TCount& count = counts_[k];
      const std::size_t begin = k * kPiece;
      const std::size_t end = std::min(begin + kPiece, size_);
      count.nul = std::memchr(text_ + begin, 0, end - begin) != nullptr;
      if (!count.nul) {
        ForEachBreak(text_, size_, begin, end, [&](std::size_t, std::size_t next) {
          ++count.breaks;
          count.afterLast = next;
        });
      }
      counted_.fetch_add(1, std::memory_order_release);
    }
  }

  /// The caller's part between the steps, once every piece is counted: room
  /// for every line, where each piece's lines go and where its first line
  /// begins; then the threads beside go on. False at a NUL.
  bool LayOut() {
    while (counted_.load(std::memory_order_acquire) < pieces_) std::this_thread::yield();
    std::size_t lines = 0;
    std::size_t start = 0;
    for (TCount& count : counts_) {
      if (count.nul) return false;
      count.first = lines;
      count.start = start;
      lines += count.breaks;
      if (count.breaks != 0) start = count.afterLast;
    }
    const bool lastLine = start < size_;  // one without a break of its own
    list_.FSpans.resize(lines + lastLine);  // nothing written yet: a Span sets nothing
    PreferHugePages(list_.FSpans.data(), list_.FSpans.size() * sizeof(Span));
    if (lastLine) list_.FSpans.back() = Span(start, size_ - start);
    laidOut_.store(true, std::memory_order_release);
    return true;
  }

  /// Lets the threads beside go without the second step, unless LayOut let
  /// them go on to it: the caller's last word, however it ends.
  void Release() {
    if (laidOut_.load(std::memory_order_relaxed)) return;
    stopped_ = true;
    laidOut_.store(true, std::memory_order_release);
  }

  /// The second step, as long as pieces are left.
  void Fill() {
    for (std::size_t k; (k = nextFill_.fetch_add(1)) < pieces_;) {
      const std::size_t begin = k * kPiece;
      Span* out = list_.FSpans.data() + counts_[k].first;
      std::size_t start = counts_[k].start;
      ForEachBreak(text_, size_, begin, std::min(begin + kPiece, size_),
                   [&](std::size_t at, std::size_t next) {
                     *out++ = Span(start, at - start);
                     start = next;
                   });
    }
  }

 private:
  struct TCount {
    bool nul = false;
    std::size_t breaks = 0;
    std::size_t afterLast = 0;  // where the line after the last break begins
    std::size_t first = 0;      // the piece's first line in the list
    std::size_t start = 0;      // where that line begins, maybe in a piece before
  };

  TSourceList& list_;
  const char* const text_;
  const std::size_t size_;
  const std::size_t pieces_;
  std::vector<TCount> counts_;
  std::atomic<std::size_t> nextCount_{0};
  std::atomic<std::size_t> counted_{0};
  std::atomic<bool> laidOut_{false};
  bool stopped_ = false;  // written before laidOut_, read after it
  std::atomic<std::size_t> nextFill_{0};
};

bool TSourceList::CutOnThreads(unsigned threads) {
  TCutter cutter(*this);
  std::vector<std::thread> beside;
  beside.reserve(threads - 1);
  struct TJoin {  // no thread left waiting, nor running, which ends the program
    TCutter& cutter;
    std::vector<std::thread>& threads;
    ~TJoin() {
      cutter.Release();
      for (std::thread& thread : threads) thread.join();
    }
  } join{cutter, beside};
  for (unsigned n = 1; n < threads; ++n) {
    try {
      beside.emplace_back([&cutter] { cutter.Beside(); });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the others do the work
    }
  }
  cutter.Count();
  if (!cutter.LayOut()) return false;
  cutter.Fill();
  return true;
}

TSourceList TSourceList::FromBytes(std::string bytes) {
  TSourceList list;
  list.FText = std::move(bytes);
  const unsigned cutters = CuttersFor(list.FText.size());
  if (cutters > 1 && list.CutOnThreads(cutters)) return list;

  // A NUL ends the text, as it would end a C string.
  const std::size_t nul = list.FText.find('\0');
  if (nul != std::string::npos) list.FText.resize(nul);
  const char* const text = list.FText.data();
  const std::size_t size = list.FText.size();
  list.FSpans.reserve(size / 32 + 1);  // a guess, so that growing seldom copies
  PreferHugePages(list.FSpans.data(), list.FSpans.capacity() * sizeof(Span));
  std::size_t start = 0;
  ForEachBreak(text, size, 0, size, [&](std::size_t at, std::size_t next) {
    list.FSpans.emplace_back(start, at - start);
    start = next;
  });
  if (start < size) list.FSpans.emplace_back(start, size - start);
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
