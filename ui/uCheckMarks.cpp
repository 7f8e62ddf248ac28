/*
 * Turns a finished check into what the editor shows, and maps between its events and places in the
 * text. MarksOfCheck walks the diagnostics together with their texts, places, fixes and related
 * places, parallel lists that share one index, and builds the marks and one status line.
 * EventAtPlace goes from a column to an event and RangeOfEvent from an event to its columns. Both
 * convert through the line's present text, so the document must still hold the text that was
 * checked.
 */
#include "uCheckMarks.h"

#include <QTextBlock>
#include <QStringList>
#include <QTextDocument>

#include <algorithm>

#include "uCp932Text.h"
#include "uFrontEnd.h"
#include "uMMLLines.h"
#include "uMessages.h"

std::vector<TMarkEdit> MarkEditsOf(const std::vector<TPlacedEdit>& edits) {
  std::vector<TMarkEdit> shown;
  for (const TPlacedEdit& e : edits) {
    // Start and length, both in UTF-16 units: an edit from unit 4 to unit 6 has length 2, and a
    // pure insertion has length 0.
    shown.push_back({e.place.line, e.place.column.unit, e.place.end.unit - e.place.column.unit,
                     QString::fromStdString(e.text)});
  }
  return shown;
}

namespace {

// A fix in the editor's places, and what it says in a menu.
TMarkFix MarkFixOf(const TPlacedFix& fix) {
  TMarkFix shown;
  shown.safe = fix.kind == TFixKind::kSafe;
  shown.text = QString::fromStdString(
      MessageOf(shown.safe ? TMessage::kFixSafe : TMessage::kFixSuggested, {fix.text}));
  shown.edits = MarkEditsOf(fix.edits);
  return shown;
}

}  // namespace

TCheckMarks MarksOfCheck(const TChecked& checked, const QTextDocument& text) {
  TCheckMarks shown;
  // findBlockByNumber gives an invalid block past the last line. A finding that fails this test
  // gets no mark, but can still be the status, without a place before its message.
  auto inText = [&](int line) { return line >= 0 && text.findBlockByNumber(line).isValid(); };
  // The status tells the failure first, whatever was found before it.
  const int failure = FailureIndex(checked);
  for (std::size_t i = 0; i < checked.diagnostics.size(); ++i) {
    const TDiagnostic& d = checked.diagnostics[i];
    // i goes on counting the notes skipped here, since failure and the parallel lists count them
    // too.
    if (d.severity == TSeverity::kNote) continue;
    const QString message = QString::fromStdString(checked.texts[i]);
    const TPlace& at = checked.places[i];
    QString place;
    if (inText(at.line)) {
      TMark mark;
      mark.error = d.severity == TSeverity::kError;
      mark.message = message;
      mark.line = at.line;
      mark.column = at.column.unit;
      mark.length = at.end.unit - at.column.unit;
      QStringList detail;
      for (const std::string& line : FindingNotes(checked, i)) detail << QString::fromStdString(line);
      mark.detail = detail.join('\n');
      for (const TPlacedFix& fix : checked.fixes[i]) mark.fixes.push_back(MarkFixOf(fix));
      place = QString("%1:%2 ").arg(at.line + 1).arg(at.column.character + 1);
      shown.marks.push_back(mark);
      // Where its value came from, faintly, saying so.
      for (const TRelatedPlace& r : checked.related[i]) {
        if (!inText(r.place.line)) continue;
        TMark note;
        note.note = true;
        note.error = false;
        note.line = r.place.line;
        note.column = r.place.column.unit;
        note.length = r.place.end.unit - r.place.column.unit;
        note.message = QString::fromUtf8(MessageText(TMessage::kNoteLead)) + QString::fromStdString(r.text);
        // The detail points back to the finding, so it uses at and not r.place.
        note.detail = QString("%1:%2 ").arg(at.line + 1).arg(at.column.character + 1) + message;
        shown.marks.push_back(note);
      }
    }
    // With a failure only that finding sets the status; without one, the first that is not a note
    // does.
    if (static_cast<int>(i) == failure || (failure < 0 && shown.status.isEmpty())) shown.status = place + message;
  }
  // And the first mark is the failure's, where the status leads; the
  // related places come last.
  std::stable_sort(shown.marks.begin(), shown.marks.end(), [](const TMark& a, const TMark& b) {
    // A warning, its related place and an error come out as error, warning, related place; the
    // stable sort keeps the check's order within a rank.
    auto rank = [](const TMark& m) { return m.note ? 2 : m.error ? 0 : 1; };
    return rank(a) < rank(b);
  });
  return shown;
}

int EventAtPlace(const TChecked& checked, const QTextDocument& text, int line, int column,
                 bool orNext) {
  const std::size_t byte = ByteOfCharIndex(text.findBlockByNumber(line).text(), column);
  int next = -1;
  for (int i = 0; i < static_cast<int>(checked.events.size()); ++i) {
    const TPlacedEvent& e = checked.events[static_cast<std::size_t>(i)];
    // The end is exclusive: an event at offset 2 of length 3 holds bytes 2 to 4.
    if (e.line == line && byte >= e.offset && byte < e.offset + e.length) return i;
    const bool after = e.line > line || (e.line == line && e.offset > byte);
    if (orNext && after) {
      const TPlacedEvent* best = next < 0 ? nullptr : &checked.events[static_cast<std::size_t>(next)];
      if (best == nullptr || e.line < best->line || (e.line == best->line && e.offset < best->offset)) {
        next = i;
      }
    }
  }
  return next;
}

// index must name an event; the -1 that EventAtPlace can return must be caught before this call.
TTextRange RangeOfEvent(const TChecked& checked, const QTextDocument& text, int index) {
  const TPlacedEvent& e = checked.events[static_cast<std::size_t>(index)];
  const QString line = text.findBlockByNumber(e.line).text();
  const int column = CharIndexOfByte(line, e.offset);
  // Both ends are converted, as bytes and units differ: bytes 2 to 4 over a two-byte kana give
  // columns 2 and 3, so length 1.
  return {e.line, column, CharIndexOfByte(line, e.offset + e.length) - column};
}
