#include "uAllocHook.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace {

// 0: nothing fails.
std::atomic<std::size_t> gFailFrom{0};
std::atomic<TFailLargeAllocations::TThreads> gFailIn{TFailLargeAllocations::TThreads::kAll};
std::thread::id gHookThread;  // set before gFailFrom, read after it

bool FailsHere() {
  return gFailIn.load(std::memory_order_relaxed) == TFailLargeAllocations::TThreads::kAll ||
         std::this_thread::get_id() != gHookThread;
}

void* Allocate(std::size_t size) {
  const std::size_t failFrom = gFailFrom.load(std::memory_order_acquire);
  if (failFrom != 0 && size >= failFrom && FailsHere()) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

TFailLargeAllocations::TFailLargeAllocations(std::size_t fromBytes, TThreads threads) {
  gHookThread = std::this_thread::get_id();
  gFailIn = threads;
  gFailFrom.store(fromBytes, std::memory_order_release);
}
TFailLargeAllocations::~TFailLargeAllocations() { gFailFrom = 0; }

// Replacing both halves keeps every new paired with its own delete, also
// under AddressSanitizer, which watches malloc and free beneath them.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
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
