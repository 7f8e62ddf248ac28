/*
 * Replaces the program's global operator new and delete with malloc and free, behind one size
 * threshold that a TFailLargeAllocations sets when built and clears when destroyed. The threshold
 * is shared by all threads.
 */
#include "uAllocHook.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// 0: nothing fails.
std::atomic<std::size_t> gFailFrom{0};

void* Allocate(std::size_t size) {
  const std::size_t failFrom = gFailFrom.load(std::memory_order_acquire);
  if (failFrom != 0 && size >= failFrom) throw std::bad_alloc();
  // malloc(0) may return null, which would pass for exhausted memory, so an empty request takes
  // one byte.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

TFailLargeAllocations::TFailLargeAllocations(std::size_t fromBytes) {
  gFailFrom.store(fromBytes, std::memory_order_release);
}
// Stores 0, not the earlier threshold, so objects do not nest: the first one destroyed ends the
// failing.
TFailLargeAllocations::~TFailLargeAllocations() { gFailFrom = 0; }

// Replacing both halves keeps every new paired with its own delete, also
// under AddressSanitizer, which watches malloc and free beneath them.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // An exception leaving a noexcept function would end the program, so it becomes null here.
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
