#include "uMain.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QStringList>
#include <QVBoxLayout>

#include <cerrno>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "uCheckMarks.h"
#include "uCompileFile.h"
#include "uCp932Text.h"
#include "uDecompile.h"
#include "uDiagnosticText.h"
#include "uDocument.h"
#include "uExportFile.h"
#include "uExportVoiceDialog.h"
#include "uFindBar.h"
#include "uFrontEnd.h"
#include "uInput.h"
#include "uLiveCheck.h"
#include "uMelodyText.h"
#include "uMessages.h"
#include "uMidiFile.h"
#include "uMidiImport.h"
#include "uMidiImportText.h"
#include "uMidiImportDialog.h"
#include "uMmlEditor.h"
#include "uMmlHighlighter.h"
#include "uPianoRoll.h"
#include "uPieceNotes.h"
#include "uPlayback.h"
#include "uQktReader.h"
#include "uRecentFiles.h"

namespace {

const char* const kDisclaimer = MessageText(TMessage::kDisclaimer);
const char* const kVersionText = MessageText(TMessage::kVersionText);

// Where the window first sits, and a size that fits an editor beside a roll.
constexpr int kLeft = 199;
constexpr int kTop = 121;
constexpr int kWidth = 1000;
constexpr int kHeight = 700;

const char* const kLogPlaying = MessageText(TMessage::kPlaying);  // followed by the title
const char* const kLogStopped = MessageText(TMessage::kStopped);
const char* const kLogNoAudio = MessageText(TMessage::kNoAudio);
const char* const kLogUnreadable = MessageText(TMessage::kQktUnreadable);  // the reader's error follows
const char* const kMidiUnreadable = MessageText(TMessage::kMidiUnreadable);  // the reader's error follows
const char* const kLogMidiImported = MessageText(TMessage::kMidiImported);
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
const char kTooLargeNote[] =
    "このファイルは大きすぎるため、エディタには表示しません。\n"
    "コンパイル（F9）はファイルから直接行います。";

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

// Only a plain file: opening a named pipe would freeze the window until
// some other program writes to it.
bool ReadPlainFile(const QString& fileName, std::string& bytes, int* error = nullptr,
                   std::size_t limit = kMaxSourceBytes) {
  if (!QFileInfo(fileName).isFile()) return false;
  return ReadWholeFile(NativeName(fileName), bytes, error, limit);
}

// The first bytes of a file, which say whether it is a MIDI file.
std::string FileHead(const QString& fileName) {
  QFile file(fileName);
  return file.open(QIODevice::ReadOnly) ? file.read(64).toStdString() : std::string();
}

// Megabytes, as the window states sizes.
QString Megabytes(double bytes) { return QString::number(bytes / (1 << 20), 'f', 1); }

QSettings Settings() { return QSettings("Kestrune", "Kestrune"); }

}  // namespace

QString ApplicationTitle(const QString& programFile) {
  const QString base = QFileInfo(programFile).fileName().section('.', 0, 0);
  return base.left(1).toUpper() + base.mid(1).toLower();
}

TfrmMain::TfrmMain(std::unique_ptr<TModalRunner> modal, std::unique_ptr<TAudioOutput> audio,
                   QWidget* parent)
    : QMainWindow(parent),
      FModal(modal ? std::move(modal) : std::make_unique<TModalRunner>()),
      FDocument(new TMmlDocument(this)),
      FLiveCheck(new TLiveCheck(FDocument->Text(), this)),
      FPlayback(new TPlayback(audio ? std::move(audio) : MakeSystemAudioOutput(), this)) {
  setObjectName("frmMain");

  QFont font;
  // The Windows face first; IPAPGothic is the proportional Gothic on Debian.
  font.setFamilies({"ＭＳ Ｐゴシック", "MS PGothic", "IPAPGothic", "IPAexGothic",
                    "Noto Sans CJK JP"});
  font.setPixelSize(12);
  setFont(font);
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  Panel1 = new QWidget(central);
  Panel1->setObjectName("Panel1");
  auto* panelLayout = new QHBoxLayout(Panel1);
  panelLayout->setContentsMargins(8, 4, 8, 4);
  Label1 = new QLabel(Words(TMessage::kFileLabel), Panel1);
  Label1->setObjectName("Label1");
  lblFileName = new QLabel(Panel1);
  lblFileName->setObjectName("lblFileName");
  lblFileName->setTextInteractionFlags(Qt::TextSelectableByMouse);
  panelLayout->addWidget(Label1);
  panelLayout->addWidget(lblFileName, 1);
  layout->addWidget(Panel1);

  auto* splitter = new QSplitter(Qt::Vertical, central);
  splitter->setObjectName("splMain");
  edtMml = new TMmlEditor(splitter);
  edtMml->setObjectName("edtMml");
  edtMml->setAccessibleName(Words(TMessage::kEditorName));
  edtMml->setDocument(FDocument->Text());
  new TMmlHighlighter(FDocument->Text());
  Memo1 = new QPlainTextEdit(splitter);
  Memo1->setObjectName("Memo1");
  Memo1->setAccessibleName(Words(TMessage::kLogName));
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  splitter->addWidget(edtMml);
  splitter->addWidget(Memo1);
  splitter->setStretchFactor(0, 4);
  splitter->setStretchFactor(1, 1);
  pnlFind = new TFindBar(edtMml, central);
  layout->addWidget(pnlFind);
  layout->addWidget(splitter, 1);
  setCentralWidget(central);

  dockRoll = new QDockWidget(Words(TMessage::kPianoRollName), this);
  dockRoll->setObjectName("dockRoll");
  rollNotes = new TPianoRoll(dockRoll);
  rollNotes->setObjectName("rollNotes");
  rollNotes->setAccessibleName(Words(TMessage::kPianoRollName));
  dockRoll->setWidget(rollNotes);
  addDockWidget(Qt::BottomDockWidgetArea, dockRoll);
  resizeDocks({dockRoll}, {240}, Qt::Vertical);

  lblCheck = new QLabel(this);
  lblCheck->setObjectName("lblCheck");
  lblCheck->setAccessibleName(Words(TMessage::kCheckName));
  lblCheck->setCursor(Qt::PointingHandCursor);
  lblCheck->installEventFilter(this);
  statusBar()->addWidget(lblCheck, 1);

  OpenDialog1 = new QFileDialog(this, Words(TMessage::kOpenMmlTitle));
  OpenDialog1->setObjectName("OpenDialog1");
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog1->setFileMode(QFileDialog::AnyFile);  // the file need not exist
  OpenDialog1->setDefaultSuffix("mml");
  OpenDialog1->setNameFilters({Words(TMessage::kMmlFilter), Words(TMessage::kAllFilesFilter)});
  OpenDialog1->selectNameFilter(Words(TMessage::kMmlFilter));

  CreateActions();
  CreateMenus();

  connect(FDocument, &TMmlDocument::pathChanged, this, &TfrmMain::UpdateTitle);
  connect(FDocument->Text(), &QTextDocument::modificationChanged, this, &TfrmMain::UpdateTitle);
  connect(FDocument, &TMmlDocument::replaced, this, &TfrmMain::PieceReplaced);
  connect(FDocument, &TMmlDocument::changedOnDisk, this, &TfrmMain::ChangedOnDisk);
  connect(FLiveCheck, &TLiveCheck::checked, this, &TfrmMain::ShowCheck);
  FNotes = new TPieceNotes(edtMml, rollNotes, this);
  connect(FPlayback, &TPlayback::playheadMoved, FNotes, &TPieceNotes::ShowPlayhead);
  // The end of the sound is said as Esc says it.
  connect(FPlayback, &TPlayback::finished, this, [this] { AppendLog(kLogStopped); });
  connect(edtMml, &TMmlEditor::fileDropped, this, &TfrmMain::OpenFile);
  setAcceptDrops(true);

  move(kLeft, kTop);
  resize(kWidth, kHeight);
  restoreGeometry(Settings().value("geometry").toByteArray());
  UpdateTitle();
}

TfrmMain::~TfrmMain() { FPlayback->Stop(); }

void TfrmMain::CreateActions() {
  ActionList1 = new QObject(this);
  ActionList1->setObjectName("ActionList1");
  const auto command = [this](const char* name, const QString& caption,
                              void (TfrmMain::*handler)()) {
    auto* action = new QAction(caption, ActionList1);
    action->setObjectName(name);
    if (handler != nullptr) connect(action, &QAction::triggered, this, handler);
    addAction(action);  // short cuts work wherever the focus is in the window
    return action;
  };
  actLoad = command("actLoad", "MMLファイルの読み込み(&L)...", &TfrmMain::actLoadExecute);
  actNew = command("actNew", Words(TMessage::kActNew), &TfrmMain::actNewExecute);
  actNew->setShortcut(QKeySequence::New);
  actSave = command("actSave", Words(TMessage::kActSave), &TfrmMain::actSaveExecute);
  actSave->setShortcut(QKeySequence::Save);
  actSaveAs = command("actSaveAs", Words(TMessage::kActSaveAs), &TfrmMain::actSaveAsExecute);
  actSaveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  actExit = command("actExit", "終了(&X)", &TfrmMain::actExitExecute);
  actCompile = command("actCompile", "コンパイル!(&C)", &TfrmMain::actCompileExecute);
  actCompile->setShortcut(Qt::Key_F9);
  actPlay = command("actPlay", Words(TMessage::kActPlay), &TfrmMain::actPlayExecute);
  actPlay->setShortcut(Qt::Key_F5);
  actPlayFromCursor = command("actPlayFromCursor", Words(TMessage::kActPlayFromCursor),
                              &TfrmMain::actPlayFromCursorExecute);
  actPlayFromCursor->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5));
  actStop = command("actStop", Words(TMessage::kActStop), &TfrmMain::actStopExecute);
  actStop->setShortcut(Qt::Key_Escape);
  // One command for each format of the exporters' table that is no other
  // command's file: "WAVファイルに書き出す(&W)..." as actExportWav.
  for (std::size_t i = 0; i < kExporterCount; ++i) {
    const TExporter& exporter = kExporters[i];
    if (exporter.command == nullptr) continue;
    const QString id = QString::fromLatin1(exporter.id);
    const QString name = "actExport" + id.left(1).toUpper() + id.mid(1);
    const QString text = QString("%1(&%2)...").arg(exporter.command, QChar(exporter.accelerator));
    QAction* action = command(name.toLatin1().constData(), text, nullptr);
    connect(action, &QAction::triggered, this,
            [this, &exporter] { Guarded([this, &exporter] { Export(exporter); }); });
    actExports.push_back(action);
  }
  actViewQkt = command("actViewQkt", Words(TMessage::kActViewQkt), &TfrmMain::actViewQktExecute);
  actImportMidi = command("actImportMidi", Words(TMessage::kActImportMidi),
                          &TfrmMain::actImportMidiExecute);
  actAbout = command("actAbout", "バージョン情報(&A)...", &TfrmMain::actAboutExecute);

  // The editing commands are the editor's own.
  const struct {
    QAction*& action;
    const char* name;
    TMessage text;
    QKeySequence::StandardKey key;
    void (QPlainTextEdit::*slot)();
  } kEditing[] = {
      {actUndo, "actUndo", TMessage::kActUndo, QKeySequence::Undo, &QPlainTextEdit::undo},
      {actRedo, "actRedo", TMessage::kActRedo, QKeySequence::Redo, &QPlainTextEdit::redo},
      {actCut, "actCut", TMessage::kActCut, QKeySequence::Cut, &QPlainTextEdit::cut},
      {actCopy, "actCopy", TMessage::kActCopy, QKeySequence::Copy, &QPlainTextEdit::copy},
      {actPaste, "actPaste", TMessage::kActPaste, QKeySequence::Paste, &QPlainTextEdit::paste},
      {actSelectAll, "actSelectAll", TMessage::kActSelectAll, QKeySequence::SelectAll, &QPlainTextEdit::selectAll},
  };
  for (const auto& e : kEditing) {
    e.action = command(e.name, Words(e.text), nullptr);
    e.action->setShortcut(e.key);
    // The editor and its menu both hold these; only the window's fire.
    e.action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(e.action, &QAction::triggered, edtMml, e.slot);
  }
  actFind = command("actFind", Words(TMessage::kActFind), &TfrmMain::actFindExecute);
  actFind->setShortcut(QKeySequence::Find);
  actNextMark = command("actNextMark", Words(TMessage::kActNextMark), &TfrmMain::actNextMarkExecute);
  actNextMark->setShortcut(Qt::Key_F8);
}

void TfrmMain::CreateMenus() {
  MainMenu1 = menuBar();
  MainMenu1->setObjectName("MainMenu1");

  mnuFile = MainMenu1->addMenu("ファイル(&F)");
  mnuFile->setObjectName("mnuFile");
  mnuFile->addAction(actNew);
  mnuFile->addAction(actLoad);
  mnuRecent = mnuFile->addMenu(Words(TMessage::kMenuRecent));
  mnuRecent->setObjectName("mnuRecent");
  FRecent = new TRecentFiles(mnuRecent, this);
  connect(FRecent, &TRecentFiles::chosen, this, &TfrmMain::OpenFile);
  mnuFile->addAction(actSave);
  mnuFile->addAction(actSaveAs);
  mnuFile->addSeparator();
  for (QAction* action : actExports) mnuFile->addAction(action);
  mnuFile->addAction(actViewQkt);
  mnuFile->addAction(actImportMidi);
  QAction* separator = mnuFile->addSeparator();
  separator->setObjectName("mnuSeparator1");
  mnuFile->addAction(actExit);

  mnuEdit = MainMenu1->addMenu(Words(TMessage::kMenuEdit));
  mnuEdit->setObjectName("mnuEdit");
  for (QAction* action : {actUndo, actRedo}) mnuEdit->addAction(action);
  mnuEdit->addSeparator();
  for (QAction* action : {actCut, actCopy, actPaste, actSelectAll}) mnuEdit->addAction(action);
  mnuEdit->addSeparator();
  mnuEdit->addAction(actFind);
  mnuEdit->addAction(actNextMark);

  mnuView = MainMenu1->addMenu(Words(TMessage::kMenuView));
  mnuView->setObjectName("mnuView");
  QAction* showRoll = dockRoll->toggleViewAction();
  showRoll->setObjectName("actShowRoll");
  showRoll->setText(Words(TMessage::kActShowRoll));
  mnuView->addAction(showRoll);

  // Straight on the menu bar: a click compiles, no menu opens.
  MainMenu1->addAction(actCompile);
  MainMenu1->addAction(actPlay);
  MainMenu1->addAction(actPlayFromCursor);
  MainMenu1->addAction(actStop);

  mnuHelp = MainMenu1->addMenu("ヘルプ(&H)");
  mnuHelp->setObjectName("mnuHelp");
  mnuHelp->addAction(actAbout);
}

bool TfrmMain::FormCreate() {
  TMessageBox box(QMessageBox::Warning, Words(TMessage::kDisclaimerCaption), kDisclaimer,
                  QMessageBox::Yes | QMessageBox::No, this);
  box.button(QMessageBox::Yes)->setText(Words(TMessage::kYesButton));
  box.button(QMessageBox::No)->setText(Words(TMessage::kNoButton));
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return FModal->Run(box) == QMessageBox::Yes;
}

void TfrmMain::Guarded(const std::function<void()>& command) {
  // Nothing escapes a slot in Qt; report what fails as the platform would.
  try {
    command();
  } catch (const std::bad_alloc&) {
    FPlayback->Stop();
    ShowError(QString::fromStdString(OutOfMemoryText()));
  }
}

// ---- Files ----

void TfrmMain::UpdateTitle() {
  const QString name = FDocument->Name();
  // "[*]" is where Qt puts the "*" of unsaved changes.
  setWindowTitle(name.isEmpty() && !FDocument->IsModified() ? QString("Kestrune")
                 : (name.isEmpty() ? QString(kUntitled) : name) + "[*] - Kestrune");
  setWindowModified(FDocument->IsModified());
  lblFileName->setText(FDocument->Path().isEmpty() ? FDocument->Name() : FDocument->Path());
}

bool TfrmMain::MaybeSave() {
  if (!FDocument->IsModified()) return true;
  const QString name = FDocument->Name().isEmpty() ? QString(kUntitled) : FDocument->Name();
  TMessageBox box(QMessageBox::Question, "Kestrune", QString(kUnsavedText).arg(name),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
  box.button(QMessageBox::Save)->setText(Words(TMessage::kSaveButton));
  box.button(QMessageBox::Discard)->setText(Words(TMessage::kDiscardButton));
  box.button(QMessageBox::Cancel)->setText(Words(TMessage::kCancelButton));
  box.setDefaultButton(QMessageBox::Save);
  box.setEscapeButton(QMessageBox::Cancel);
  switch (FModal->Run(box)) {
    case QMessageBox::Save: return Save();
    case QMessageBox::Discard: return true;
    default: return false;
  }
}

void TfrmMain::actLoadExecute() {
  const QString fileName = FModal->Run(*OpenDialog1);
  if (!fileName.isEmpty()) OpenFile(fileName);
}

void TfrmMain::OpenFile(const QString& path) {
  Guarded([this, path] {
    // What the bytes are, not the name, says which command takes the file.
    // A file too large for the editor is judged by its start alone: only a
    // MIDI file is read whole then.
    std::string bytes;
    int error = 0;
    TInputKind kind = TInputKind::kMml;
    if (ReadPlainFile(path, bytes, &error, kMaxEditorBytes)) {
      kind = InputKindOf(bytes);
    } else if (error == EFBIG && LooksLikeMidi(FileHead(path)) && ReadPlainFile(path, bytes)) {
      kind = TInputKind::kMidi;
    }
    if (kind == TInputKind::kMidi) return ImportMidi(path, bytes);
    if (kind == TInputKind::kMelody) return ViewMelody(path, bytes);
    if (MaybeSave()) LoadInto(path);
  });
}

void TfrmMain::LoadInto(const QString& path) {
  // A file that cannot be read is not taken: the editor keeps its piece,
  // and saving cannot replace a file that was never shown.
  QString error;
  if (!FDocument->Load(path, &error)) {
    ShowError(error);
    return;
  }
  FRecent->Add(QFileInfo(path).absoluteFilePath());
  if (!FDocument->InEditor()) {
    TMessageBox box(QMessageBox::Information, kTooLargeCaption,
                    QString(kTooLargeText)
                        .arg(FDocument->Name(), Megabytes(QFileInfo(path).size()),
                             Megabytes(kMaxEditorBytes)),
                    QMessageBox::Ok, this);
    FModal->Run(box);
  }
}

void TfrmMain::ChangedOnDisk() {
  // A notice that comes while the question is open is answered by it.
  if (FAskingAboutDisk) return;
  FAskingAboutDisk = true;
  TMessageBox box(QMessageBox::Question, kChangedCaption,
                  QString(kChangedOnDiskText).arg(FDocument->Name()),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.button(QMessageBox::Yes)->setText(kReloadButton);
  box.button(QMessageBox::No)->setText(kIgnoreButton);
  box.setDefaultButton(QMessageBox::No);  // the edits are kept unless asked
  box.setEscapeButton(QMessageBox::No);
  const bool reload = FModal->Run(box) == QMessageBox::Yes;
  FAskingAboutDisk = false;
  QString error;
  if (reload && !FDocument->Reload(&error)) ShowError(error);
}

void TfrmMain::actNewExecute() {
  if (MaybeSave()) FDocument->New();
}

void TfrmMain::actSaveExecute() { Save(); }
void TfrmMain::actSaveAsExecute() { SaveAs(); }

bool TfrmMain::Save() {
  return FDocument->Path().isEmpty() ? SaveAs() : SaveTo(FDocument->Path());
}

bool TfrmMain::SaveAs() {
  QFileDialog dialog(this, Words(TMessage::kSaveAsTitle));
  dialog.setObjectName("SaveDialogMml");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("mml");
  dialog.setNameFilters({Words(TMessage::kMmlFilter), Words(TMessage::kAllFilesFilter)});
  if (!FDocument->Name().isEmpty()) dialog.selectFile(FDocument->Name());
  const QString target = FModal->Run(dialog);
  return !target.isEmpty() && SaveTo(target);
}

bool TfrmMain::SaveTo(const QString& path) {
  if (path == FDocument->Path() && FDocument->ChangedOnDisk()) {
    TMessageBox box(QMessageBox::Warning, kChangedCaption, QString(kOverwriteText).arg(FDocument->Name()),
                    QMessageBox::Save | QMessageBox::Cancel, this);
    box.button(QMessageBox::Save)->setText(kOverwriteButton);
    box.button(QMessageBox::Cancel)->setText("キャンセル");
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    if (FModal->Run(box) != QMessageBox::Save) return false;
  }
  QString error;
  TUncodable uncodable;
  if (!FDocument->SaveAs(path, error, &uncodable)) {
    if (uncodable.line != 0) {
      // The character is marked and the cursor put on it. Every character
      // before the first that cannot be held is one UTF-16 unit.
      std::vector<TMark> marks = edtMml->Marks();
      marks.push_back({uncodable.line - 1, uncodable.column - 1, 1, true, error});
      edtMml->SetMarks(std::move(marks));
      edtMml->GoTo(uncodable.line - 1, uncodable.column - 1);
    }
    TMessageBox box(QMessageBox::Warning, kCannotSaveCaption, error, QMessageBox::Ok, this);
    FModal->Run(box);
    return false;
  }
  FRecent->Add(QFileInfo(path).absoluteFilePath());
  return true;
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event) {
  const QString file = DroppedFile(event->mimeData());
  if (file.isEmpty()) return;
  event->acceptProposedAction();
  OpenFile(file);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  if (!MaybeSave()) {
    event->ignore();
    return;
  }
  FPlayback->Stop();
  Settings().setValue("geometry", saveGeometry());
  QMainWindow::closeEvent(event);
}

// ---- The check and the roll ----

void TfrmMain::PieceReplaced() {
  // A file too large for the editor is shown as a note; nothing can be
  // typed or saved there.
  const bool inEditor = FDocument->InEditor();
  edtMml->setReadOnly(!inEditor);
  edtMml->setPlaceholderText(inEditor ? QString() : QString(kTooLargeNote));
  actSave->setEnabled(inEditor);
  actSaveAs->setEnabled(inEditor);
  // The old piece's sound and notes go with it, whether or not this one compiles.
  FPlayback->Stop();
  FNotes->SetPiece(TChecked());
  FLiveCheck->Run();
}

void TfrmMain::ShowCheck(const TChecked& checked) {
  TCheckMarks shown = MarksOfCheck(checked, *FDocument->Text());
  edtMml->SetMarks(std::move(shown.marks));
  lblCheck->setText(shown.status);
  lblCheck->setToolTip(shown.status);
  // A label with a name of its own gives its text to screen readers here.
  lblCheck->setAccessibleDescription(shown.status);
  if (checked.ok) FNotes->SetPiece(checked);
}

void TfrmMain::actNextMarkExecute() { edtMml->GoToMark(false); }

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  // A click on the status bar's finding goes to it.
  if (watched == lblCheck && event->type() == QEvent::MouseButtonRelease) {
    edtMml->GoToMark(true);
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::actFindExecute() { pnlFind->Open(); }

// ---- Compile ----

void TfrmMain::actCompileExecute() { Guarded([this] { Compile(); }); }

void TfrmMain::Compile() {
  // Unsaved changes are saved first, and a file changed since it was read
  // is read into the editor, so the file compiled is what is shown.
  if (FDocument->IsModified() && !Save()) return;
  const QString fileName = FDocument->Path();
  std::string source;
  bool read = false;
  TFileAccess access;
  access.read = [&](const std::string&, std::string& bytes, int& error) {
    read = FDocument->ReadForCompile(bytes, error);
    if (read && FDocument->InEditor()) source = bytes;
    return read;
  };
  const TCompileFileResult result = CompileFile(NativeName(fileName), 0, std::string(), access);
  // The status bar tells where the file failed, or what it warns about;
  // a file not in the editor has no place for marks.
  if (read && FDocument->InEditor()) ShowCheck(Check(std::move(source)));
  switch (result.outcome) {
    case TCompileOutcome::kCannotRead:
      ShowError(QString::fromStdString(CannotOpenText(fileName.toStdString())));
      return;
    case TCompileOutcome::kOutputIsInput:
      ShowError(QString::fromStdString(OutputIsInputText(ShownName(result.target).toStdString())));
      return;
    case TCompileOutcome::kFailed:
      Memo1->setPlainText(LogText(result.log));  // a failure clears the log
      return;
    case TCompileOutcome::kNoTitle:
    case TCompileOutcome::kWritten:
    case TCompileOutcome::kCannotWrite:
      break;
  }
  for (const std::string& line : result.log) AppendLog(FromCp932(line));
  if (result.outcome == TCompileOutcome::kCannotWrite) {
    const std::string reason = result.error == 0 ? std::string() : '\n' + SystemErrorText(result.error);
    ShowError(QString::fromStdString(CannotCreateText(ShownName(result.target).toStdString()) + reason));
  }
}

bool TfrmMain::EditorMelody(TMelody& melody, std::string& title, TChecked& checked) {
  checked = FLiveCheck->CheckNow();
  if (!checked.ok) {
    Memo1->setPlainText(LogText(FailureLog(checked.messages)));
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

void TfrmMain::ShowReaderError(const std::string& error) {
  Memo1->setPlainText(QString(kLogUnreadable) + '\n' + QString::fromStdString(error));
}

// ---- Playing ----

void TfrmMain::actPlayExecute() { Guarded([this] { Play(false); }); }
void TfrmMain::actPlayFromCursorExecute() { Guarded([this] { Play(true); }); }

void TfrmMain::Play(bool fromCursor) {
  FPlayback->Stop();  // a second play starts from the beginning
  TMelody melody;
  std::string title;
  TChecked checked;
  if (!EditorMelody(melody, title, checked)) return;
  // Every track starts at the moment the note at the cursor does.
  if (!FPlayback->Play(melody, fromCursor ? FNotes->StartAtCursor() : 0)) {
    AppendLog(kLogNoAudio);
    return;
  }
  AppendLog(kLogPlaying + FromCp932(title));
}

void TfrmMain::actStopExecute() {
  const bool playing = FPlayback->IsPlaying();
  FPlayback->Stop();
  if (playing) AppendLog(kLogStopped);
}

// ---- Export and view ----

void TfrmMain::Export(const TExporter& exporter) {
  // The piece is compiled before the name is asked, so a piece that fails
  // costs the user no dialog.
  TMelody melody;
  std::string title;
  TChecked checked;
  if (!EditorMelody(melody, title, checked)) return;
  const QFileInfo source(FDocument->Path().isEmpty() ? FDocument->Name() : FDocument->Path());
  TExportInput input{checked.melody, melody, {-1, NativeName(source.fileName())}};
  // A file of one track asks which when more than one has notes.
  if (const std::vector<int> voices = ExportVoices(exporter, input); voices.size() > 1) {
    TfrmExportVoice picker(voices, exporter.command, this);
    if (FModal->Run(picker) != QDialog::Accepted || picker.Voice() < 0) return;
    input.rtttl.voice = picker.Voice();
  }
  // Nor does one the format cannot hold.
  if (const std::string refusal = ExportRefusal(exporter, input); !refusal.empty()) {
    ShowError(QString::fromStdString(refusal));
    return;
  }

  const QString suffix = QString::fromLatin1(exporter.extension);
  QFileDialog dialog(this, exporter.command);
  const QString id = QString::fromLatin1(exporter.id);
  dialog.setObjectName("SaveDialog" + id.left(1).toUpper() + id.mid(1));  // SaveDialogWav
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(suffix);
  dialog.setNameFilters({exporter.filter});
  // Offer the piece's own name beside it, as the compile command names its
  // melody file.
  if (!FDocument->Path().isEmpty()) dialog.setDirectory(source.absolutePath());
  dialog.selectFile(source.completeBaseName() + '.' + suffix);
  const QString target = FModal->Run(dialog);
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
    AppendLog(QString::fromStdString(WarningLine(note)));
  }
  AppendLog(exporter.written);
}

void TfrmMain::actViewQktExecute() { Guarded([this] { ViewQkt(); }); }

void TfrmMain::ViewQkt() {
  QFileDialog dialog(this, Words(TMessage::kViewQktTitle));
  dialog.setObjectName("OpenDialogQkt");
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix("qkt");
  dialog.setNameFilters({Words(TMessage::kQktFilter)});
  const QString fileName = FModal->Run(dialog);
  std::string bytes;
  if (!fileName.isEmpty() && ReadChosen(fileName, bytes)) ViewMelody(fileName, bytes);
}

void TfrmMain::ViewMelody(const QString& fileName, const std::string& bytes) {
  TMelody melody;
  std::string error;
  if (!ReadMelodyText(bytes, melody, error)) {
    ShowReaderError(error);
    return;
  }
  if (!MaybeSave()) return;
  const TDecompiled decompiled = DecompileFile(bytes, melody);
  NewPiece(decompiled.mml, fileName);
  QStringList lost;
  for (const TLost& line : decompiled.lost) lost << QString::fromStdString(LostText(line));
  Memo1->setPlainText(lost.join('\n'));
}

void TfrmMain::actImportMidiExecute() { Guarded([this] { ImportMidiFile(); }); }

void TfrmMain::ImportMidiFile() {
  QFileDialog dialog(this, Words(TMessage::kImportMidiTitle));
  dialog.setObjectName("OpenDialogMidi");
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({Words(TMessage::kMidiFilter), Words(TMessage::kAllFilesFilter)});
  const QString fileName = FModal->Run(dialog);
  std::string bytes;
  if (!fileName.isEmpty() && ReadChosen(fileName, bytes)) ImportMidi(fileName, bytes);
}

void TfrmMain::ImportMidi(const QString& fileName, const std::string& bytes) {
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
  FPlayback->Stop();  // the preview plays through the same output
  TfrmMidiImport import(file, QFileInfo(fileName).fileName(), FPlayback->Audio(), this);
  const int answer = FModal->Run(import);
  if (answer != QDialog::Accepted || !import.Imported().ok) return;
  if (!MaybeSave()) return;
  NewPiece(import.Mml(), fileName);
  Memo1->setPlainText(kLogMidiImported);
}

bool TfrmMain::ReadChosen(const QString& fileName, std::string& bytes) {
  if (ReadPlainFile(fileName, bytes)) return true;
  ShowError(QString::fromStdString(CannotOpenText(fileName.toStdString())));
  return false;
}

void TfrmMain::NewPiece(const std::string& mml, const QString& fileName) {
  QString text = FromCp932(mml).remove('\r');
  if (text.endsWith('\n')) text.chop(1);  // the last line's break
  FDocument->New(text, QFileInfo(fileName).completeBaseName() + ".mml");
}

void TfrmMain::actAboutExecute() {
  TMessageBox box(QMessageBox::NoIcon, Words(TMessage::kVersionCaption), kVersionText, QMessageBox::Ok, this);
  FModal->Run(box);
}

void TfrmMain::actExitExecute() { close(); }

void TfrmMain::AppendLog(const QString& line) { Memo1->appendPlainText(line); }

void TfrmMain::ShowError(const QString& text) {
  TMessageBox box(QMessageBox::Critical,
                  ApplicationTitle(QCoreApplication::applicationFilePath()), text,
                  QMessageBox::Ok, this);
  FModal->Run(box);
}
