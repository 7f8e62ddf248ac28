// The fixes of a compile's findings, and their application.
//
// A safe fix writes what the text plainly meant, so the music it makes is
// the music meant: a TAB for the blanks after the track names, track names
// in upper case, a title line unindented or quoted, a slip's likely meaning
// ("c#" for "c+", full-width for half-width), the file in Shift_JIS. A
// suggested fix changes the music: the whole piece moved by the octaves
// the transposition hint names, a length the phone plays for one it does
// not, one allowed tempo for the whole piece.
//
// Edits are in bytes of the source's lines (TEdit); applying them keeps
// every line break as it was.
#ifndef KESTRUNE_CONVERSION_UMMLFIXES_H_
#define KESTRUNE_CONVERSION_UMMLFIXES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "uMMLCnv.h"
#include "uSourceList.h"

/// A run of characters that are no command, from start in a track line's
/// text: where it ends, and what it likely meant, as ASCII; meant is empty
/// when a character of the run has no likely meaning.
struct TUnknownRun {
  std::size_t end = 0;
  std::string meant;
};
TUnknownRun ReadUnknownRun(std::string_view text, std::size_t start);

/// The nearest of the phone's tempos, the slower of two as near.
int NearestTempo(int tempo);

/// Gives diagnostics[from] on their fixes, for a compile of source with
/// transpose semitones added; fileTempo is the first block's tempo when the
/// compile knows it, else 0.
void AddFixes(const TSourceList& source, std::vector<TDiagnostic>& diagnostics, std::size_t from,
              int8_t transpose, int fileTempo);

/// bytes, whose lines source holds (TSourceList::FromBytes(bytes)), with
/// the edits of fixes applied: in the order of their places, a fix whose
/// edit overlaps one already taken (or falls outside its line) left out
/// whole, and an edit equal to one taken taken once. applied, when given,
/// gets the indices of the fixes applied.
std::string ApplyFixes(std::string_view bytes, const TSourceList& source, const std::vector<TFix>& fixes,
                       std::vector<std::size_t>* applied = nullptr);

#endif  // KESTRUNE_CONVERSION_UMMLFIXES_H_
