// What a source holds that does nothing, or may not come out as its writer
// meant: warnings that stand beside Compile's result and never change it;
// and, for a piece whose notes the phone cannot reach, the transposition
// that would bring them all in.
#ifndef KESTRUNE_CONVERSION_UMMLCHECK_H_
#define KESTRUNE_CONVERSION_UMMLCHECK_H_

#include <string_view>
#include <vector>

#include "uMMLCnv.h"
#include "uSourceList.h"

/// Warns, once, about a file that looks saved as UTF-8 rather than
/// Shift_JIS: a byte-order mark, or nothing but well-formed UTF-8 with
/// characters beyond ASCII in it.
void CheckEncoding(const TSourceList& source, std::vector<TDiagnostic>& out);

/// Warns about line k, which names no track: a blank where the TAB should
/// be, lower-case track letters, a title line that is ignored. The line
/// titleLine gives the title (-1 when none does); its characters that the
/// phone may not show are warned about here too.
void CheckPassedOverLine(std::string_view line, int k, int titleLine, std::vector<TDiagnostic>& out);

/// For a piece that failed at a note for its pitch: a note, placed at the
/// failure, naming the transposition that brings every note of every track
/// into the phone's range (kTransposeHint), or how many semitones the piece
/// spans when none can (kPieceTooWide). code is kSuccess for any other
/// failure.
TDiagnostic TranspositionHint(const TSourceList& source, const TDiagnostic& failure);

#endif  // KESTRUNE_CONVERSION_UMMLCHECK_H_
