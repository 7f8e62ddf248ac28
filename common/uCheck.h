// The check, once for every front end: a whole MML text compiled in memory,
// with what the window, the page, the command line and a language server
// each show of it: the melody and its title, the findings and where they
// stand counted in bytes, characters and UTF-16 units (so each front end
// takes the count its editor uses), every note and rest with its place and
// its start, and the transposition the command line suggests.
#ifndef KESTRUNE_COMMON_UCHECK_H_
#define KESTRUNE_COMMON_UCHECK_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "uMMLCnv.h"
#include "uSourceList.h"

/// A place on a line counted three ways, each from 0: the converter's CP932
/// bytes, characters (a lead byte and its trail byte are one), and UTF-16
/// units of the line's text (Qt's, the browser's, a language server's).
struct TColumn {
  std::size_t byte = 0;
  int character = 0;
  int unit = 0;
};

/// Where a finding or a note's command stands: line is an index into the
/// source, -1 for none (and then both columns are 0); end is the place after
/// the command's last character, column itself for a place.
struct TPlace {
  int line = -1;
  TColumn column;
  TColumn end;
};

/// Where an event's command stands in UTF-16 units of its line: from its
/// first character to the place after its last. (Its bytes are the event's
/// own offset and length.)
struct TUnitSpan {
  int from = 0;
  int to = 0;
};

/// A place that a diagnostic's value came from (the "l" of a default
/// length, say), with what it says there, UTF-8.
struct TRelatedPlace {
  TPlace place;
  std::string text;
};

/// One edit of a fix in place: the bytes from place.column to place.end of
/// place.line become text (UTF-8, as the editor takes it).
struct TPlacedEdit {
  TPlace place;
  std::string text;
};

/// A fix of a diagnostic: what it does (UTF-8), and its edits, applied
/// together.
struct TPlacedFix {
  TFixKind kind = TFixKind::kSafe;
  std::string text;
  std::vector<TPlacedEdit> edits;
};

/// One check of a text.
struct TChecked {
  bool ok = false;
  std::string melody;                    // the melody file's bytes; empty unless ok
  std::string title;                     // CP932; empty unless ok, and when the piece has none
  std::vector<std::string> messages;     // CP932; the converter's one message unless ok
  std::vector<TDiagnostic> diagnostics;  // in the converter's order: the note follows its failure
  std::vector<TPlace> places;            // where each diagnostic stands
  std::vector<std::string> texts;        // each diagnostic's text, UTF-8, without a lead
  std::vector<std::vector<TRelatedPlace>> related;  // each diagnostic's, those with a place
  std::vector<std::vector<TPlacedFix>> fixes;       // each diagnostic's, those whose edits all have one
  std::vector<TPlacedEvent> events;      // every note and rest written, if ok
  std::vector<TUnitSpan> eventUnits;     // where each event's command stands
  std::vector<long> starts;              // each event's start in ticks in its track
  std::string hint;       // UTF-8: the note the command line prints under the failure, or empty
  int hintTranspose = 0;  // the semitones -t needs, when hint names them; 0 else
  TSourceList source;     // the lines the places point into
};

/// Checks bytes, a whole MML file, with transpose semitones added to every
/// note, as the compile command compiles it; nothing is written anywhere.
/// UTF-16 units count the characters the bytes decode to as CP932. Without
/// withEvents (a compile that only writes the melody) no events are listed.
/// allErrors goes on past the failure, as --all-errors does: the other
/// errors follow the converter's own diagnostics, each with its notes.
TChecked Check(std::string bytes, int8_t transpose = 0, bool withEvents = true, bool allErrors = false);

/// Checks an editor's text (UTF-8), encoded as it is saved (Utf8ToCp932);
/// UTF-16 units count the text's own, so a character CP932 cannot hold (one
/// '?' byte) still takes the units it has in the editor.
TChecked CheckEditorText(std::string_view utf8, int8_t transpose = 0, bool allErrors = false);

/// Gives the kFixShiftJis fix of diagnostics (of source, a file's bytes
/// that look like UTF-8) its edits, each line beyond ASCII in Shift_JIS, or
/// drops the fix when a character has no Shift_JIS code. Check does this for
/// its own diagnostics.
void CompleteShiftJisFix(const TSourceList& source, std::vector<TDiagnostic>& diagnostics);

/// The index of the error among checked's diagnostics, -1 when none.
int FailureIndex(const TChecked& checked);

/// What a front end shows under diagnostics[index] of checked, UTF-8, as
/// the command line does: "LINE:COLUMN 備考：TEXT" for each related place,
/// its line from 1 and its column in characters, then a line "備考：TEXT"
/// for each note that follows it (the transposition hint among them).
std::vector<std::string> FindingNotes(const TChecked& checked, std::size_t index);

/// What applying every safe fix at once edits, in file order: of each
/// error and warning its first safe fix, less a fix that would edit bytes
/// (or insert at a place) that a fix before it edits.
std::vector<TPlacedEdit> SafeFixEdits(const TChecked& checked);

#endif  // KESTRUNE_COMMON_UCHECK_H_
