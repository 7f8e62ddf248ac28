/*
 * Asks which voice to export and gives the choice back as a number. The constructor makes one row
 * per voice, keeps the voice's number in the row's data, and ties the buttons and row activation
 * to accept and reject. Voice() then reads the number back from the current row.
 */
#include "uExportVoiceDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

#include "uMessages.h"
#include "uQktFormat.h"

namespace {

QString Words(TMessage id) { return QString::fromUtf8(MessageText(id)); }

}  // namespace

TfrmExportVoice::TfrmExportVoice(const std::vector<int>& voices, const QString& title, QWidget* parent)
    : QDialog(parent) {
  setObjectName("frmExportVoice");
  setWindowTitle(title);
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(Words(TMessage::kExportVoiceLabel), this);
  layout->addWidget(label);
  lstVoices = new QListWidget(this);
  lstVoices->setObjectName("lstVoices");
  lstVoices->setAccessibleName(Words(TMessage::kExportVoiceLabel));
  label->setBuddy(lstVoices);
  for (int voice : voices) {
    const std::string name = MessageOf(TMessage::kExportVoiceItem, {std::string(1, qkt::Selector(voice))});
    auto* item = new QListWidgetItem(QString::fromStdString(name), lstVoices);
    // A row's index need not be its voice: for voices {0, 2} row 1 stands for voice 2, so the
    // number travels with the item.
    item->setData(Qt::UserRole, voice);
  }
  // With no voices there is no row 0, so no item becomes current and Voice() returns -1.
  lstVoices->setCurrentRow(0);
  layout->addWidget(lstVoices);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName("btnsOkCancel");
  buttons->button(QDialogButtonBox::Ok)->setText(Words(TMessage::kOkButton));
  buttons->button(QDialogButtonBox::Cancel)->setText(Words(TMessage::kCancelButton));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // A double click picks the track as OK does.
  connect(lstVoices, &QListWidget::itemActivated, this, &QDialog::accept);
}

int TfrmExportVoice::Voice() const {
  const QListWidgetItem* item = lstVoices->currentItem();
  return item == nullptr ? -1 : item->data(Qt::UserRole).toInt();
}
