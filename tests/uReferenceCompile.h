// The compile driver read straight from its rules, line by line and pass by
// pass, to hold the real one to: same bytes, same title, same message.
#ifndef KESTRUNE_TESTS_UREFERENCECOMPILE_H_
#define KESTRUNE_TESTS_UREFERENCECOMPILE_H_

#include <string>
#include <vector>

struct TReferenceResult {
  bool ok;
  std::string output;
  std::string title;
  std::vector<std::string> errors;
};

/// Compiles lines as the rules say, with TMMLConv's CompileLine and EncodeTitle.
TReferenceResult ReferenceCompile(const std::vector<std::string>& lines, int transpose = 0);

#endif  // KESTRUNE_TESTS_UREFERENCECOMPILE_H_
