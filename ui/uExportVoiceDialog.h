// TfrmExportVoice: which track a file of one track holds (RTTTL), asked
// when the piece has more than one with notes; the first is chosen.
#ifndef KESTRUNE_UI_UEXPORTVOICEDIALOG_H_
#define KESTRUNE_UI_UEXPORTVOICEDIALOG_H_

#include <QDialog>

#include <vector>

class QListWidget;

class TfrmExportVoice : public QDialog {
 public:
  /// The dialog titled title (the export command) offering voices, 0-based
  /// in the melody file's block order, the first selected.
  TfrmExportVoice(const std::vector<int>& voices, const QString& title, QWidget* parent = nullptr);

  /// The voice selected, 0-based.
  int Voice() const;

 private:
  QListWidget* lstVoices;  // each row's voice in Qt::UserRole
};

#endif  // KESTRUNE_UI_UEXPORTVOICEDIALOG_H_
