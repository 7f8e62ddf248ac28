/*
 * A plain text editor with a gutter widget that draws and answers tooltips by calling back into
 * it. It keeps the marks, the current note and the playing notes in separate lists; a change to
 * one rebuilds the highlights from all three, and the gutter, tooltips and mark navigation read
 * the marks directly. Fixes reach the user through the context menu or a menu at the cursor, and
 * choosing one runs its edits on the document. Changing the text drops the fixes of every mark,
 * while the marks stay until they are next replaced.
 */
#include "uMmlEditor.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QToolTip>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {

const QColor kErrorColour("#d0021b");
const QColor kWarningColour("#e08e00");
const QColor kNoteColour("#6a7f99");
const QColor kFixColour("#2f80ed");

// A mark's message and the lines under it, as its tooltip shows them.
QString TipOf(const TMark& mark) {
  return mark.detail.isEmpty() ? mark.message : mark.message + '\n' + mark.detail;
}

// Whether column of line falls on the mark (a place is one character wide).
bool OnMark(const TMark& mark, int line, int column) {
  // Both ends count, so a cursor just behind the last character is still on the mark: column 4
  // with length 3 matches 4 to 7, and length 0 matches 4 and 5.
  return mark.line == line && column >= mark.column && column <= mark.column + qMax(mark.length, 1);
}

// Keeps no state beyond the editor pointer. Events the editor does not take, which is all but
// tooltips, go on to QWidget. Being the editor's child, it is deleted with it.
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
  // Several files or a web address give an empty string, and the callers then fall back to
  // ordinary text handling.
  return urls.size() == 1 && urls[0].isLocalFile() ? urls[0].toLocalFile() : QString();
}

TMmlEditor::TMmlEditor(QWidget* parent) : QPlainTextEdit(parent), FGutter(new TGutter(this)) {
  setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont fixed("IPAGothic");
  fixed.setStyleHint(QFont::Monospace);
  fixed.setPixelSize(14);
  setFont(fixed);
  setTabStopDistance(4 * QFontMetricsF(fixed).horizontalAdvance(' '));
  // The gutter widens with the digits of the last line number, so the text's left margin has to
  // follow the line count.
  connect(this, &QPlainTextEdit::blockCountChanged, this,
          [this] { setViewportMargins(GutterWidth(), 0, 0, 0); });
  connect(this, &QPlainTextEdit::updateRequest, this, &TMmlEditor::UpdateGutter);
  // A fix's places are the checked text's: once the text changes they wait
  // for the next check.
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    // Remembers whether any badge was showing, so that typing without fixes costs no gutter
    // repaint.
    bool had = false;
    for (TMark& mark : FMarks) {
      had = had || !mark.fixes.empty();
      mark.fixes.clear();
    }
    if (had) FGutter->update();
  });
  setViewportMargins(GutterWidth(), 0, 0, 0);
}

// The width follows the digit count: 120 lines divide down through 12 to 1, giving 3 digits and so
// a width of five nines plus 6 pixels.
int TMmlEditor::GutterWidth() const {
  int digits = 1;
  for (int n = qMax(1, blockCount()); n >= 10; n /= 10) ++digits;
  // The numbers, and room on the left for a finding's mark.
  return fontMetrics().horizontalAdvance(QLatin1Char('9')) * (digits + 2) + 6;
}

void TMmlEditor::UpdateGutter(const QRect& rect, int dy) {
  if (dy != 0) {
    // On a scroll the pixels already painted are moved along with the text, and only the strip
    // that comes free needs painting.
    FGutter->scroll(0, dy);
  } else {
    FGutter->update(0, rect.y(), FGutter->width(), rect.height());
  }
}

void TMmlEditor::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  // No layout manages the gutter, so it is placed by hand over the left margin at each resize. It
  // starts at the same height as the viewport, which lets both use the same y values.
  const QRect area = contentsRect();
  FGutter->setGeometry(QRect(area.left(), area.top(), GutterWidth(), area.height()));
}

void TMmlEditor::PaintGutter(QPaintEvent* event) {
  QPainter painter(FGutter);
  painter.fillRect(event->rect(), palette().color(QPalette::Window));
  const int markSize = fontMetrics().height() / 2;
  QTextBlock block = firstVisibleBlock();
  // From the first visible block on, top is a y in the viewport. The loop adds each block's height
  // and stops below the area to be repainted.
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  while (block.isValid() && top <= event->rect().bottom()) {
    const int height = qRound(blockBoundingRect(block).height());
    if (block.isVisible()) {
      painter.setPen(palette().color(QPalette::PlaceholderText));
      painter.drawText(0, top, FGutter->width() - 4, fontMetrics().height(), Qt::AlignRight,
                       QString::number(block.blockNumber() + 1));
      const auto first = std::find_if(FMarks.begin(), FMarks.end(), [&](const TMark& m) {
        return m.line == block.blockNumber() && !m.note;
      });
      if (first != FMarks.end()) {
        // The first finding of a line is its mark; a fix on the line adds a
        // small blue badge at its corner.
        const int y = top + (fontMetrics().height() - markSize) / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(first->error ? kErrorColour : kWarningColour);
        painter.drawEllipse(2, y, markSize, markSize);
        // All marks of the line are searched, notes included, so a fix on a later mark still gets
        // its badge on the first one's dot.
        const bool fixable = std::any_of(FMarks.begin(), FMarks.end(), [&](const TMark& m) {
          return m.line == block.blockNumber() && !m.fixes.empty();
        });
        if (fixable) {
          // With a mark of 8 pixels the badge is 5 wide, and it is centred on the lower right
          // corner of the dot's box.
          const int badge = qMax(4, markSize * 2 / 3);
          painter.setPen(QPen(palette().color(QPalette::Window), 1));
          painter.setBrush(kFixColour);
          painter.drawEllipse(2 + markSize - badge / 2, y + markSize - badge / 2, badge, badge);
        }
      }
    }
    block = block.next();
    top += height;
  }
}

// Turns a line and column into a selection that stays inside its line. A line that does not exist
// gives a cursor at the start of the document with nothing selected.
QTextCursor TMmlEditor::RangeCursor(int line, int column, int length) const {
  const QTextBlock block = document()->findBlockByNumber(line);
  QTextCursor cursor(document());
  if (!block.isValid()) return cursor;
  // A block's length counts its line separator, so one less is the end of the text: in a line of 5
  // characters column 9 becomes 5. A mark there selects nothing.
  const int start = block.position() + qMin(column, block.length() - 1);
  cursor.setPosition(start);
  cursor.setPosition(qMin(start + qMax(length, 1), block.position() + block.length() - 1),
                     QTextCursor::KeepAnchor);
  return cursor;
}

// setExtraSelections replaces the whole list, so each setter comes through here and all three
// sources are added again. Marks set only an underline, which leaves the note backgrounds alone.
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
    s.format.setUnderlineStyle(mark.note ? QTextCharFormat::DotLine : QTextCharFormat::WaveUnderline);
    s.format.setUnderlineColor(mark.note ? kNoteColour : mark.error ? kErrorColour : kWarningColour);
    s.format.setToolTip(TipOf(mark));
    selections << s;
  }
  setExtraSelections(selections);
}

void TMmlEditor::SetMarks(std::vector<TMark> marks) {
  FMarks = std::move(marks);
  UpdateSelections();
  FGutter->update();
}

// A null range clears the highlight.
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
  // RangeCursor selects at least one character, so the position goes back to the anchor to leave a
  // plain cursor at the start.
  cursor.setPosition(cursor.anchor());
  setTextCursor(cursor);
  centerCursor();
  setFocus();
}

void TMmlEditor::GoToMark(bool first) {
  if (FMarks.empty()) return;
  const int line = textCursor().blockNumber();
  const int column = textCursor().positionInBlock();
  const TMark* next = nullptr;
  for (const TMark& mark : FMarks) {
    if (mark.note) continue;
    if (next == nullptr) next = &mark;  // round to the first
    if (first) break;
    if (mark.line > line || (mark.line == line && mark.column > column)) {
      next = &mark;
      break;
    }
  }
  if (next != nullptr) GoTo(next->line, next->column);
}

// The point is matched to the nearest place in the text. A whole line search skips notes, as the
// gutter's dots do.
QString TMmlEditor::MarkMessageAt(const QPoint& point, bool wholeLine) const {
  const QTextCursor cursor = cursorForPosition(point);
  const int line = cursor.blockNumber();
  const int column = cursor.positionInBlock();
  for (const TMark& mark : FMarks) {
    if (wholeLine ? mark.line == line && !mark.note : OnMark(mark, line, column)) return TipOf(mark);
  }
  return QString();
}

std::vector<TMarkFix> TMmlEditor::FixesAt(int line, int column) const {
  std::vector<TMarkFix> fixes;
  // Two passes put the fixes of errors ahead of the others and keep the list order within each
  // group.
  for (const bool errors : {true, false}) {
    for (const TMark& mark : FMarks) {
      if (mark.error == errors && OnMark(mark, line, column)) {
        fixes.insert(fixes.end(), mark.fixes.begin(), mark.fixes.end());
      }
    }
  }
  return fixes;
}

void TMmlEditor::ApplyEdits(std::vector<TMarkEdit> edits) {
  if (edits.empty()) return;
  // From the last to the first, so that each edit's place still stands.
  std::stable_sort(edits.begin(), edits.end(), [](const TMarkEdit& a, const TMarkEdit& b) {
    return a.line != b.line ? a.line > b.line : a.column > b.column;
  });
  QTextCursor cursor(document());
  cursor.beginEditBlock();
  for (const TMarkEdit& e : edits) {
    const QTextBlock block = document()->findBlockByNumber(e.line);
    if (!block.isValid()) continue;
    // Both ends are held to the line's text, so an edit never removes the line break.
    const int end = block.position() + block.length() - 1;
    cursor.setPosition(qMin(block.position() + e.column, end));
    cursor.setPosition(qMin(block.position() + e.column + e.length, end), QTextCursor::KeepAnchor);
    cursor.insertText(e.text);
  }
  cursor.endEditBlock();
  // The cursor after the first edit, where the eye already is.
  const TMarkEdit& first = edits.back();
  const QTextBlock block = document()->findBlockByNumber(first.line);
  if (block.isValid()) {
    QTextCursor at(document());
    at.setPosition(qMin(block.position() + first.column + static_cast<int>(first.text.size()),
                        block.position() + block.length() - 1));
    setTextCursor(at);
  }
}

bool TMmlEditor::AddFixActions(QMenu* menu, int line, int column) {
  const std::vector<TMarkFix> fixes = FixesAt(line, column);
  if (fixes.empty()) return false;
  // Inserting each fix before the old first action keeps the fixes in order above the commands. In
  // an empty menu this is null, which appends, and no separator is needed.
  QAction* before = menu->actions().isEmpty() ? nullptr : menu->actions().front();
  for (std::size_t i = 0; i < fixes.size(); ++i) {
    auto* action = new QAction(fixes[i].text, menu);
    action->setObjectName(QString("actFix%1").arg(i));
    // The action holds its own copy of the edits, because applying them changes the text and that
    // clears the fixes in the marks.
    connect(action, &QAction::triggered, this, [this, edits = fixes[i].edits] { ApplyEdits(edits); });
    menu->insertAction(before, action);
  }
  if (before != nullptr) menu->insertSeparator(before);
  return true;
}

QMenu* TMmlEditor::ContextMenuAt(const QPoint& pos) {
  QMenu* menu = createStandardContextMenu(pos);
  const QTextCursor at = cursorForPosition(pos);
  AddFixActions(menu, at.blockNumber(), at.positionInBlock());
  return menu;
}

void TMmlEditor::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = ContextMenuAt(event->pos());
  // popup returns at once, so the menu must outlive this call and delete itself when closed.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

bool TMmlEditor::ChooseFix() {
  auto* menu = new QMenu(this);
  menu->setObjectName("mnuFixes");
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const QTextCursor cursor = textCursor();
  // Without fixes the menu is never shown and so would never close, which is why it is deleted
  // here. Past this point it has at least one action.
  if (!AddFixActions(menu, cursor.blockNumber(), cursor.positionInBlock())) {
    delete menu;
    return false;
  }
  menu->setActiveAction(menu->actions().front());
  menu->popup(viewport()->mapToGlobal(cursorRect().bottomLeft()));
  return true;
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
  // Only the height matters here, so x is 0; the gutter's y serves as the viewport's.
  const QString message = MarkMessageAt(QPoint(0, help->pos().y()), true);
  if (message.isEmpty()) {
    QToolTip::hideText();
  } else {
    QToolTip::showText(help->globalPos(), message, FGutter);
  }
  return true;
}

// A file must be accepted here or the drop would not reach insertFromMimeData.
bool TMmlEditor::canInsertFromMimeData(const QMimeData* source) const {
  return !DroppedFile(source).isEmpty() || QPlainTextEdit::canInsertFromMimeData(source);
}

// Pasting comes through here as well as dropping, so a single copied file that is pasted is also
// announced by the signal and not inserted as text.
void TMmlEditor::insertFromMimeData(const QMimeData* source) {
  const QString file = DroppedFile(source);
  if (!file.isEmpty()) {
    emit fileDropped(file);
    return;
  }
  QPlainTextEdit::insertFromMimeData(source);
}
