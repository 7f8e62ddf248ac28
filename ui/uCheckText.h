// The window's own compile of the editor's text, in memory: the melody, and
// where every finding and every note stands in the text, for the marks, the
// piano roll and playing from a note.
#ifndef KESTRUNE_UI_UCHECKTEXT_H_
#define KESTRUNE_UI_UCHECKTEXT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "uMMLCnv.h"

/// One compile of a text.
struct TChecked {
  bool ok = false;
  std::string melody;                     // the melody file's bytes; empty unless ok
  std::string title;                      // CP932; empty unless ok
  std::vector<std::string> messages;      // the converter's one message unless ok
  std::vector<TDiagnostic> diagnostics;   // the failure first, if any, then the rest
  std::vector<TPlacedEvent> events;       // every note and rest written, if ok
  std::vector<long> starts;               // each event's start in ticks in its track
};

/// Compiles bytes, a whole MML file; nothing is written anywhere.
TChecked CheckText(std::string bytes);

#endif  // KESTRUNE_UI_UCHECKTEXT_H_
