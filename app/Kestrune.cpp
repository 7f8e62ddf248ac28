// Kestrune [FILE]: the desktop window, with FILE in its editor (or, for a
// MIDI or melody file, the MML made of it). The disclaimer comes first; No
// ends here.
#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

#include <csignal>

#include "uMain.h"

int main(int argc, char* argv[]) {
#ifdef SIGXFSZ
  // Past a file size limit a write should fail and be reported, not kill us.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  QApplication app(argc, argv);

  // The window speaks Japanese, so Qt's own dialogs and buttons do too.
  QTranslator qtJapanese;
  if (qtJapanese.load("qtbase_ja", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&qtJapanese);
  }

  QIcon icon;
  icon.addFile(":/icons/Kestrune16.png", QSize(16, 16));
  icon.addFile(":/icons/Kestrune32.png", QSize(32, 32));
  QApplication::setWindowIcon(icon);

  TfrmMain frmMain;
  if (!frmMain.FormCreate()) return 0;
  frmMain.show();
  // kestrune piece.mml opens the piece, as a file manager asks it to; a
  // MIDI file's import dialog then stands over the window.
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() > 1) frmMain.OpenFile(arguments[1]);
  return app.exec();
}
