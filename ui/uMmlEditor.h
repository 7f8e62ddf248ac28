// The MML editor: line numbers and marks in a gutter, the live check's
// findings underlined in place, and the notes the roll or the sound points
// at highlighted.
#ifndef KESTRUNE_UI_UMMLEDITOR_H_
#define KESTRUNE_UI_UMMLEDITOR_H_

#include <QPlainTextEdit>
#include <QString>

#include <vector>

/// A finding marked in the text; line and column are 0-based UTF-16 places.
struct TMark {
  int line = 0;
  int column = 0;
  int length = 0;  // 0: a place, drawn one character wide
  bool error = true;  // else a warning
  QString message;
};

/// A stretch of the text to highlight (a note's command).
struct TTextRange {
  int line = 0;
  int column = 0;
  int length = 0;
};

class QMimeData;

/// The one local file that a drop brings, or empty.
QString DroppedFile(const QMimeData* mime);

class TMmlEditor : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TMmlEditor(QWidget* parent = nullptr);

  /// Replaces the marks of the live check.
  void SetMarks(std::vector<TMark> marks);
  const std::vector<TMark>& Marks() const { return FMarks; }
  /// The note under the cursor, and the notes that sound now.
  void SetCurrentNote(const TTextRange* range);
  void SetPlayingNotes(const std::vector<TTextRange>& ranges);
  /// Puts the cursor at line and column, 0-based, and shows it.
  void GoTo(int line, int column);
  /// Goes to the next mark after the cursor, round to the first; first
  /// goes to the first mark. Nothing happens when there is none.
  void GoToMark(bool first);

  /// The gutter's width and its drawing, for the gutter widget.
  int GutterWidth() const;
  void PaintGutter(QPaintEvent* event);
  bool GutterEvent(QEvent* event);
  /// The message of the mark at point of the viewport (of any mark on its
  /// line when wholeLine), or empty.
  QString MarkMessageAt(const QPoint& point, bool wholeLine) const;

 signals:
  /// A file dropped on the editor, to be opened rather than pasted.
  void fileDropped(const QString& path);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  void UpdateGutter(const QRect& rect, int dy);
  void UpdateSelections();
  QTextCursor RangeCursor(int line, int column, int length) const;

  QWidget* FGutter;
  std::vector<TMark> FMarks;
  std::vector<TTextRange> FCurrent;  // none or one
  std::vector<TTextRange> FPlaying;
};

#endif  // KESTRUNE_UI_UMMLEDITOR_H_
