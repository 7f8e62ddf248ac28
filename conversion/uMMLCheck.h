// What a source holds that does nothing, or may not come out as its writer
// meant: warnings that stand beside Compile's result and never change it;
// and, for a piece whose notes the phone cannot reach, the transposition
// that would bring them all in.
#ifndef KESTRUNE_CONVERSION_UMMLCHECK_H_
#define KESTRUNE_CONVERSION_UMMLCHECK_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "uMMLCnv.h"
#include "uSourceList.h"

/// The length of the well-formed UTF-8 sequence at s[i], 0 when none starts
/// there.
std::size_t Utf8SequenceAt(std::string_view s, std::size_t i);

/// What bytes are as UTF-8: ASCII only, well-formed UTF-8 with a character
/// beyond ASCII (no overlong form, no surrogate, nothing past U+10FFFF), or
/// neither. CP932 is almost never the second: its half-width katakana 0xC0
/// and 0xC1 and most of its pairs are no UTF-8.
enum class TUtf8Look { kAscii, kUtf8, kNotUtf8 };
TUtf8Look Utf8Look(std::string_view bytes);

/// Whether bytes start with UTF-8's byte-order mark, EF BB BF.
bool HasByteOrderMark(std::string_view bytes);

/// Whether bytes look saved as UTF-8 rather than Shift_JIS: a byte-order
/// mark first, or Utf8Look kUtf8. The one judgement of every front end.
bool LooksLikeUtf8(std::string_view bytes);

/// Warns, once, about a file that LooksLikeUtf8.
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
