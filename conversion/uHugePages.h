// Large buffers on the system's huge pages, where it offers them: the first
// touch of a 10 MB buffer then takes five page faults instead of 2,500.
#ifndef KESTRUNE_CONVERSION_UHUGEPAGES_H_
#define KESTRUNE_CONVERSION_UHUGEPAGES_H_

#include <cstddef>

/// Asks for huge pages under the whole 2 MB pages inside [data, data + size)
/// of a buffer not yet touched there. Only a hint: below 4 MB, or where the
/// system has no such pages, it does nothing.
void PreferHugePages(void* data, std::size_t size);

#endif  // KESTRUNE_CONVERSION_UHUGEPAGES_H_
