// What the converter asks of the memory beyond new and delete: huge pages
// for large buffers, bytes fetched ahead of reading, and how many threads
// fit.
#ifndef KESTRUNE_CONVERSION_UMEMORY_H_
#define KESTRUNE_CONVERSION_UMEMORY_H_

#include <cstddef>

/// Asks for huge pages under the whole 2 MB pages inside [data, data + size)
/// of a buffer not yet touched there, so that its first touch takes a few
/// page faults instead of thousands. Only a hint: below 4 MB, or where the
/// system has no such pages, it does nothing.
void PreferHugePages(void* data, std::size_t size);

/// Asks the processor to start fetching the cache line at p, for a read
/// soon after; only a hint.
inline void Prefetch(const void* p) {
#if defined(__GNUC__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

/// How many threads the converter may work on at once: the cores there are,
/// or one under a limit on the address space (ulimit -v), where each further
/// thread's stack and heap, tens of megabytes of it though little is
/// touched, could leave too little for the work itself.
unsigned ThreadsAllowed();

#endif  // KESTRUNE_CONVERSION_UMEMORY_H_
