// One open document of the language server: the client's UTF-8 text, its
// check by the shared layer (CheckEditorText, every error listed), and what
// the protocol shows of it. Places come from the converter in CP932 bytes
// of a line; the protocol counts UTF-16 units, or UTF-8 bytes when client
// and server agree on it. Lines break at LF, CR LF and CR, as both the
// protocol and the source list break them.
#ifndef KESTRUNE_LSP_ULSPDOCUMENT_H_
#define KESTRUNE_LSP_ULSPDOCUMENT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "uCheck.h"
#include "uJson.h"
#include "uMMLCnv.h"

enum class TPositionEncoding { kUtf16, kUtf8 };

/// The semantic token types, in the order of the legend the server offers.
extern const char* const kTokenTypes[];
extern const std::size_t kTokenTypeCount;

class TLspDocument {
 public:
  TLspDocument(std::string uri, int64_t version, std::string text, TPositionEncoding encoding);

  const std::string& Uri() const { return FUri; }
  int64_t Version() const { return FVersion; }
  const std::string& Text() const { return FText; }
  const TChecked& Checked() const { return FChecked; }

  /// Applies the contentChanges of one didChange in order and checks the
  /// result; false with error set, the text unchanged, when one is no change
  /// or the text would pass maxBytes.
  bool Change(int64_t version, const TJson& changes, std::size_t maxBytes, std::string& error);

  /// The params of textDocument/publishDiagnostics.
  TJson PublishParams() const;
  /// The code actions for a range of the client's, for the kinds only asks
  /// for (a null only asks for every kind): a quick fix for each fix of a
  /// diagnostic in the range, and source.fixAll with every safe fix.
  TJson CodeActions(const TJson& range, const TJson& only) const;
  /// The hover at a position, or null.
  TJson Hover(const TJson& position) const;
  /// The title and every track line, as DocumentSymbol.
  TJson Symbols() const;
  /// The semantic tokens of the whole text, as the protocol's data.
  TJson SemanticTokens() const;

  /// The quick fix of fix, a repair of diagnostics[index] (Checked()'s, or
  /// a test's); null when an edit falls outside the text.
  TJson FixAction(const std::vector<TDiagnostic>& diagnostics, std::size_t index, const TFix& fix) const;
  /// source.fixAll: every safe fix of diagnostics whose edits touch none of
  /// a fix taken before it; null when there is none.
  TJson FixAllAction(const std::vector<TDiagnostic>& diagnostics) const;
  /// The protocol's diagnostic of diagnostics[index] (Checked()'s, or a
  /// diagnostic of the same source, given by a test).
  TJson DiagnosticJson(const std::vector<TDiagnostic>& diagnostics, std::size_t index) const;

  /// A place of the converter's, line and CP932 byte offset, as the
  /// protocol's position in this document's encoding.
  TJson Position(int line, std::size_t offset) const;
  /// A position of the client's as a byte offset into Text(), clamped to
  /// the end of its line and of the text; false when it is no position.
  bool Offset(const TJson& position, std::size_t& offset) const;

 private:
  void Update();
  // The column, in the document's encoding, of CP932 byte offset of line.
  int Column(int line, std::size_t offset) const;
  std::string_view Line(int line) const;     // UTF-8, without its break
  std::string_view Cp932Line(int line) const;
  int LineCount() const { return static_cast<int>(FLineStarts.size()); }
  TJson Range(int line, std::size_t from, std::size_t to) const;
  bool EditsOf(const TFix& fix, TJson& edits) const;

  std::string FUri;
  int64_t FVersion = 0;
  std::string FText;  // UTF-8
  TPositionEncoding FEncoding = TPositionEncoding::kUtf16;
  std::vector<std::size_t> FLineStarts;       // into FText
  std::string FCp932;                         // FText as it is saved
  std::vector<std::size_t> FCp932Starts;      // into FCp932, line by line
  std::vector<int> FUnitOf;                   // Utf8ToCp932's map of FCp932
  TChecked FChecked;
  int FTempo = 0;                             // the piece's, for a note's milliseconds
  TJson FDiagnostics;                         // the published array
  std::vector<int> FDiagnosticOf;             // each entry's index in the check, -1 for our own
  // The last line whose columns were asked for, and its map of CP932 bytes
  // to columns: the places of one line come together.
  mutable int FColumnLine = -1;
  mutable std::vector<int> FColumns;
};

#endif  // KESTRUNE_LSP_ULSPDOCUMENT_H_
