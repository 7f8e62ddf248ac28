#include "uQtApplication.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

void EnsureApplication() {
  if (QApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "kestrune_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  // Recent files and the window's size go to a folder of the tests' own.
  static QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
}
