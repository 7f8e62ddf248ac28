// The check that goes on past an error: every mistake of a source at once,
// where Compile stops at the first.
//
// The source is read once, as Compile reads it, with the 27 tracks side by
// side, each with its own running state. A failing command is reported and
// skipped, as if it were not there (a skipped "o9" leaves the octave as it
// was), and the rest of its line, its track and the other tracks are read
// on. Then the tracks are settled in their order: the tempo each inherits,
// and the tempo rule for each track that writes codes. So the first error
// in the order of the tracks is the one Compile reports.
//
// One mistake makes one error: notes that fail for the same octave, or for
// the same default length, are reported once until that state changes; a
// run of unknown characters is one error; a tempo is refused once for each
// "t" (or its absence); an error found in two tracks at one place is one.
#ifndef KESTRUNE_CONVERSION_UMMLALLERRORS_H_
#define KESTRUNE_CONVERSION_UMMLALLERRORS_H_

#include <cstddef>
#include <vector>

#include "uMMLCnv.h"
#include "uSourceList.h"

/// What CheckAllErrors finds.
struct TAllErrors {
  /// The first error in the order of the tracks, with its related places:
  /// Compile's failure. code is kSuccess when the source has no error.
  TDiagnostic first;
  std::vector<TDiagnostic> firstNotes;  // what is allowed there, a likely meaning
  /// The other errors in file order, each followed by its notes, at most
  /// kMaxListedErrors errors with first; then a kMoreErrors note when more
  /// were found.
  std::vector<TDiagnostic> others;
  std::size_t errors = 0;  // every error found, first included
};

/// Every error of source under conv's phone profile and transposition, as
/// Compile installed them.
TAllErrors CheckAllErrors(const TMMLConv& conv, const TSourceList& source);

#endif  // KESTRUNE_CONVERSION_UMMLALLERRORS_H_
