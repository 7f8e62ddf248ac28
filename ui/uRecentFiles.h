// TRecentFiles: the files last opened or saved, newest first, kept between
// runs and shown as the items of a menu.
#ifndef KESTRUNE_UI_URECENTFILES_H_
#define KESTRUNE_UI_URECENTFILES_H_

#include <QObject>
#include <QString>

class QMenu;

class TRecentFiles : public QObject {
  Q_OBJECT

 public:
  /// The list as the last run left it, in menu, which outlives this object.
  explicit TRecentFiles(QMenu* menu, QObject* parent = nullptr);

  /// Puts path first, once, and forgets the oldest past the last eight.
  void Add(const QString& path);

 signals:
  /// The user chose path from the menu.
  void chosen(const QString& path);

 private:
  void UpdateMenu();

  QMenu* FMenu;
};

#endif  // KESTRUNE_UI_URECENTFILES_H_
