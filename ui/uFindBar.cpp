/*
 * Finds text in the editor it is given, starting at the editor's cursor and going round to the top
 * when nothing follows. Return in the field runs FindNext(), and the position is kept by the
 * editor's own cursor, not by the bar.
 */
#include "uFindBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

#include "uMessages.h"

TFindBar::TFindBar(QPlainTextEdit* editor, QWidget* parent)
    : QWidget(parent), FEditor(editor), edtFind(new QLineEdit(this)) {
  setObjectName("pnlFind");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 2, 8, 2);
  layout->addWidget(new QLabel(QString::fromUtf8(MessageText(TMessage::kFindLabel)), this));
  edtFind->setObjectName("edtFind");
  edtFind->setAccessibleName(QString::fromUtf8(MessageText(TMessage::kFindName)));
  layout->addWidget(edtFind, 1);
  auto* closeFind = new QToolButton(this);
  closeFind->setText(QString::fromUtf8(MessageText(TMessage::kFindClose)));
  closeFind->setAccessibleName(QString::fromUtf8(MessageText(TMessage::kFindCloseName)));
  layout->addWidget(closeFind);
  connect(closeFind, &QToolButton::clicked, this, &QWidget::hide);
  connect(edtFind, &QLineEdit::returnPressed, this, &TFindBar::FindNext);
  // An explicit hide keeps the bar out of sight when its parent is shown, until Open() is called.
  hide();
}

void TFindBar::Open() {
  show();
  edtFind->setFocus();
  edtFind->selectAll();
}

void TFindBar::FindNext() {
  if (!FEditor->find(edtFind->text())) {  // from the top again
    // Text found nowhere leaves the cursor at the start, since the second search fails too.
    FEditor->moveCursor(QTextCursor::Start);
    FEditor->find(edtFind->text());
  }
}
