// The MML editor: line numbers and marks in a gutter, the live check's
// findings underlined in place, and the notes the roll or the sound points
// at highlighted.
#ifndef KESTRUNE_UI_UMMLEDITOR_H_
#define KESTRUNE_UI_UMMLEDITOR_H_

#include <QPlainTextEdit>
#include <QString>

#include <vector>

/// One edit of a fix: length UTF-16 units from column of line (0-based)
/// become text.
struct TMarkEdit {
  int line = 0;
  int column = 0;
  int length = 0;
  QString text;
};

/// A fix offered at a mark: what it does, and its edits, applied together.
struct TMarkFix {
  QString text;
  bool safe = true;  // else a suggestion
  std::vector<TMarkEdit> edits;
};

/// A finding marked in the text; line and column are 0-based UTF-16 places.
struct TMark {
  int line = 0;
  int column = 0;
  int length = 0;  // 0: a place, drawn one character wide
  bool error = true;  // else a warning
  QString message;
  QString detail;  // the lines its tooltip shows under the message: notes, related places
  std::vector<TMarkFix> fixes;
  bool note = false;  // a related place of a finding: drawn faintly, not gone to
};

/// A stretch of the text to highlight (a note's command).
struct TTextRange {
  int line = 0;
  int column = 0;
  int length = 0;
};

class QMenu;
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
  /// line when wholeLine) with its detail, or empty.
  QString MarkMessageAt(const QPoint& point, bool wholeLine) const;

  /// The fixes of the marks at column of line (0-based UTF-16), an
  /// error's first; the marks' fixes go with the text they were made for.
  std::vector<TMarkFix> FixesAt(int line, int column) const;
  /// Applies edits as one undo step, each in the text as it stood before
  /// any of them; they must not overlap.
  void ApplyEdits(std::vector<TMarkEdit> edits);
  /// The editor's context menu at pos of the viewport: the fixes of the
  /// marks there first, then the editing commands. The caller owns it.
  QMenu* ContextMenuAt(const QPoint& pos);
  /// Offers the fixes at the cursor in a menu there (Ctrl+.); false when
  /// there are none.
  bool ChooseFix();

 signals:
  /// A file dropped on the editor, to be opened rather than pasted.
  void fileDropped(const QString& path);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  void UpdateGutter(const QRect& rect, int dy);
  void UpdateSelections();
  QTextCursor RangeCursor(int line, int column, int length) const;
  /// Adds an action for each fix at column of line to the top of menu;
  /// false when there is none.
  bool AddFixActions(QMenu* menu, int line, int column);

  QWidget* FGutter;
  std::vector<TMark> FMarks;
  std::vector<TTextRange> FCurrent;  // none or one
  std::vector<TTextRange> FPlaying;
};

#endif  // KESTRUNE_UI_UMMLEDITOR_H_
