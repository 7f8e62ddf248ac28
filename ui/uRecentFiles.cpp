/*
 * The list lives in QSettings alone: adding a path rewrites it there, and the menu is then rebuilt
 * from what is stored.
 */
#include "uRecentFiles.h"

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QStringList>

namespace {

constexpr int kRecentFiles = 8;
const char kKey[] = "recentFiles";

QSettings Settings() { return QSettings("Kestrune", "Kestrune"); }

}  // namespace

TRecentFiles::TRecentFiles(QMenu* menu, QObject* parent) : QObject(parent), FMenu(menu) {
  UpdateMenu();
}

void TRecentFiles::Add(const QString& path) {
  QSettings settings = Settings();
  QStringList recent = settings.value(kKey).toStringList();
  // Removing the path first moves a known file to the top instead of listing it twice.
  recent.removeAll(path);
  recent.prepend(path);
  while (recent.size() > kRecentFiles) recent.removeLast();
  settings.setValue(kKey, recent);
  UpdateMenu();
}

void TRecentFiles::UpdateMenu() {
  FMenu->clear();
  const QStringList recent = Settings().value(kKey).toStringList();
  for (int i = 0; i < recent.size(); ++i) {
    const QString path = recent[i];
    QAction* item = FMenu->addAction(QString("&%1 %2").arg(i + 1).arg(path));
    // Captures path by value, as the local is gone when the item is triggered.
    connect(item, &QAction::triggered, this, [this, path] { emit chosen(path); });
  }
  FMenu->setEnabled(!recent.isEmpty());
}
