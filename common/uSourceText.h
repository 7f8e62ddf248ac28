// The source text, decided once for every front end: what encoding a file's
// bytes are in (the converter's own judgement), CP932 to UTF-8 and back by
// a table of our own (common/uCp932Table, no iconv, so the page built with
// emscripten converts as the window and the command line do), and where a
// line's CP932 bytes stand in its UTF-16 text (Qt's and the browser's
// positions) and among its characters (the columns editors count).
#ifndef KESTRUNE_COMMON_USOURCETEXT_H_
#define KESTRUNE_COMMON_USOURCETEXT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class TSourceEncoding { kShiftJis, kUtf8 };

/// How a file's bytes were saved, as the compile's warning judges them
/// (LooksLikeUtf8): UTF-8 for a byte-order mark or well-formed UTF-8 beyond
/// ASCII, Shift_JIS (CP932) for everything else.
TSourceEncoding SourceEncoding(std::string_view bytes);
/// "Shift_JIS" or "UTF-8".
const char* EncodingName(TSourceEncoding encoding);

/// CP932 bytes (titles, messages, log lines) as UTF-8 for the screen. A
/// lead byte and a trail byte with no character between them become one
/// U+FFFD, and every other byte that starts no character (0x80, 0xA0,
/// 0xFD..0xFF, a lead byte without its trail) one U+FFFD of its own.
std::string Cp932ToUtf8(std::string_view bytes);

/// Appends the UTF-8 bytes of code point c (which is not a surrogate).
void AppendUtf8(std::string& out, char32_t c);

/// A file's bytes as UTF-8 text, decoded as SourceEncoding judges them: a
/// byte-order mark is dropped, and a byte of UTF-8 that starts no character
/// becomes U+FFFD.
struct TSourceText {
  TSourceEncoding encoding = TSourceEncoding::kShiftJis;
  std::string text;
};
TSourceText DecodeSource(std::string_view bytes);
/// Bytes of either encoding (a MIDI track's name, say) as UTF-8.
std::string TextToUtf8(std::string_view bytes);

/// UTF-8 text as a terminal may be given it, control bytes in caret
/// notation as cat -v shows them: C0 controls as "^@" to "^_", DEL as "^?",
/// C1 controls (U+0080..U+009F, and bytes 0x80..0x9F that start no
/// character) as "M-^@" to "M-^_". A name or title (one line) shows TAB and
/// LF so too; lines keeps them, for text of several lines (printed MML).
std::string VisibleText(std::string_view utf8, bool lines = false);

/// Where a character CP932 cannot hold stands; line and column count from
/// 1, the column in characters.
struct TUncodable {
  int line = 0;    // 0 when every character could be encoded
  int column = 0;
};

/// UTF-8 text as CP932 bytes; each character CP932 cannot hold (and each
/// byte that is no UTF-8) becomes '?', as Windows writes it, and the first
/// of them is put in *uncodable when given. unitOf, when given, gets for
/// each byte written the UTF-16 index of its character in the text, and
/// one more entry, the text's UTF-16 length, for the end.
std::string Utf8ToCp932(std::string_view utf8, TUncodable* uncodable = nullptr,
                        std::vector<int>* unitOf = nullptr);

/// The UTF-16 index of byte offset of a line's CP932 bytes, from the
/// unitOf of Utf8ToCp932: the character holding it, the end past it.
int UnitOfByte(const std::vector<int>& unitOf, std::size_t offset);
/// The byte offset of the character at UTF-16 index in the same line: the
/// first byte at or after it, the bytes' end past the end.
std::size_t ByteOfUnit(const std::vector<int>& unitOf, int index);

/// The 1-based column of the character at byte offset in line, counting a
/// lead byte and the trail byte after it as one character and every other
/// byte, TAB included, as one.
int CharacterColumn(std::string_view line, std::size_t offset);

/// Where the character that holds byte offset of line starts, as
/// CharacterColumn counts characters: read from the line's start, as a lead
/// byte may also be a trail byte.
std::size_t CharacterStart(std::string_view line, std::size_t offset);

#endif  // KESTRUNE_COMMON_USOURCETEXT_H_
