// TfrmMidiImport: the choices of a MIDI file's import before its MML goes
// into the editor: which voices, the phone's tempo and the transposition,
// with the import's summary and a preview of how it sounds.
#ifndef KESTRUNE_UI_UMIDIIMPORTDIALOG_H_
#define KESTRUNE_UI_UMIDIIMPORTDIALOG_H_

#include <QDialog>

#include <string>
#include <vector>

#include "uMidiImport.h"

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;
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

 public slots:
  void btnPreviewClick();
  void done(int result) override;

 private:
  /// Imports again with the choices shown.
  void Reimport();
  int Tempo() const;

  QTreeWidget* lstVoices;  // each row's voice number in Qt::UserRole of column 0
  QLabel* lblUnlisted;     // how many voices the list leaves out, when any
  QComboBox* cmbTempo;
  QSpinBox* spnTranspose;
  QPushButton* btnPreview;
  QPlainTextEdit* memSummary;
  QDialogButtonBox* btnsOkCancel;

  TMidiFile FFile;
  std::string FFileName;
  TAudioOutput& FAudio;
  TImport FImport;
  bool FTransposeSet = false;  // the user's transposition, not the import's choice
  bool FTempoSet = false;
};

#endif  // KESTRUNE_UI_UMIDIIMPORTDIALOG_H_
