#include "uFileCommands.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

#include <cerrno>

#include "uDocument.h"
#include "uFrontEnd.h"
#include "uInput.h"
#include "uMessages.h"
#include "uMidiFile.h"
#include "uModalRunner.h"
#include "uSourceText.h"

namespace {

const char* const kUnsavedText = MessageText(TMessage::kUnsaved);
const char* const kUntitled = MessageText(TMessage::kUntitled);
const char* const kCannotSaveCaption = MessageText(TMessage::kCannotSave);
const char kChangedCaption[] = "ファイルの変更";
const char kChangedOnDiskText[] =
    "%1 は他のプログラムによって変更されました。\n"
    "読み込み直すと、エディタでの変更は失われます。";
const char kOverwriteText[] =
    "%1 は読み込んだ後に他のプログラムによって変更されています。\n"
    "上書きすると、その変更は失われます。";
const char kReloadButton[] = "再読み込み(&R)";
const char kIgnoreButton[] = "無視(&I)";
const char kOverwriteButton[] = "上書き保存(&O)";
const char kTooLargeCaption[] = "大きなファイル";
const char kTooLargeText[] =
    "%1 は %2 MB あり、エディタで扱える大きさ（%3 MB）を超えているため、エディタには読み込みません。\n"
    "コンパイル（F9）はこのファイルから直接行います。編集は他のエディタで行ってください。";

// The catalogue's text of id, for the window.
QString Words(TMessage id) { return QString::fromUtf8(MessageText(id)); }

// A file name as the system takes it.
std::string NativeName(const QString& name) { return QFile::encodeName(name).toStdString(); }

// The first bytes of a file, which say whether it is a MIDI file.
std::string FileHead(const QString& fileName) {
  QFile file(fileName);
  return file.open(QIODevice::ReadOnly) ? file.read(64).toStdString() : std::string();
}

// Megabytes, as the window states sizes.
QString Megabytes(double bytes) { return QString::number(bytes / (1 << 20), 'f', 1); }

}  // namespace

TFileCommands::TFileCommands(TMmlDocument* document, TModalRunner& modal, QWidget* window)
    : QObject(window), FDocument(document), FModal(modal), FWindow(window) {
  setObjectName("FileCommands");
  OpenDialog1 = new QFileDialog(window, Words(TMessage::kOpenMmlTitle));
  OpenDialog1->setObjectName("OpenDialog1");
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog1->setFileMode(QFileDialog::AnyFile);  // the file need not exist
  OpenDialog1->setDefaultSuffix("mml");
  OpenDialog1->setNameFilters({Words(TMessage::kMmlFilter), Words(TMessage::kAllFilesFilter)});
  OpenDialog1->selectNameFilter(Words(TMessage::kMmlFilter));
  connect(FDocument, &TMmlDocument::changedOnDisk, this, &TFileCommands::ChangedOnDisk);
}

void TFileCommands::Load() {
  const QString fileName = FModal.Run(*OpenDialog1);
  if (!fileName.isEmpty()) Open(fileName);
}

void TFileCommands::Open(const QString& path) {
  // What the bytes are, not the name, says which command takes the file.
  // A file too large for the editor is judged by its start alone: only a
  // MIDI file is read whole then.
  std::string bytes;
  int error = 0;
  TInputKind kind = TInputKind::kMml;
  if (ReadSourceFile(NativeName(path), bytes, &error, kMaxEditorBytes)) {
    kind = InputKindOf(bytes);
  } else if (error == EFBIG && LooksLikeMidi(FileHead(path)) &&
             ReadSourceFile(NativeName(path), bytes, nullptr, kMaxSourceBytes)) {
    kind = TInputKind::kMidi;
  }
  if (kind == TInputKind::kMidi) return emit midiOpened(path, bytes);
  if (kind == TInputKind::kMelody) return emit melodyOpened(path, bytes);
  if (MaybeSave()) LoadInto(path);
}

void TFileCommands::LoadInto(const QString& path) {
  // A file that cannot be read is not taken: the editor keeps its piece,
  // and saving cannot replace a file that was never shown.
  QString error;
  if (!FDocument->Load(path, &error)) {
    ShowError(FModal, FWindow, error);
    return;
  }
  emit used(QFileInfo(path).absoluteFilePath());
  if (!FDocument->InEditor()) {
    TMessageBox box(QMessageBox::Information, kTooLargeCaption,
                    QString(kTooLargeText)
                        .arg(FDocument->Name(), Megabytes(QFileInfo(path).size()),
                             Megabytes(kMaxEditorBytes)),
                    QMessageBox::Ok, FWindow);
    FModal.Run(box);
  }
}

void TFileCommands::New(const QString& text) {
  if (MaybeSave()) FDocument->New(text);
}

bool TFileCommands::MaybeSave() {
  if (!FDocument->IsModified()) return true;
  const QString name = FDocument->Name().isEmpty() ? QString(kUntitled) : FDocument->Name();
  TMessageBox box(QMessageBox::Question, "Kestrune", QString(kUnsavedText).arg(name),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, FWindow);
  box.button(QMessageBox::Save)->setText(Words(TMessage::kSaveButton));
  box.button(QMessageBox::Discard)->setText(Words(TMessage::kDiscardButton));
  box.button(QMessageBox::Cancel)->setText(Words(TMessage::kCancelButton));
  box.setDefaultButton(QMessageBox::Save);
  box.setEscapeButton(QMessageBox::Cancel);
  switch (FModal.Run(box)) {
    case QMessageBox::Save: return Save();
    case QMessageBox::Discard: return true;
    default: return false;
  }
}

void TFileCommands::ChangedOnDisk() {
  // A notice that comes while the question is open is answered by it.
  if (FAskingAboutDisk) return;
  FAskingAboutDisk = true;
  TMessageBox box(QMessageBox::Question, kChangedCaption,
                  QString(kChangedOnDiskText).arg(FDocument->Name()),
                  QMessageBox::Yes | QMessageBox::No, FWindow);
  box.button(QMessageBox::Yes)->setText(kReloadButton);
  box.button(QMessageBox::No)->setText(kIgnoreButton);
  box.setDefaultButton(QMessageBox::No);  // the edits are kept unless asked
  box.setEscapeButton(QMessageBox::No);
  const bool reload = FModal.Run(box) == QMessageBox::Yes;
  FAskingAboutDisk = false;
  QString error;
  if (reload && !FDocument->Reload(&error)) ShowError(FModal, FWindow, error);
}

bool TFileCommands::Save() {
  return FDocument->Path().isEmpty() ? SaveAs() : SaveTo(FDocument->Path());
}

bool TFileCommands::SaveAs() {
  QFileDialog dialog(FWindow, Words(TMessage::kSaveAsTitle));
  dialog.setObjectName("SaveDialogMml");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("mml");
  dialog.setNameFilters({Words(TMessage::kMmlFilter), Words(TMessage::kAllFilesFilter)});
  if (!FDocument->Name().isEmpty()) dialog.selectFile(FDocument->Name());
  const QString target = FModal.Run(dialog);
  return !target.isEmpty() && SaveTo(target);
}

bool TFileCommands::SaveTo(const QString& path) {
  if (path == FDocument->Path() && FDocument->ChangedOnDisk()) {
    TMessageBox box(QMessageBox::Warning, kChangedCaption, QString(kOverwriteText).arg(FDocument->Name()),
                    QMessageBox::Save | QMessageBox::Cancel, FWindow);
    box.button(QMessageBox::Save)->setText(kOverwriteButton);
    box.button(QMessageBox::Cancel)->setText("キャンセル");
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    if (FModal.Run(box) != QMessageBox::Save) return false;
  }
  QString error;
  TUncodable uncodable;
  if (!FDocument->SaveAs(path, error, &uncodable)) {
    // Every character before the first that cannot be held is one UTF-16
    // unit, so the converter's column is the editor's too.
    if (uncodable.line != 0) emit this->uncodable(uncodable.line - 1, uncodable.column - 1, error);
    TMessageBox box(QMessageBox::Warning, kCannotSaveCaption, error, QMessageBox::Ok, FWindow);
    FModal.Run(box);
    return false;
  }
  emit used(QFileInfo(path).absoluteFilePath());
  return true;
}
