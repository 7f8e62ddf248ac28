#include "uCheckMarks.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

#include "uCp932Text.h"
#include "uFrontEnd.h"
#include "uMMLLines.h"

TCheckMarks MarksOfCheck(const TChecked& checked, const QTextDocument& text) {
  TCheckMarks shown;
  // The status tells the failure first, whatever was found before it.
  const int failure = FailureIndex(checked);
  for (std::size_t i = 0; i < checked.diagnostics.size(); ++i) {
    const TDiagnostic& d = checked.diagnostics[i];
    if (d.severity == TSeverity::kNote) continue;
    const QString message = QString::fromStdString(checked.texts[i]);
    const TPlace& at = checked.places[i];
    QString place;
    if (at.line >= 0 && text.findBlockByNumber(at.line).isValid()) {
      TMark mark;
      mark.error = d.severity == TSeverity::kError;
      mark.message = message;
      mark.line = at.line;
      mark.column = at.column.unit;
      mark.length = at.end.unit - at.column.unit;
      place = QString("%1:%2 ").arg(at.line + 1).arg(at.column.character + 1);
      shown.marks.push_back(mark);
    }
    if (static_cast<int>(i) == failure || (failure < 0 && shown.status.isEmpty())) shown.status = place + message;
  }
  // And the first mark is the failure's, where the status leads.
  std::stable_partition(shown.marks.begin(), shown.marks.end(), [](const TMark& m) { return m.error; });
  return shown;
}

int EventAtPlace(const TChecked& checked, const QTextDocument& text, int line, int column,
                 bool orNext) {
  const std::size_t byte = ByteOfCharIndex(text.findBlockByNumber(line).text(), column);
  int next = -1;
  for (int i = 0; i < static_cast<int>(checked.events.size()); ++i) {
    const TPlacedEvent& e = checked.events[static_cast<std::size_t>(i)];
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

TTextRange RangeOfEvent(const TChecked& checked, const QTextDocument& text, int index) {
  const TPlacedEvent& e = checked.events[static_cast<std::size_t>(index)];
  const QString line = text.findBlockByNumber(e.line).text();
  const int column = CharIndexOfByte(line, e.offset);
  return {e.line, column, CharIndexOfByte(line, e.offset + e.length) - column};
}
