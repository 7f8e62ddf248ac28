#include "uMmlEditor.h"

#include <QHelpEvent>
#include <QFontMetrics>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QToolTip>
#include <QUrl>

#include <utility>

namespace {

const QColor kErrorColour("#d0021b");
const QColor kWarningColour("#e08e00");

class TGutter : public QWidget {
 public:
  explicit TGutter(TMmlEditor* editor) : QWidget(editor), FEditor(editor) {}
  QSize sizeHint() const override { return QSize(FEditor->GutterWidth(), 0); }

 protected:
  void paintEvent(QPaintEvent* event) override { FEditor->PaintGutter(event); }
  bool event(QEvent* event) override { return FEditor->GutterEvent(event) || QWidget::event(event); }

 private:
  TMmlEditor* FEditor;
};

}  // namespace

QString DroppedFile(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasUrls()) return QString();
  const QList<QUrl> urls = mime->urls();
  return urls.size() == 1 && urls[0].isLocalFile() ? urls[0].toLocalFile() : QString();
}

TMmlEditor::TMmlEditor(QWidget* parent) : QPlainTextEdit(parent), FGutter(new TGutter(this)) {
  setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont fixed("IPAGothic");
  fixed.setStyleHint(QFont::Monospace);
  fixed.setPixelSize(14);
  setFont(fixed);
  setTabStopDistance(4 * QFontMetricsF(fixed).horizontalAdvance(' '));
  connect(this, &QPlainTextEdit::blockCountChanged, this,
          [this] { setViewportMargins(GutterWidth(), 0, 0, 0); });
  connect(this, &QPlainTextEdit::updateRequest, this, &TMmlEditor::UpdateGutter);
  setViewportMargins(GutterWidth(), 0, 0, 0);
}

int TMmlEditor::GutterWidth() const {
  int digits = 1;
  for (int n = qMax(1, blockCount()); n >= 10; n /= 10) ++digits;
  // The numbers, and room on the left for a finding's mark.
  return fontMetrics().horizontalAdvance(QLatin1Char('9')) * (digits + 2) + 6;
}

void TMmlEditor::UpdateGutter(const QRect& rect, int dy) {
  if (dy != 0) {
    FGutter->scroll(0, dy);
  } else {
    FGutter->update(0, rect.y(), FGutter->width(), rect.height());
  }
}

void TMmlEditor::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  const QRect area = contentsRect();
  FGutter->setGeometry(QRect(area.left(), area.top(), GutterWidth(), area.height()));
}

void TMmlEditor::PaintGutter(QPaintEvent* event) {
  QPainter painter(FGutter);
  painter.fillRect(event->rect(), palette().color(QPalette::Window));
  const int markSize = fontMetrics().height() / 2;
  QTextBlock block = firstVisibleBlock();
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  while (block.isValid() && top <= event->rect().bottom()) {
    const int height = qRound(blockBoundingRect(block).height());
    if (block.isVisible()) {
      painter.setPen(palette().color(QPalette::PlaceholderText));
      painter.drawText(0, top, FGutter->width() - 4, fontMetrics().height(), Qt::AlignRight,
                       QString::number(block.blockNumber() + 1));
      for (const TMark& mark : FMarks) {
        if (mark.line != block.blockNumber()) continue;
        painter.setPen(Qt::NoPen);
        painter.setBrush(mark.error ? kErrorColour : kWarningColour);
        painter.drawEllipse(2, top + (fontMetrics().height() - markSize) / 2, markSize, markSize);
        break;  // the first finding of a line is its mark
      }
    }
    block = block.next();
    top += height;
  }
}

QTextCursor TMmlEditor::RangeCursor(int line, int column, int length) const {
  const QTextBlock block = document()->findBlockByNumber(line);
  QTextCursor cursor(document());
  if (!block.isValid()) return cursor;
  const int start = block.position() + qMin(column, block.length() - 1);
  cursor.setPosition(start);
  cursor.setPosition(qMin(start + qMax(length, 1), block.position() + block.length() - 1),
                     QTextCursor::KeepAnchor);
  return cursor;
}

void TMmlEditor::UpdateSelections() {
  QList<QTextEdit::ExtraSelection> selections;
  const auto add = [&](const TTextRange& range, const QColor& colour) {
    QTextEdit::ExtraSelection s;
    s.cursor = RangeCursor(range.line, range.column, range.length);
    s.format.setBackground(colour);
    selections << s;
  };
  for (const TTextRange& range : FCurrent) add(range, QColor("#fff3b0"));
  for (const TTextRange& range : FPlaying) add(range, QColor("#bde0ff"));
  for (const TMark& mark : FMarks) {
    QTextEdit::ExtraSelection s;
    s.cursor = RangeCursor(mark.line, mark.column, mark.length);
    s.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    s.format.setUnderlineColor(mark.error ? kErrorColour : kWarningColour);
    s.format.setToolTip(mark.message);
    selections << s;
  }
  setExtraSelections(selections);
}

void TMmlEditor::SetMarks(std::vector<TMark> marks) {
  FMarks = std::move(marks);
  UpdateSelections();
  FGutter->update();
}

void TMmlEditor::SetCurrentNote(const TTextRange* range) {
  FCurrent.clear();
  if (range != nullptr) FCurrent.push_back(*range);
  UpdateSelections();
}

void TMmlEditor::SetPlayingNotes(const std::vector<TTextRange>& ranges) {
  FPlaying = ranges;
  UpdateSelections();
}

void TMmlEditor::GoTo(int line, int column) {
  QTextCursor cursor = RangeCursor(line, column, 0);
  cursor.setPosition(cursor.anchor());
  setTextCursor(cursor);
  centerCursor();
  setFocus();
}

void TMmlEditor::GoToMark(bool first) {
  if (FMarks.empty()) return;
  const int line = textCursor().blockNumber();
  const int column = textCursor().positionInBlock();
  const TMark* next = &FMarks.front();
  for (const TMark& mark : FMarks) {
    if (first) break;
    if (mark.line > line || (mark.line == line && mark.column > column)) {
      next = &mark;
      break;
    }
  }
  GoTo(next->line, next->column);
}

QString TMmlEditor::MarkMessageAt(const QPoint& point, bool wholeLine) const {
  const QTextCursor cursor = cursorForPosition(point);
  const int line = cursor.blockNumber();
  const int column = cursor.positionInBlock();
  for (const TMark& mark : FMarks) {
    if (mark.line == line &&
        (wholeLine || (column >= mark.column && column <= mark.column + qMax(mark.length, 1)))) {
      return mark.message;
    }
  }
  return QString();
}

bool TMmlEditor::viewportEvent(QEvent* event) {
  // Hovering a mark in the text shows its message.
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString message = MarkMessageAt(help->pos(), false);
    if (message.isEmpty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(help->globalPos(), message, viewport());
    }
    return true;
  }
  return QPlainTextEdit::viewportEvent(event);
}

bool TMmlEditor::GutterEvent(QEvent* event) {
  // Hovering the mark in the gutter shows the line's first message.
  if (event->type() != QEvent::ToolTip) return false;
  const auto* help = static_cast<QHelpEvent*>(event);
  const QString message = MarkMessageAt(QPoint(0, help->pos().y()), true);
  if (message.isEmpty()) {
    QToolTip::hideText();
  } else {
    QToolTip::showText(help->globalPos(), message, FGutter);
  }
  return true;
}

bool TMmlEditor::canInsertFromMimeData(const QMimeData* source) const {
  return !DroppedFile(source).isEmpty() || QPlainTextEdit::canInsertFromMimeData(source);
}

void TMmlEditor::insertFromMimeData(const QMimeData* source) {
  const QString file = DroppedFile(source);
  if (!file.isEmpty()) {
    emit fileDropped(file);
    return;
  }
  QPlainTextEdit::insertFromMimeData(source);
}
