#include "uHelpViewer.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "uMessages.h"

namespace {

// The scheme of the guide's links that open a piece: piece:kaeru.mml.
const char kPieceScheme[] = "piece";

}  // namespace

bool ReadGuidePiece(const QString& name, std::string& bytes) {
  // Only a plain name: the link comes from the guide, but a path would
  // reach out of the guide's folder of the resources.
  if (name.isEmpty() || name.contains('/')) return false;
  QFile file(kGuidePieces + name);
  if (!file.open(QIODevice::ReadOnly)) return false;
  bytes = file.readAll().toStdString();
  return true;
}

THelpViewer::THelpViewer(QWidget* parent) : QDialog(parent) {
  setObjectName("frmGuide");
  setWindowTitle(MessageText(TMessage::kGuideCaption));
  txtGuide = new QTextBrowser(this);
  txtGuide->setObjectName("txtGuide");
  // Links are ours to follow: a piece goes to the editor, not into the viewer.
  txtGuide->setOpenLinks(false);
  // The examples stand apart from the words, and a TAB, the track line's
  // separator, is as wide as four of their letters, so that it shows.
  txtGuide->document()->setDefaultStyleSheet("pre { background-color: #f1f3f5; }");
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  txtGuide->setTabStopDistance(QFontMetrics(fixed).horizontalAdvance(' ') * 4);
  QFile guide(kGuideResource);
  if (guide.open(QIODevice::ReadOnly)) txtGuide->setHtml(QString::fromUtf8(guide.readAll()));
  connect(txtGuide, &QTextBrowser::anchorClicked, this, &THelpViewer::LinkClicked);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setText(QString::fromUtf8(MessageText(TMessage::kCloseButton)));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(txtGuide);
  layout->addWidget(buttons);
  resize(680, 720);
}

void THelpViewer::LinkClicked(const QUrl& url) {
  if (url.scheme() == kPieceScheme) emit pieceChosen(url.path());
}
