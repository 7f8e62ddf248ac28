/*
 * Keeps one open document as UTF-8 text beside its CP932 bytes and answers an editor's requests
 * about it in JSON. New text goes through Change into FText, and Update then derives the line
 * starts, the CP932 copy, the check result, the tempo and the diagnostics that the queries read.
 * Findings and scanned commands count in CP932 bytes of a line, the client in UTF-16 units or
 * UTF-8 bytes; FUnitOf joins the two, and Column turns the first into the second. Line k has to be
 * the same line in both texts, since one line number indexes both tables of starts.
 */
#include "uLspDocument.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "uMMLLines.h"
#include "uMMLScanner.h"
#include "uMessages.h"
#include "uMidiFile.h"
#include "uQktFormat.h"
#include "uQktReader.h"
#include "uSourceText.h"

// SemanticTokens sends a type as its index into this table, so the order has to match TToken entry
// for entry.
const char* const kTokenTypes[] = {"comment", "string", "keyword", "namespace",
                                   "variable", "parameter", "operator", "macro"};
const std::size_t kTokenTypeCount = sizeof kTokenTypes / sizeof kTokenTypes[0];

namespace {

// kNoToken is 8, one past the last index of kTokenTypes: it marks a command that gets no colour
// and must not reach the client.
enum TToken { kCommentToken, kStringToken, kKeywordToken, kNamespaceToken,
              kVariableToken, kParameterToken, kOperatorToken, kMacroToken, kNoToken };

// The protocol's severities: Error, Warning, Information.
int SeverityNumber(TSeverity severity) {
  switch (severity) {
    case TSeverity::kError: return 1;
    case TSeverity::kWarning: return 2;
    case TSeverity::kNote: return 3;
  }
  // Reached only by a value outside the three enumerators, which then counts as an error.
  return 1;
}

// Where each line of text starts; a break at the end starts one more, empty.
std::vector<std::size_t> LineStarts(std::string_view text) {
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      // CR LF is one break: "a\r\nb" gives starts 0 and 3. Without this step the LF would open an
      // empty line of its own.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      starts.push_back(i + 1);
    } else if (text[i] == '\n') {
      starts.push_back(i + 1);
    }
  }
  return starts;
}

// Line k of text, without its break.
std::string_view LineOf(std::string_view text, const std::vector<std::size_t>& starts, std::size_t k) {
  const std::size_t begin = starts[k];
  std::size_t end = k + 1 < starts.size() ? starts[k + 1] : text.size();
  if (k + 1 < starts.size()) {
    if (end > begin && text[end - 1] == '\n') --end;
    if (end > begin && text[end - 1] == '\r') --end;
  }
  return text.substr(begin, end - begin);
}

// The bytes of the UTF-8 character that starts with c (the text is valid).
std::size_t CharBytes(unsigned char c) { return c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4; }
// Lead bytes from 0xF0 on start characters beyond U+FFFF, which UTF-16 writes as a surrogate pair.
int CharUnits(unsigned char c) { return c >= 0xF0 ? 2 : 1; }

// The byte offset into line of the client's character, in encoding; a place
// inside a character is its start, and one past the end is the end.
std::size_t ByteOfCharacter(std::string_view line, int64_t character, TPositionEncoding encoding) {
  std::size_t i = 0;
  int64_t counted = 0;
  while (i < line.size()) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    const int64_t width = encoding == TPositionEncoding::kUtf8 ? static_cast<int64_t>(CharBytes(c)) : CharUnits(c);
    if (counted + width > character) break;
    counted += width;
    i += CharBytes(c);
  }
  return std::min(i, line.size());
}

// Turns a client position into a byte offset of text. It takes the text and its starts as
// arguments because Change resolves ranges against a working copy, not against FText.
bool OffsetIn(std::string_view text, const std::vector<std::size_t>& starts, TPositionEncoding encoding,
              const TJson& position, std::size_t& offset) {
  int64_t line = 0;
  int64_t character = 0;
  if (!position["line"].Integer(line) || !position["character"].Integer(character) || line < 0 || character < 0)
    return false;
  if (static_cast<uint64_t>(line) >= starts.size()) {
    offset = text.size();
    return true;
  }
  const std::string_view lineText = LineOf(text, starts, static_cast<std::size_t>(line));
  offset = starts[static_cast<std::size_t>(line)] + ByteOfCharacter(lineText, character, encoding);
  return true;
}

// (line, character) of a position of ours, for comparing ranges.
std::pair<int64_t, int64_t> Point(const TJson& position) {
  // Pairs compare by line first and by character second, so (2, 9) comes before (3, 0).
  int64_t line = 0;
  int64_t character = 0;
  position["line"].Integer(line);
  position["character"].Integer(character);
  return {line, character};
}

// Whether a kind asked for by only takes in kind: kinds nest at dots.
bool Wanted(const TJson& only, std::string_view kind) {
  // Without an array there is no filter and every kind is wanted; an empty array wants none.
  if (!only.IsArray()) return true;
  for (const TJson& o : only.Items()) {
    if (!o.IsString()) continue;
    const std::string& k = o.String();
    // "source" takes in "source.fixAll" because the byte after the prefix is a dot; "quick" does
    // not take in "quickfix", where that byte is 'f'.
    if (kind == k || (kind.size() > k.size() && kind.substr(0, k.size()) == k && kind[k.size()] == '.')) return true;
  }
  return false;
}

// Bit s stands for the letter 'A' + s, so selectors of 5, bits 0 and 2, give "A C" as long as
// qkt::kTracks is at least 3.
std::string TrackLetters(uint32_t selectors) {
  std::string letters;
  for (int s = 0; s < qkt::kTracks; ++s) {
    if ((selectors >> s & 1u) == 0) continue;
    if (!letters.empty()) letters += ' ';
    letters += static_cast<char>('A' + s);
  }
  return letters;
}

}  // namespace

// The text is made valid UTF-8 before anything measures it, because CharBytes trusts the lead byte
// alone. Update runs here so that the queries have their tables from the start.
TLspDocument::TLspDocument(std::string uri, int64_t version, std::string text, TPositionEncoding encoding)
    : FUri(std::move(uri)), FVersion(version), FText(ValidUtf8(text)), FEncoding(encoding) {
  Update();
}

// Applies the changes in order, all or none: the work is done on copies, so a failure at the third
// change leaves text, version and diagnostics as they were. The version is taken as given, without
// comparing it with the old one.
bool TLspDocument::Change(int64_t version, const TJson& changes, std::size_t maxBytes, std::string& error) {
  if (!changes.IsArray()) {
    error = "contentChanges is no array";
    return false;
  }
  std::string text = FText;
  std::vector<std::size_t> starts = FLineStarts;
  for (const TJson& change : changes.Items()) {
    if (!change["text"].IsString()) {
      error = "a change without its text";
      return false;
    }
    // Offsets from OffsetIn fall on character starts, so putting valid text between them keeps the
    // whole valid.
    const std::string replacement = ValidUtf8(change["text"].String());
    // A change without a range replaces the whole document.
    if (change["range"].IsNull()) {
      if (replacement.size() > maxBytes) {
        error = "the document is too large";
        return false;
      }
      text = replacement;
    } else {
      std::size_t from = 0;
      std::size_t to = 0;
      // Refusing from > to also keeps the subtraction in the size check below from wrapping
      // around.
      if (!OffsetIn(text, starts, FEncoding, change["range"]["start"], from) ||
          !OffsetIn(text, starts, FEncoding, change["range"]["end"], to) || from > to) {
        error = "a change with no range";
        return false;
      }
      // The size is worked out before the text grows: 100 bytes with 10 replaced by 30 would be
      // 120.
      if (text.size() - (to - from) + replacement.size() > maxBytes) {
        error = "the document is too large";
        return false;
      }
      text.replace(from, to - from, replacement);
    }
    // The next change counts its lines in the text this one leaves behind, so the starts have to
    // follow at once.
    starts = LineStarts(text);
  }
  FText = std::move(text);
  FVersion = version;
  Update();
  return true;
}

// Rebuilds what is derived from FText, and has to run after each assignment to it. The line
// starts, FCp932 and FUnitOf come first because the diagnostics below are placed through Range and
// Column, which read them.
void TLspDocument::Update() {
  FLineStarts = LineStarts(FText);
  FUnitOf.clear();
  // FUnitOf gives for each CP932 byte the UTF-16 index of its character. Column also reads the
  // entry just past a line's last byte, so the map needs one for the end of the text too.
  FCp932 = Utf8ToCp932(FText, nullptr, &FUnitOf);
  FCp932Starts = LineStarts(FCp932);
  // The column cache is keyed by line number alone, so it has to be dropped or it would answer for
  // the old text.
  FColumnLine = -1;
  FChecked = CheckEditorText(FText, 0, true);
  // Hover divides by the tempo to get milliseconds; this default stands unless the melody can be
  // read and has a voice, whose first tempo then replaces it.
  FTempo = qkt::kTempoWithoutCode;
  if (FChecked.ok) {
    TMelody melody;
    TQktReadError error;
    if (ReadMelody(FChecked.melody, melody, error) && !melody.voices.empty()) FTempo = melody.voices[0].tempo;
  }

  FDiagnostics = TJson::Array();
  // Runs parallel to FDiagnostics: entry k is the index in FChecked.diagnostics behind published
  // diagnostic k, or -1 for one made below, which has no fixes.
  FDiagnosticOf.clear();
  for (std::size_t i = 0; i < FChecked.diagnostics.size(); ++i) {
    FDiagnostics.Push(DiagnosticJson(FChecked.diagnostics, i));
    FDiagnosticOf.push_back(static_cast<int>(i));
  }
  // A character the save cannot hold becomes '?': no '?' more than the
  // text has, and there is none.
  if (std::count(FCp932.begin(), FCp932.end(), '?') == std::count(FText.begin(), FText.end(), '?')) return;
  for (int k = 0; k < LineCount(); ++k) {
    const std::string_view bytes = Cp932Line(k);
    // A trail byte in CP932 is 0x40 or higher, so a 0x3F found here is a whole character and not
    // half of one.
    if (bytes.find('?') == std::string_view::npos) continue;
    const std::string_view line = Line(k);
    // The line's characters in order, walked beside its CP932 bytes.
    std::size_t at = 0;
    // character counts whole characters for the message, counted counts UTF-16 units. With
    // "a\U0001F600b" saved as "a?b", the '?' has unit 1: the walk passes a, stops at the emoji and
    // reports character 2; for b, unit 3, it adds the emoji's two units.
    int character = 0;
    int counted = 0;
    const std::size_t start = FCp932Starts[static_cast<std::size_t>(k)];
    for (std::size_t b = 0; b < bytes.size(); ++b) {
      // The character of byte b is the one whose UTF-16 index it has.
      const int unit = FUnitOf[start + b] - FUnitOf[start];
      if (b > 0 && FUnitOf[start + b] == FUnitOf[start + b - 1]) continue;  // a trail byte
      while (at < line.size() && counted < unit) {
        counted += CharUnits(static_cast<unsigned char>(line[at]));
        at += CharBytes(static_cast<unsigned char>(line[at]));
        ++character;
      }
      // A '?' that the text itself has at this place is no loss and is passed over.
      if (bytes[b] != '?' || at >= line.size() || line[at] == '?') continue;
      TJson d = TJson::Object();
      d.Set("range", Range(k, b, b + 1));
      d.Set("severity", 1);
      d.Set("source", "kestrune");
      d.Set("message", MessageOf(TMessage::kCannotSaveCharacter,
                                 {std::to_string(k + 1), std::to_string(character + 1)}));
      FDiagnostics.Push(std::move(d));
      FDiagnosticOf.push_back(-1);
    }
  }
}

// The line has to be within 0 and LineCount() - 1, as the table is indexed unchecked. The view
// points into FText and lasts until the next change to it.
std::string_view TLspDocument::Line(int line) const {
  return LineOf(FText, FLineStarts, static_cast<std::size_t>(line));
}

std::string_view TLspDocument::Cp932Line(int line) const {
  return LineOf(FCp932, FCp932Starts, static_cast<std::size_t>(line));
}

// Maps a CP932 byte offset of a line to the client's column, and gives 0 for a line outside the
// document. The columns of the last line asked for are kept, since callers tend to ask for one
// line many times over; being const does not make it free of writes, so calls on one document must
// not overlap.
int TLspDocument::Column(int line, std::size_t offset) const {
  if (line < 0 || line >= LineCount()) return 0;
  if (line != FColumnLine) {
    FColumnLine = line;
    const std::size_t start = FCp932Starts[static_cast<std::size_t>(line)];
    const std::size_t size = Cp932Line(line).size();
    FColumns.assign(size + 1, 0);
    for (std::size_t b = 0; b <= size; ++b) FColumns[b] = FUnitOf[start + b] - FUnitOf[start];
    if (FEncoding == TPositionEncoding::kUtf8) {
      // UTF-16 index to UTF-8 byte of the line, then through it.
      const std::string_view text = Line(line);
      std::vector<int> byteOfUnit;
      for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        for (int u = 0; u < CharUnits(c); ++u) byteOfUnit.push_back(static_cast<int>(i));
        i += CharBytes(c);
      }
      byteOfUnit.push_back(static_cast<int>(text.size()));
      for (int& column : FColumns) column = byteOfUnit[static_cast<std::size_t>(std::min<int>(column, static_cast<int>(byteOfUnit.size()) - 1))];
    }
  }
  // An offset past the end of the line counts as its end.
  return FColumns[std::min(offset, FColumns.size() - 1)];
}

// A line outside the document gives its very start; DiagnosticJson relies on this when it passes
// line -1.
TJson TLspDocument::Position(int line, std::size_t offset) const {
  if (line < 0 || line >= LineCount()) return TJson::Object({{"line", 0}, {"character", 0}});
  return TJson::Object({{"line", line}, {"character", Column(line, offset)}});
}

TJson TLspDocument::Range(int line, std::size_t from, std::size_t to) const {
  return TJson::Object({{"start", Position(line, from)}, {"end", Position(line, to)}});
}

bool TLspDocument::Offset(const TJson& position, std::size_t& offset) const {
  return OffsetIn(FText, FLineStarts, FEncoding, position, offset);
}

TJson TLspDocument::DiagnosticJson(const std::vector<TDiagnostic>& diagnostics, std::size_t index) const {
  const TDiagnostic& d = diagnostics[index];
  auto placed = [&](int line) { return line >= 0 && line < LineCount(); };
  // A note without a place of its own stands where the finding it follows does.
  int line = d.line;
  std::size_t from = d.offset;
  std::size_t to = d.offset + d.length;
  // Walks back from the note to the nearest earlier finding that has a place. The decrement sits
  // in the condition, so index 2 looks at 1, then 0, then stops; if none has a place, the range is
  // the document's start.
  for (std::size_t k = index; !placed(line) && d.severity == TSeverity::kNote && k-- > 0;) {
    line = diagnostics[k].line;
    from = diagnostics[k].offset;
    to = diagnostics[k].offset + diagnostics[k].length;
  }
  TJson json = TJson::Object();
  json.Set("range", placed(line) ? Range(line, from, to) : Range(-1, 0, 0));
  json.Set("severity", SeverityNumber(d.severity));
  json.Set("code", d.code);
  json.Set("source", "kestrune");
  json.Set("message", Cp932ToUtf8(DiagnosticText(d)));
  TJson related = TJson::Array();
  auto relate = [&](int at, std::size_t offset, std::size_t length, std::string message) {
    if (!placed(at)) return;
    related.Push(TJson::Object({{"location", TJson::Object({{"uri", FUri}, {"range", Range(at, offset, offset + length)}})},
                                {"message", std::move(message)}}));
  };
  for (const TDiagnostic::TRelated& r : d.related) relate(r.line, r.offset, r.length, Cp932ToUtf8(CodeText(r.code)));
  if (d.severity != TSeverity::kNote) {
    // The notes directly after a finding, up to the next one that is no note, are attached to it
    // as related places. They are still published as diagnostics of their own by Update.
    for (std::size_t k = index + 1; k < diagnostics.size() && diagnostics[k].severity == TSeverity::kNote; ++k) {
      const TDiagnostic& note = diagnostics[k];
      relate(note.line, note.offset, note.length, Cp932ToUtf8(DiagnosticText(note)));
    }
  }
  if (!related.Items().empty()) json.Set("relatedInformation", std::move(related));
  return json;
}

TJson TLspDocument::PublishParams() const {
  return TJson::Object({{"uri", FUri}, {"version", static_cast<long long>(FVersion)}, {"diagnostics", FDiagnostics}});
}

// A fix is turned into edits whole or not at all: one edit outside its line, or a fix with no
// edits, gives false, and edits may then be half filled. An edit that ends exactly at the line's
// end is allowed.
bool TLspDocument::EditsOf(const TFix& fix, TJson& edits) const {
  edits = TJson::Array();
  for (const TEdit& e : fix.edits) {
    if (e.line < 0 || e.line >= LineCount() || e.offset + e.length > Cp932Line(e.line).size()) return false;
    edits.Push(TJson::Object({{"range", Range(e.line, e.offset, e.offset + e.length)}, {"newText", Cp932ToUtf8(e.text)}}));
  }
  return !fix.edits.empty();
}

TJson TLspDocument::FixAction(const std::vector<TDiagnostic>& diagnostics, std::size_t index, const TFix& fix) const {
  TJson edits;
  // A null value tells the callers that the fix cannot be offered.
  if (!EditsOf(fix, edits)) return TJson();
  std::string title = Cp932ToUtf8(CodeText(fix.code));
  if (title.empty()) title = Cp932ToUtf8(DiagnosticText(diagnostics[index]));
  TJson changes = TJson::Object();
  changes.Set(FUri, std::move(edits));
  TJson action = TJson::Object({{"title", std::move(title)}, {"kind", "quickfix"}});
  TJson inAction = TJson::Array();
  inAction.Push(DiagnosticJson(diagnostics, index));
  action.Set("diagnostics", std::move(inAction));
  action.Set("isPreferred", fix.kind == TFixKind::kSafe);
  action.Set("edit", TJson::Object({{"changes", std::move(changes)}}));
  return action;
}

TJson TLspDocument::CodeActions(const TJson& range, const TJson& only) const {
  TJson actions = TJson::Array();
  const auto from = Point(range["start"]);
  const auto to = Point(range["end"]);
  const std::vector<TDiagnostic>& diagnostics = FChecked.diagnostics;
  if (Wanted(only, "quickfix")) {
    for (std::size_t k = 0; k < FDiagnosticOf.size(); ++k) {
      if (FDiagnosticOf[k] < 0) continue;
      const std::size_t index = static_cast<std::size_t>(FDiagnosticOf[k]);
      const TJson& shown = FDiagnostics.Items()[k]["range"];
      // Touching is enough to match: a diagnostic from (3, 4) to (3, 8) is offered for a cursor at
      // (3, 8), but not at (3, 9).
      if (Point(shown["start"]) > to || Point(shown["end"]) < from) continue;
      for (const TFix& fix : diagnostics[index].fixes) {
        TJson action = FixAction(diagnostics, index, fix);
        if (!action.IsNull()) actions.Push(std::move(action));
      }
    }
  }
  // Fixing everything concerns the whole document, so the requested range plays no part here.
  if (Wanted(only, "source.fixAll")) {
    TJson fixAll = FixAllAction(diagnostics);
    if (!fixAll.IsNull()) actions.Push(std::move(fixAll));
  }
  return actions;
}

// Gathers the safe fixes in the order of the diagnostics, first come first served. A fix that
// overlaps one already taken is left out whole, since the protocol does not allow overlapping
// edits in one document.
TJson TLspDocument::FixAllAction(const std::vector<TDiagnostic>& diagnostics) const {
  struct TTaken {
    int line;
    std::size_t from, to;
  };
  std::vector<TTaken> taken;
  TJson edits = TJson::Array();
  for (const TDiagnostic& d : diagnostics) {
    for (const TFix& fix : d.fixes) {
      TJson fixEdits;
      if (fix.kind != TFixKind::kSafe || !EditsOf(fix, fixEdits)) continue;
      // With widths of at least one byte, an insertion at 4 clashes with an edit of 4 to 6 but not
      // with one of 2 to 4. Edits are compared with those of fixes already taken, not with others
      // of the same fix.
      bool clash = false;
      for (const TEdit& e : fix.edits) {
        for (const TTaken& t : taken) {
          // An insertion counts as one byte wide, so two at one place clash.
          clash |= t.line == e.line && e.offset < std::max(t.to, t.from + 1) &&
                   t.from < std::max(e.offset + e.length, e.offset + 1);
        }
      }
      if (clash) continue;
      for (const TEdit& e : fix.edits) taken.push_back({e.line, e.offset, e.offset + e.length});
      for (const TJson& edit : fixEdits.Items()) edits.Push(edit);
    }
  }
  if (edits.Items().empty()) return TJson();
  TJson changes = TJson::Object();
  changes.Set(FUri, std::move(edits));
  return TJson::Object({{"title", MessageText(TMessage::kLspFixAll)},
                        {"kind", "source.fixAll"},
                        {"edit", TJson::Object({{"changes", std::move(changes)}})}});
}

TJson TLspDocument::Hover(const TJson& position) const {
  std::size_t offset = 0;
  int64_t lineNumber = 0;
  // Offset accepts a line past the end, so the line number needs its own check before it is used
  // as an index.
  if (!Offset(position, offset) || !position["line"].Integer(lineNumber) || lineNumber >= LineCount()) return TJson();
  const int k = static_cast<int>(lineNumber);
  // The client's place as a CP932 byte of the line: the first whose
  // character starts at or after its UTF-16 index.
  const std::string_view line = Line(k);
  int unit = 0;
  for (std::size_t i = 0; i < offset - FLineStarts[static_cast<std::size_t>(k)] && i < line.size();) {
    unit += CharUnits(static_cast<unsigned char>(line[i]));
    i += CharBytes(static_cast<unsigned char>(line[i]));
  }
  const std::string_view bytes = Cp932Line(k);
  const std::size_t start = FCp932Starts[static_cast<std::size_t>(k)];
  std::size_t b = 0;
  while (b < bytes.size() && FUnitOf[start + b] - FUnitOf[start] < unit) ++b;
  // Past the last character there is nothing to describe.
  if (b >= bytes.size()) return TJson();

  auto hover = [&](std::string text, std::size_t from, std::size_t to) {
    return TJson::Object({{"contents", TJson::Object({{"kind", "plaintext"}, {"value", std::move(text)}})},
                          {"range", Range(k, from, to)}});
  };
  switch (LineRole(bytes)) {
    case TLineRole::kTitle: return hover(MessageText(TMessage::kLspTitle), 0, bytes.size());
    case TLineRole::kComment: return hover(MessageText(TMessage::kLspComment), 0, bytes.size());
    case TLineRole::kPassedOver: return TJson();
    case TLineRole::kTrack: break;
  }
  const TTrackLine track = ClassifyLine(bytes);
  if (b < track.offset) return hover(MessageOf(TMessage::kLspTrackHead, {TrackLetters(track.selectors)}), 0, track.offset);
  const std::string_view text = bytes.substr(track.offset, track.length);
  for (const TCommand& c : ScanLine(text)) {
    // Commands are placed from the start of the track's text, while b and the events count from
    // the start of the line, so the head's length is added.
    const std::size_t from = track.offset + c.offset;
    const std::size_t to = from + c.length;
    if (b < from || b >= to) continue;
    std::string shown;
    if (c.kind == TCommandKind::kNote || c.kind == TCommandKind::kRest) {
      // One event for each track the line is read for.
      for (std::size_t i = 0; i < FChecked.events.size(); ++i) {
        const TPlacedEvent& e = FChecked.events[i];
        if (e.line != k || e.offset != from) continue;
        const std::string letter(1, static_cast<char>('A' + e.track));
        const long startTick = FChecked.starts[i];
        // A quarter note lasts 60000 / tempo milliseconds, so at tempo 120 a note of kQuarterNote
        // ticks shows 500.
        const std::string ms = std::to_string(std::lround(e.ticks * 60000.0 / (FTempo * qkt::kQuarterNote)));
        // Bars are one whole note long and count from 1, as beats do. With four quarters to a
        // whole note, a start five quarters in is bar 2, beat 2.
        const std::string bar = std::to_string(startTick / qkt::kWholeNote + 1);
        const std::string beat = std::to_string(startTick % qkt::kWholeNote / qkt::kQuarterNote + 1);
        if (!shown.empty()) shown += '\n';
        // The rest marker is compared with the full byte, before the tie flag is masked off for
        // notes.
        if (e.byte0 == kRestMarker) {
          shown += MessageOf(TMessage::kLspRest, {letter, std::to_string(e.ticks), ms, bar, beat});
        } else {
          const int note = e.byte0 & ~kTieFlag;
          shown += MessageOf(TMessage::kLspNote, {letter, qkt::NoteName(note), std::to_string(note + kMidiNoteOffset),
                                                  std::to_string(e.ticks), ms, bar, beat});
        }
      }
    }
    // No event stands at this command, as with an octave or tempo change, so a general description
    // of its kind is shown instead.
    if (shown.empty()) {
      switch (c.kind) {
        case TCommandKind::kNote: shown = MessageText(TMessage::kLspNoteCommand); break;
        case TCommandKind::kRest: shown = MessageText(TMessage::kLspRestCommand); break;
        case TCommandKind::kOctave: shown = MessageText(TMessage::kLspOctave); break;
        case TCommandKind::kOctaveDown: shown = MessageText(TMessage::kLspOctaveDown); break;
        case TCommandKind::kOctaveUp: shown = MessageText(TMessage::kLspOctaveUp); break;
        case TCommandKind::kDefault: shown = MessageText(TMessage::kLspDefault); break;
        case TCommandKind::kTempo: shown = MessageText(TMessage::kLspTempo); break;
        case TCommandKind::kIgnored: shown = MessageText(TMessage::kLspIgnored); break;
        case TCommandKind::kComment: shown = MessageText(TMessage::kLspComment); break;
        default: return TJson();  // a blank; an unknown command has its diagnostic
      }
    }
    return hover(std::move(shown), from, to);
  }
  return TJson();
}

TJson TLspDocument::Symbols() const {
  TJson symbols = TJson::Array();
  bool titled = false;
  for (int k = 0; k < LineCount(); ++k) {
    const std::string_view bytes = Cp932Line(k);
    const TLineRole role = LineRole(bytes);
    if (role == TLineRole::kTitle && !titled) {
      // Set at the first title line, so that later ones add no second title to the outline.
      titled = true;  // a later title line only warns
      const TTitleLine title = ReadTitleLine(bytes);
      std::string name = Cp932ToUtf8(bytes.substr(title.offset, title.length));
      if (name.empty()) name = MessageText(TMessage::kUntitled);
      symbols.Push(TJson::Object({{"name", std::move(name)}, {"detail", MessageText(TMessage::kLspTitle)},
                                  {"kind", 15}, {"range", Range(k, 0, bytes.size())},
                                  {"selectionRange", Range(k, title.offset, title.offset + title.length)}}));
    } else if (role == TLineRole::kTrack) {
      const TTrackLine track = ClassifyLine(bytes);
      std::string name = Cp932ToUtf8(Trim(bytes.substr(0, track.offset)));
      // A track head that is blank after trimming still needs a name, so the letters of its tracks
      // stand in.
      if (name.empty()) name = TrackLetters(track.selectors);
      symbols.Push(TJson::Object({{"name", std::move(name)}, {"detail", TrackLetters(track.selectors)},
                                  {"kind", 2}, {"range", Range(k, 0, bytes.size())},
                                  {"selectionRange", Range(k, 0, track.offset)}}));
    }
  }
  return symbols;
}

TJson TLspDocument::SemanticTokens() const {
  TJson data = TJson::Array();
  int lastLine = 0;
  int lastColumn = 0;
  auto token = [&](int line, std::size_t from, std::size_t to, int type) {
    const int start = Column(line, from);
    const int end = Column(line, to);
    // An empty token is dropped before lastLine and lastColumn move, so the next one still counts
    // from the last token sent.
    if (end <= start) return;
    data.Push(line - lastLine);
    data.Push(line == lastLine ? start - lastColumn : start);
    data.Push(end - start);
    data.Push(type);
    data.Push(0);
    lastLine = line;
    lastColumn = start;
  };
  for (int k = 0; k < LineCount(); ++k) {
    const std::string_view bytes = Cp932Line(k);
    switch (LineRole(bytes)) {
      case TLineRole::kTitle: {
        const TTitleLine title = ReadTitleLine(bytes);
        // The string token takes in one byte on either side of the title, and the keyword ends
        // where it begins. title.offset has to be at least 1, or the subtraction would wrap; an
        // end past the line is cut back by Column.
        token(k, 0, title.offset - 1, kKeywordToken);
        token(k, title.offset - 1, title.offset + title.length + 1, kStringToken);
        break;
      }
      case TLineRole::kComment:
        token(k, 0, bytes.size(), kCommentToken);
        break;
      case TLineRole::kPassedOver:
        // Read by nothing, as a comment is.
        if (!Trim(bytes).empty()) token(k, 0, bytes.size(), kCommentToken);
        break;
      case TLineRole::kTrack: {
        const TTrackLine track = ClassifyLine(bytes);
        token(k, 0, track.offset, kNamespaceToken);
        for (const TCommand& c : ScanLine(bytes.substr(track.offset, track.length))) {
          // Kinds without a case below, such as blanks, keep kNoToken and are left uncoloured.
          int type = kNoToken;
          switch (c.kind) {
            case TCommandKind::kComment: type = kCommentToken; break;
            case TCommandKind::kNote: type = kVariableToken; break;
            case TCommandKind::kRest: type = kParameterToken; break;
            case TCommandKind::kOctave:
            case TCommandKind::kDefault:
            case TCommandKind::kTempo: type = kKeywordToken; break;
            case TCommandKind::kOctaveDown:
            case TCommandKind::kOctaveUp: type = kOperatorToken; break;
            case TCommandKind::kIgnored: type = kMacroToken; break;
            default: break;
          }
          if (type != kNoToken) token(k, track.offset + c.offset, track.offset + c.offset + c.length, type);
        }
        break;
      }
    }
  }
  return TJson::Object({{"data", std::move(data)}});
}
