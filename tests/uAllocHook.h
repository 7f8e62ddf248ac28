// Memory that runs out on demand, for the front ends' tests: while a
// TFailLargeAllocations lives, every operator new of at least its size
// throws std::bad_alloc, as a machine out of memory would.
#ifndef KESTRUNE_TESTS_UALLOCHOOK_H_
#define KESTRUNE_TESTS_UALLOCHOOK_H_

#include <cstddef>

class TFailLargeAllocations {
 public:
  /// Fails every allocation of fromBytes or more until destroyed.
  explicit TFailLargeAllocations(std::size_t fromBytes);
  ~TFailLargeAllocations();
  TFailLargeAllocations(const TFailLargeAllocations&) = delete;
  TFailLargeAllocations& operator=(const TFailLargeAllocations&) = delete;
};

#endif  // KESTRUNE_TESTS_UALLOCHOOK_H_
