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
