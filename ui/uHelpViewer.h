// THelpViewer: the guide to writing MML (docs/guide/mml-guide.html, built
// in as a Qt resource) in a window of its own beside the editor, and the
// example pieces it offers, opened by their links.
#ifndef KESTRUNE_UI_UHELPVIEWER_H_
#define KESTRUNE_UI_UHELPVIEWER_H_

#include <QDialog>
#include <QString>

#include <string>

class QTextBrowser;
class QUrl;

/// The guide's resource, and the folder of the pieces beside it.
inline const char kGuideResource[] = ":/guide/mml-guide.html";
inline const char kGuidePieces[] = ":/guide/";

/// The bytes of the guide's piece name (CP932, as its file holds them);
/// false when the guide has no piece of that name.
bool ReadGuidePiece(const QString& name, std::string& bytes);

class THelpViewer : public QDialog {
  Q_OBJECT

 public:
  /// The viewer with the guide loaded; not modal, so the editor stays at hand.
  explicit THelpViewer(QWidget* parent = nullptr);

  QTextBrowser* Browser() const { return txtGuide; }

 signals:
  /// A piece's link was clicked: name is its file's name ("kaeru.mml").
  void pieceChosen(const QString& name);

 private:
  void LinkClicked(const QUrl& url);

  QTextBrowser* txtGuide;
};

#endif  // KESTRUNE_UI_UHELPVIEWER_H_
