/*
 * Two independent, stateless queries to the system: one advises the kernel about the aligned
 * inside of a buffer, the other turns the address-space limit and core count into a thread count.
 */
#include "uMemory.h"

#include <algorithm>
#include <cstdint>
#include <thread>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#include <sys/resource.h>
#endif

void PreferHugePages(void* data, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  if (size < 2 * kHugePage) return;  // the whole pages inside would be few
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // Start rounds up and end down, so no byte outside the buffer is advised: 4 MB beginning at 1 MB
  // gives 2 MB to 4 MB, one page.
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + size) & ~(kHugePage - 1);
  if (first < last) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

unsigned ThreadsAllowed() {
#if (defined(__unix__) || defined(__APPLE__)) && defined(RLIMIT_AS)
  struct rlimit limit {};
  // Any finite soft limit, however large, means one thread; a failed query counts as no limit.
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) return 1;
#endif
  return std::max(std::thread::hardware_concurrency(), 1u);  // 0: not known
}
