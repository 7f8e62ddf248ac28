/*
 * Turns hex pairs into bytes and bytes back into spaced uppercase pairs; a run of digits that is
 * not two long adds no byte and fails the running test.
 */
#include "uBytes.h"

#include <gtest/gtest.h>

#include <cstdio>

std::string Hex(const char* text) {
  std::string bytes;
  unsigned value = 0;
  int digits = 0;
  for (const char* p = text;; ++p) {
    char ch = *p;
    int nibble = -1;
    if (ch >= '0' && ch <= '9') nibble = ch - '0';
    if (ch >= 'A' && ch <= 'F') nibble = ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') nibble = ch - 'a' + 10;
    if (nibble >= 0) {
      value = value * 16 + static_cast<unsigned>(nibble);
      ++digits;
    } else {
      if (digits == 2) bytes += static_cast<char>(value);
      EXPECT_TRUE(digits == 0 || digits == 2) << "bad hex text: " << text;
      value = 0;
      digits = 0;
    }
    // Tested last, so that the closing NUL first ends the final pair as a separator would.
    if (ch == '\0') break;
  }
  return bytes;
}

std::string ToHex(const std::string& bytes) {
  std::string text;
  for (unsigned char b : bytes) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", b);
    if (!text.empty()) text += ' ';
    text += buf;
  }
  return text;
}
