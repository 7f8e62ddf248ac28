// The whole conversion written a second time, on its own and the slow,
// obvious way: title search, track passes, parser, encoder and the title's
// JIS, each rule a function of its own. It shares no code with conversion/,
// so that the two cannot share a mistake; the tests and the fuzzers hold
// TMMLConv to its bytes, its title and its message.
#ifndef KESTRUNE_TESTS_UREFERENCECOMPILE_H_
#define KESTRUNE_TESTS_UREFERENCECOMPILE_H_

#include <string>
#include <vector>

/// What one conversion of a whole source gives, and where it failed.
struct TReferenceResult {
  bool ok = false;
  std::string output;
  std::string title;
  std::vector<std::string> errors;
  /// Where the failure lies: the line's index in the source, and the byte
  /// offset and byte length of the failing command in that line as stored
  /// (not trimmed). line is -1 on success and for an empty source.
  int line = -1;
  int offset = -1;
  int length = 0;
};

/// Compiles the source lines (CP932, line breaks removed) with the phone's
/// profile, adding transpose (taken as a signed byte) to every note.
TReferenceResult ReferenceCompile(const std::vector<std::string>& lines, int transpose = 0);

#endif  // KESTRUNE_TESTS_UREFERENCECOMPILE_H_
