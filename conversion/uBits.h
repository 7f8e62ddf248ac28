// Small bit tools: the lowest set bit, and eight bytes as one number.
#ifndef KESTRUNE_CONVERSION_UBITS_H_
#define KESTRUNE_CONVERSION_UBITS_H_

#include <cstdint>
#include <cstring>

/// The number of the lowest set bit of m, which is not 0.
inline int CountTrailingZeros(uint64_t m) {
#if defined(__GNUC__)
  return __builtin_ctzll(m);
#else
  int n = 0;
  while ((m & 1u) == 0) {
    m >>= 1;
    ++n;
  }
  return n;
#endif
}

/// The eight bytes at p as one number, the first byte lowest, on any machine.
inline uint64_t LoadWord(const void* p) {
  unsigned char b[8];
  std::memcpy(b, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  uint64_t w;
  std::memcpy(&w, b, 8);
  return w;
#else
  uint64_t w = 0;
  for (int k = 7; k >= 0; --k) w = (w << 8) | b[k];
  return w;
#endif
}

#endif  // KESTRUNE_CONVERSION_UBITS_H_
