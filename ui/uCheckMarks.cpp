#include "uCheckMarks.h"

#include <QTextBlock>
#include <QTextDocument>

#include "uCp932Text.h"
#include "uFrontEnd.h"
#include "uMMLLines.h"

TCheckMarks MarksOfCheck(const TChecked& checked, const QTextDocument& text) {
  TCheckMarks shown;
  for (const TDiagnostic& d : checked.diagnostics) {
    if (d.severity == TSeverity::kNote) continue;
    const QString message = QString::fromStdString(Cp932ToUtf8(DiagnosticText(d)));
    QString place;
    const QTextBlock block = text.findBlockByNumber(d.line);
    if (d.line >= 0 && block.isValid()) {
      const QString line = block.text();
      TMark mark;
      mark.error = d.severity == TSeverity::kError;
      mark.message = message;
      mark.line = d.line;
      mark.column = CharIndexOfByte(line, d.offset);
      mark.length = CharIndexOfByte(line, d.offset + d.length) - mark.column;
      place = QString("%1:%2 ").arg(d.line + 1).arg(CharacterColumn(EncodeCp932(line), d.offset));
      shown.marks.push_back(mark);
    }
    if (shown.status.isEmpty()) shown.status = place + message;
  }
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
