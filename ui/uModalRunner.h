// TModalRunner: where the window's modal boxes and dialogs are shown, so
// that tests can answer them instead of a person.
#ifndef KESTRUNE_UI_UMODALRUNNER_H_
#define KESTRUNE_UI_UMODALRUNNER_H_

#include <QMessageBox>
#include <QString>

class QDialog;
class QFileDialog;

/// A message box that shows its text as written: a file name may hold
/// '<' and '&', which rich text would take for markup.
class TMessageBox : public QMessageBox {
 public:
  TMessageBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons,
              QWidget* parent)
      : QMessageBox(icon, title, text, buttons, parent) {
    setTextFormat(Qt::PlainText);
  }
};

/// Runs the window's modal boxes and dialogs; tests answer them.
class TModalRunner {
 public:
  virtual ~TModalRunner() = default;
  /// Shows box modally; the button the user chose.
  virtual QMessageBox::StandardButton Run(QMessageBox& box);
  /// Shows dialog (open or save) modally; the chosen file's full path, or
  /// empty on cancel.
  virtual QString Run(QFileDialog& dialog);
  /// Shows one of the window's own dialogs modally; QDialog::Accepted when
  /// the user chose OK.
  virtual int Run(QDialog& dialog);
};

/// The platform's error report over parent, through modal: error icon, OK,
/// the application's title.
void ShowError(TModalRunner& modal, QWidget* parent, const QString& text);

/// The application's title made from the program file's name: the part
/// before its first dot, upper case first, lower case after ("Kestrune").
QString ApplicationTitle(const QString& programFile);

#endif  // KESTRUNE_UI_UMODALRUNNER_H_
