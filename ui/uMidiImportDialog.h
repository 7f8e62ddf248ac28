// TfrmMidiImport: the choices of a MIDI file's import before its MML goes
// into the editor: which voices, the phone's tempo, the transposition and
// the bars taken, with the import's summary, its length beside the file's,
// and a preview of how it sounds on the phone, voices soloed or muted.
#ifndef KESTRUNE_UI_UMIDIIMPORTDIALOG_H_
#define KESTRUNE_UI_UMIDIIMPORTDIALOG_H_

#include <QDialog>

#include <string>
#include <vector>

#include "uMidiImport.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;
class TAudioOutput;

class TfrmMidiImport : public QDialog {
  Q_OBJECT

 public:
  /// The dialog for file, read from the file named fileName (no folders);
  /// the preview plays through audio, which outlives the dialog.
  TfrmMidiImport(const TMidiFile& file, const QString& fileName, TAudioOutput& audio,
                 QWidget* parent = nullptr);
  /// Silences the preview.
  ~TfrmMidiImport() override;

  /// The import as the dialog's choices stand; not ok when they give no MML.
  const TImport& Imported() const { return FImport; }
  /// The MML of Imported(): CP932, CR LF lines.
  std::string Mml() const;
  /// The import's options as the dialog's choices stand.
  TImportOptions Options() const;
  /// The voices the preview plays, of those imported: the soloed ones when
  /// any is, else all, less the muted.
  std::vector<int> Heard() const;

 public slots:
  void btnPreviewClick();
  void done(int result) override;

 private:
  /// Imports again with the choices shown.
  void Reimport();
  int Tempo() const;
  /// The numbers of the listed voices whose box in column is checked.
  std::vector<int> CheckedVoices(int column) const;
  void lstVoicesItemChanged(QTreeWidgetItem* item, int column);

  QTreeWidget* lstVoices;  // each row's voice number in Qt::UserRole of column 0
  QLabel* lblUnlisted;     // how many voices the list leaves out, when any
  QComboBox* cmbTempo;
  QSpinBox* spnTranspose;
  QSpinBox* spnFromBar;  // 0: from the start
  QSpinBox* spnToBar;    // 0: to the end
  QCheckBox* chkKeepSilence;  // the silence before the first note kept
  QLabel* lblLengths;
  QPushButton* btnPreview;
  QPlainTextEdit* memSummary;
  QDialogButtonBox* btnsOkCancel;

  TMidiFile FFile;
  std::string FFileName;
  TAudioOutput& FAudio;
  TImport FImport;
  double FMidiSeconds = 0;
  bool FTransposeSet = false;  // the user's transposition, not the import's choice
  bool FTempoSet = false;
};

#endif  // KESTRUNE_UI_UMIDIIMPORTDIALOG_H_
