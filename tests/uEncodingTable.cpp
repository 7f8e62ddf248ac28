/*
 * Reads the table line by line into cases of three tab-separated fields, the middle one hex pairs;
 * blank lines, # lines and lines with fewer than two tabs are skipped.
 */
#include "uEncodingTable.h"

#include <cstdlib>
#include <sstream>

#include "uTestFiles.h"

std::vector<TEncodingCase> EncodingCases() {
  std::vector<TEncodingCase> cases;
  std::istringstream lines(ReadBytes(std::string(KESTRUNE_TEST_DATA) + "/encodings.txt"));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab = line.find('\t');
    // Without a first tab, tab + 1 wraps to 0.
    const std::size_t second = line.find('\t', tab + 1);
    if (tab == std::string::npos || second == std::string::npos) continue;
    TEncodingCase c{line.substr(0, tab), "", line.substr(second + 1)};
    std::istringstream hex(line.substr(tab + 1, second - tab - 1));
    for (std::string pair; hex >> pair;) c.bytes += static_cast<char>(std::strtol(pair.c_str(), nullptr, 16));
    cases.push_back(c);
  }
  return cases;
}
