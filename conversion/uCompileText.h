// A whole MML text compiled in memory, for every caller that wants the
// melody and not a file: playing, exporting, checking a decompiled piece.
#ifndef KESTRUNE_CONVERSION_UCOMPILETEXT_H_
#define KESTRUNE_CONVERSION_UCOMPILETEXT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "uMMLCnv.h"
#include "uSourceList.h"

/// What one compile of a text gives.
struct TCompiled {
  bool ok = false;
  std::string melody;                 // the melody file's bytes; empty unless ok
  std::string title;                  // CP932; empty unless ok, and when the piece has none
  std::vector<std::string> messages;  // CP932; the converter's one message unless ok
  std::vector<TDiagnostic> diagnostics;  // the failure's and the warnings and notes, in order
  TSourceList source;                    // the lines they point into
  std::vector<TPlacedEvent> events;      // when asked: every note and rest written
};

/// Cuts bytes, a whole MML file, into source lines and compiles them with
/// transpose semitones added to every note; withEvents also lists the notes
/// and rests written, with their places (TMMLConv::FEvents); allErrors
/// goes on past a failure (TMMLConv::FAllErrors), its other errors after
/// its own diagnostics.
TCompiled CompileText(std::string bytes, int8_t transpose = 0, bool withEvents = false,
                      bool allErrors = false);

/// The diagnostics of a compile of source with transpose that goes on past
/// its first error (TMMLConv::FAllErrors): Compile's, then the others.
std::vector<TDiagnostic> AllErrorsDiagnostics(const TSourceList& source, int8_t transpose);

#endif  // KESTRUNE_CONVERSION_UCOMPILETEXT_H_
