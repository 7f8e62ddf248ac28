/*
 * Blocks in Qt's exec() and reduces its outcome to a button, a path or a result code; ShowError
 * goes through the same virtual Run, so an override catches error boxes too.
 */
#include "uModalRunner.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>

QMessageBox::StandardButton TModalRunner::Run(QMessageBox& box) {
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString TModalRunner::Run(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted) return QString();
  // value(0) gives an empty string if the list is empty, which callers already read as cancel.
  return dialog.selectedFiles().value(0);
}

int TModalRunner::Run(QDialog& dialog) { return dialog.exec(); }

void ShowError(TModalRunner& modal, QWidget* parent, const QString& text) {
  TMessageBox box(QMessageBox::Critical, ApplicationTitle(QCoreApplication::applicationFilePath()),
                  text, QMessageBox::Ok, parent);
  modal.Run(box);
}

QString ApplicationTitle(const QString& programFile) {
  // "KESTRUNE.old.exe" gives "KESTRUNE" here and "Kestrune" below.
  const QString base = QFileInfo(programFile).fileName().section('.', 0, 0);
  return base.left(1).toUpper() + base.mid(1).toLower();
}
