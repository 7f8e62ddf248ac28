#include "uPieceCommands.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include <string_view>
#include <vector>

#include "uCompileFile.h"
#include "uCp932Text.h"
#include "uDecompile.h"
#include "uDocument.h"
#include "uExportFile.h"
#include "uFileCommands.h"
#include "uFrontEnd.h"
#include "uLiveCheck.h"
#include "uMelodyText.h"
#include "uMessages.h"
#include "uMidiFile.h"
#include "uMidiImport.h"
#include "uMidiImportDialog.h"
#include "uMidiImportText.h"
#include "uModalRunner.h"
#include "uPieceNotes.h"
#include "uPlayback.h"
#include "uQktReader.h"
#include "uDiagnosticText.h"
#include "uExportVoiceDialog.h"

namespace {

const char* const kLogPlaying = MessageText(TMessage::kPlaying);  // followed by the title
const char* const kLogStopped = MessageText(TMessage::kStopped);
const char* const kLogNoAudio = MessageText(TMessage::kNoAudio);
const char* const kLogUnreadable = MessageText(TMessage::kQktUnreadable);  // the reader's error follows
const char* const kMidiUnreadable = MessageText(TMessage::kMidiUnreadable);  // the reader's error follows
const char* const kLogMidiImported = MessageText(TMessage::kMidiImported);

// The catalogue's text of id, for the window.
QString Words(TMessage id) { return QString::fromUtf8(MessageText(id)); }

// CP932 from the converter, as text for the window.
QString FromCp932(std::string_view bytes) { return QString::fromStdString(Cp932ToUtf8(bytes)); }

// Log lines from the converter as the log's whole text.
QString LogText(const std::vector<std::string>& lines) {
  QStringList shown;
  for (const std::string& line : lines) shown << FromCp932(line);
  return shown.join('\n');
}

// A file name as the system takes it, and as the window shows it.
std::string NativeName(const QString& name) { return QFile::encodeName(name).toStdString(); }
QString ShownName(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }

}  // namespace

TPieceCommands::TPieceCommands(const TPieceParts& parts, TModalRunner& modal, QWidget* window)
    : QObject(window), FParts(parts), FModal(modal), FWindow(window) {
  setObjectName("PieceCommands");
  // The end of the sound is said as Esc says it.
  connect(FParts.playback, &TPlayback::finished, this, [this] { emit logAppended(kLogStopped); });
}

void TPieceCommands::Compile() {
  // Unsaved changes are saved first, and a file changed since it was read
  // is read into the editor, so the file compiled is what is shown.
  TMmlDocument* document = FParts.document;
  if (document->IsModified() && !FParts.files->Save()) return;
  const QString fileName = document->Path();
  std::string source;
  bool read = false;
  TFileAccess access;
  access.read = [&](const std::string&, std::string& bytes, int& error) {
    read = document->ReadForCompile(bytes, error);
    if (read && document->InEditor()) source = bytes;
    return read;
  };
  const TCompileFileResult result = CompileFile(NativeName(fileName), 0, std::string(), access);
  // The status bar tells where the file failed, or what it warns about;
  // a file not in the editor has no place for marks.
  if (read && document->InEditor()) emit checked(Check(std::move(source), 0, true, true));  // every mistake, as typing shows
  switch (result.outcome) {
    case TCompileOutcome::kCannotRead:
      ShowError(QString::fromStdString(CannotOpenText(fileName.toStdString())));
      return;
    case TCompileOutcome::kOutputIsInput:
      ShowError(QString::fromStdString(OutputIsInputText(ShownName(result.target).toStdString())));
      return;
    case TCompileOutcome::kFailed:
      emit logReplaced(LogText(result.log));  // a failure clears the log
      return;
    case TCompileOutcome::kNoTitle:
    case TCompileOutcome::kWritten:
    case TCompileOutcome::kCannotWrite:
      break;
  }
  for (const std::string& line : result.log) emit logAppended(FromCp932(line));
  if (result.outcome == TCompileOutcome::kCannotWrite) {
    const std::string reason = result.error == 0 ? std::string() : '\n' + SystemErrorText(result.error);
    ShowError(QString::fromStdString(CannotCreateText(ShownName(result.target).toStdString()) + reason));
  }
}

bool TPieceCommands::EditorMelody(TMelody& melody, std::string& title, TChecked& checked) {
  checked = FParts.liveCheck->CheckNow();
  if (!checked.ok) {
    emit logReplaced(LogText(FailureLog(checked.messages)));
    return false;
  }
  title = checked.title;
  std::string error;
  if (!ReadMelodyText(checked.melody, melody, error)) {
    ShowReaderError(MadeMelodyUnreadableText(error));  // the compiler and the reader disagree
    return false;
  }
  return true;
}

void TPieceCommands::ShowReaderError(const std::string& error) {
  emit logReplaced(QString(kLogUnreadable) + '\n' + QString::fromStdString(error));
}

void TPieceCommands::Play(bool fromCursor) {
  FParts.playback->Stop();  // a second play starts from the beginning
  TMelody melody;
  std::string title;
  TChecked checked;
  if (!EditorMelody(melody, title, checked)) return;
  // Every track starts at the moment the note at the cursor does.
  if (!FParts.playback->Play(melody, fromCursor ? FParts.notes->StartAtCursor() : 0)) {
    emit logAppended(kLogNoAudio);
    return;
  }
  emit logAppended(kLogPlaying + FromCp932(title));
}

void TPieceCommands::Stop() {
  const bool playing = FParts.playback->IsPlaying();
  FParts.playback->Stop();
  if (playing) emit logAppended(kLogStopped);
}

void TPieceCommands::Export(const TExporter& exporter) {
  // The piece is compiled before the name is asked, so a piece that fails
  // costs the user no dialog.
  TMelody melody;
  std::string title;
  TChecked checked;
  if (!EditorMelody(melody, title, checked)) return;
  const TMmlDocument* document = FParts.document;
  const QFileInfo source(document->Path().isEmpty() ? document->Name() : document->Path());
  TExportInput input{checked.melody, melody, {-1, NativeName(source.fileName())}};
  // A file of one track asks which when more than one has notes.
  if (const std::vector<int> voices = ExportVoices(exporter, input); voices.size() > 1) {
    TfrmExportVoice picker(voices, exporter.command, FWindow);
    if (FModal.Run(picker) != QDialog::Accepted || picker.Voice() < 0) return;
    input.rtttl.voice = picker.Voice();
  }
  // Nor does one the format cannot hold.
  if (const std::string refusal = ExportRefusal(exporter, input); !refusal.empty()) {
    ShowError(QString::fromStdString(refusal));
    return;
  }

  const QString suffix = QString::fromLatin1(exporter.extension);
  QFileDialog dialog(FWindow, exporter.command);
  const QString id = QString::fromLatin1(exporter.id);
  dialog.setObjectName("SaveDialog" + id.left(1).toUpper() + id.mid(1));  // SaveDialogWav
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(suffix);
  dialog.setNameFilters({exporter.filter});
  // Offer the piece's own name beside it, as the compile command names its
  // melody file.
  if (!document->Path().isEmpty()) dialog.setDirectory(source.absolutePath());
  dialog.selectFile(source.completeBaseName() + '.' + suffix);
  const QString target = FModal.Run(dialog);
  if (target.isEmpty()) return;

  std::string error;
  if (!SaveExport(exporter, NativeName(target), input, error)) {
    // The system's reason under the message, as kestrune-cli prints it.
    const std::string reason = error.empty() ? error : '\n' + error;
    ShowError(QString::fromStdString(CannotCreateText(target.toStdString()) + reason));
    return;
  }
  // What the file leaves out is a warning, as the compile's are.
  if (const std::string note = ExportNote(exporter, input); !note.empty()) {
    emit logAppended(QString::fromStdString(WarningLine(note)));
  }
  emit logAppended(exporter.written);
}

void TPieceCommands::ViewQkt() {
  QFileDialog dialog(FWindow, Words(TMessage::kViewQktTitle));
  dialog.setObjectName("OpenDialogQkt");
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix("qkt");
  dialog.setNameFilters({Words(TMessage::kQktFilter)});
  const QString fileName = FModal.Run(dialog);
  std::string bytes;
  if (!fileName.isEmpty() && ReadChosen(fileName, bytes)) ViewMelody(fileName, bytes);
}

void TPieceCommands::ViewMelody(const QString& fileName, const std::string& bytes) {
  TMelody melody;
  std::string error;
  if (!ReadMelodyText(bytes, melody, error)) {
    ShowReaderError(error);
    return;
  }
  if (!FParts.files->MaybeSave()) return;
  const TDecompiled decompiled = DecompileFile(bytes, melody);
  NewPiece(decompiled.mml, fileName);
  QStringList lost;
  for (const TLost& line : decompiled.lost) lost << QString::fromStdString(LostText(line));
  emit logReplaced(lost.join('\n'));
}

void TPieceCommands::ImportMidiFile() {
  QFileDialog dialog(FWindow, Words(TMessage::kImportMidiTitle));
  dialog.setObjectName("OpenDialogMidi");
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({Words(TMessage::kMidiFilter), Words(TMessage::kAllFilesFilter)});
  const QString fileName = FModal.Run(dialog);
  std::string bytes;
  if (!fileName.isEmpty() && ReadChosen(fileName, bytes)) ImportMidi(fileName, bytes);
}

void TPieceCommands::ImportMidi(const QString& fileName, const std::string& bytes) {
  TMidiFile file;
  TMidiReadError error;
  if (!ReadMidi(bytes, file, error)) {
    ShowError(kMidiUnreadable + ('\n' + QString::fromStdString(MidiReadErrorText(error))));
    return;
  }
  if (ListVoices(file).empty()) {
    // Nothing to choose from: the import says why.
    ShowError(kMidiUnreadable + ('\n' + QString::fromStdString(ImportErrorText(::ImportMidi(file, TImportOptions()).error))));
    return;
  }
  FParts.playback->Stop();  // the preview plays through the same output
  TfrmMidiImport import(file, QFileInfo(fileName).fileName(), FParts.playback->Audio(), FWindow);
  const int answer = FModal.Run(import);
  if (answer != QDialog::Accepted || !import.Imported().ok) return;
  if (!FParts.files->MaybeSave()) return;
  NewPiece(import.Mml(), fileName);
  emit logReplaced(kLogMidiImported);
}

bool TPieceCommands::ReadChosen(const QString& fileName, std::string& bytes) {
  if (ReadSourceFile(NativeName(fileName), bytes, nullptr, kMaxSourceBytes)) return true;
  ShowError(QString::fromStdString(CannotOpenText(fileName.toStdString())));
  return false;
}

void TPieceCommands::NewPiece(const std::string& mml, const QString& fileName) {
  QString text = FromCp932(mml).remove('\r');
  if (text.endsWith('\n')) text.chop(1);  // the last line's break
  FParts.document->New(text, QFileInfo(fileName).completeBaseName() + ".mml");
}

void TPieceCommands::ShowError(const QString& text) { ::ShowError(FModal, FWindow, text); }
