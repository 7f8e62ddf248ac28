// tests/data/encodings.txt, the table of source bytes and the encoding each
// front end must judge them to be in; the page's test reads it too.
#ifndef KESTRUNE_TESTS_UENCODINGTABLE_H_
#define KESTRUNE_TESTS_UENCODINGTABLE_H_

#include <string>
#include <vector>

struct TEncodingCase {
  std::string judgement;  // "Shift_JIS" or "UTF-8", as EncodingName writes it
  std::string bytes;
  std::string what;
};

/// Every case of the table; empty when it cannot be read.
std::vector<TEncodingCase> EncodingCases();

#endif  // KESTRUNE_TESTS_UENCODINGTABLE_H_
