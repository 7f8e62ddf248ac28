// The fixes of a whole MML text made for it, as "kestrune-cli --fix" makes
// them (and any front end that repairs a file unasked): the safe fixes of
// every finding, or the suggested ones too, applied and checked again
// until none is left, for a few rounds at most. A round whose text has more
// errors than the text before it is undone, and the fixing stops there.
#ifndef KESTRUNE_COMMON_UFIXTEXT_H_
#define KESTRUNE_COMMON_UFIXTEXT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "uMMLCnv.h"

/// The most rounds of fixing and checking again.
constexpr int kMaxFixRounds = 4;

/// A fix that was made: where its finding stood in the text of its round
/// (line and column from 1, as the gnu format counts; line 0 for a finding
/// of the whole file) and what it did, UTF-8.
struct TMadeFix {
  TFixKind kind = TFixKind::kSafe;
  int line = 0;
  int column = 0;
  std::string text;
};

/// What fixing a text gave.
struct TFixedText {
  std::string bytes;             // the text with the fixes made; the text itself when none was
  std::vector<TMadeFix> made;    // in the order made, round by round
  int rounds = 0;                // rounds that made a fix and were kept
  bool undone = false;           // a round made more errors, and was undone
  std::size_t errorsBefore = 0;  // of the text as it was, every error counted
  std::size_t errorsAfter = 0;   // of bytes
};

/// Fixes bytes, a whole MML file: its safe fixes, and its suggested ones
/// when suggested is set.
TFixedText FixText(std::string_view bytes, bool suggested);

/// Every error a check that goes on past the first finds in diagnostics
/// (AllErrorsDiagnostics'): those listed, and those a kMoreErrors note counts.
std::size_t ErrorCount(const std::vector<TDiagnostic>& diagnostics);

/// A unified diff of two texts (UTF-8, lines ending in LF or CR LF), as
/// "diff -u" prints it with three lines of context, under "--- name" and
/// "+++ name"; empty when their lines are the same. Lines are compared
/// without their breaks.
std::string UnifiedDiff(const std::string& name, std::string_view before, std::string_view after);

#endif  // KESTRUNE_COMMON_UFIXTEXT_H_
