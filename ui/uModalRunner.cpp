#include "uModalRunner.h"

#include <QDialog>
#include <QFileDialog>

QMessageBox::StandardButton TModalRunner::Run(QMessageBox& box) {
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString TModalRunner::Run(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted) return QString();
  return dialog.selectedFiles().value(0);
}

int TModalRunner::Run(QDialog& dialog) { return dialog.exec(); }
