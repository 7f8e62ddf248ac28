// TFindBar: the bar above the editor that finds a text in it, Return for
// the next match, round to the first.
#ifndef KESTRUNE_UI_UFINDBAR_H_
#define KESTRUNE_UI_UFINDBAR_H_

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

class TFindBar : public QWidget {
  Q_OBJECT

 public:
  /// A hidden bar that finds in editor, which outlives it.
  TFindBar(QPlainTextEdit* editor, QWidget* parent = nullptr);

  /// Shows the bar, its text selected for what to find next.
  void Open();

 private:
  void FindNext();

  QPlainTextEdit* FEditor;
  QLineEdit* edtFind;
};

#endif  // KESTRUNE_UI_UFINDBAR_H_
