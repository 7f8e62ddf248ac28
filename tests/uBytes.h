// Byte strings written and shown as hex, so that tables of bytes read well.
#ifndef KESTRUNE_TESTS_UBYTES_H_
#define KESTRUNE_TESTS_UBYTES_H_

#include <string>

/// "24 30 FF" -> the three bytes.
std::string Hex(const char* text);
/// Bytes as "41 0E 31", for traces of inputs that are not printable.
std::string ToHex(const std::string& bytes);

#endif  // KESTRUNE_TESTS_UBYTES_H_
