/*
 * Builds the main window and routes its events. A menu command goes through an action to a slot
 * here, most slots pass it to the file or piece commands, and the results come back as signals
 * that fill the log, the marks, the status label and the roll. The editor, the highlighter and the
 * live check share the one text that FDocument holds, so a change made anywhere reaches all of
 * them. The constructor depends on its order: widgets first, then the command objects, then
 * actions, menus and connections.
 */
#include "uMain.h"

#include <QAction>
#include <QCloseEvent>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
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
#include <QVBoxLayout>

#include <functional>
#include <new>
#include <utility>
#include <vector>

#include "uCheckMarks.h"
#include "uDocument.h"
#include "uExportFile.h"
#include "uFileCommands.h"
#include "uFindBar.h"
#include "uFrontEnd.h"
#include "uHelpViewer.h"
#include "uLiveCheck.h"
#include "uMessages.h"
#include "uMmlEditor.h"
#include "uMmlHighlighter.h"
#include "uPianoRoll.h"
#include "uPieceCommands.h"
#include "uPieceNotes.h"
#include "uPlayback.h"
#include "uRecentFiles.h"

namespace {

const char* const kDisclaimer = MessageText(TMessage::kDisclaimer);
const char* const kVersionText = MessageText(TMessage::kVersionText);

// Where the window first sits, and a size that fits an editor beside a roll.
constexpr int kLeft = 199;
constexpr int kTop = 121;
constexpr int kWidth = 1000;
constexpr int kHeight = 700;

const char* const kUntitled = MessageText(TMessage::kUntitled);
// Shown as the editor's placeholder, so the text itself stays empty and the note can never be
// compiled or saved as if it were a piece.
const char kTooLargeNote[] =
    "このファイルは大きすぎるため、エディタには表示しません。\n"
    "コンパイル（F9）はファイルから直接行います。";

// The catalogue's text of id, for the window.
QString Words(TMessage id) { return QString::fromUtf8(MessageText(id)); }

// A QSettings cannot be copied; the return builds it straight in the caller's expression. It lives
// only for that one read or write.
QSettings Settings() { return QSettings("Kestrune", "Kestrune"); }

}  // namespace

// FDocument is set up before FLiveCheck, whose constructor already needs the text; members are
// initialised in the header's order, so the two must keep that order there. The widget pointers
// hold nothing usable until the body assigns them.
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
  // In pixels, not points, so the size does not follow the screen's dpi setting.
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
  // The stretch of 1 gives the path all the width that the caption leaves.
  panelLayout->addWidget(lblFileName, 1);
  layout->addWidget(Panel1);

  auto* splitter = new QSplitter(Qt::Vertical, central);
  splitter->setObjectName("splMain");
  edtMml = new TMmlEditor(splitter);
  edtMml->setObjectName("edtMml");
  edtMml->setAccessibleName(Words(TMessage::kEditorName));
  // Puts the document's own text in the editor in place of the one it was made with. The live
  // check listens to this same text, so without this line typing would never start a check.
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
  // The indexes follow the addWidget calls: 0 is the editor, 1 the log. The editor takes the
  // larger share of the height when the window grows.
  splitter->setStretchFactor(0, 4);
  splitter->setStretchFactor(1, 1);
  // Made after the editor it searches, but added to the layout before the splitter, so it sits
  // above the text.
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
  // A QLabel has no clicked signal, so the window watches the label's events and eventFilter picks
  // out the click.
  lblCheck->installEventFilter(this);
  statusBar()->addWidget(lblCheck, 1);

  // FPieces is handed the pointers to FNotes and FFiles, so both must exist before it is made.
  FNotes = new TPieceNotes(edtMml, rollNotes, this);
  FFiles = new TFileCommands(FDocument, *FModal, this);
  FPieces = new TPieceCommands({FDocument, FFiles, FLiveCheck, FPlayback, FNotes}, *FModal, this);

  // CreateMenus puts the actions in the menus, so they must be made first. It also makes FRecent,
  // which a connection below uses, and needs dockRoll from above.
  CreateActions();
  CreateMenus();

  connect(FDocument, &TMmlDocument::pathChanged, this, &TfrmMain::UpdateTitle);
  connect(FDocument->Text(), &QTextDocument::modificationChanged, this, &TfrmMain::UpdateTitle);
  connect(FDocument, &TMmlDocument::replaced, this, &TfrmMain::PieceReplaced);
  connect(FLiveCheck, &TLiveCheck::checked, this, &TfrmMain::ShowCheck);
  connect(FPlayback, &TPlayback::playheadMoved, FNotes, &TPieceNotes::ShowPlayhead);
  connect(FFiles, &TFileCommands::midiOpened, FPieces, &TPieceCommands::ImportMidi);
  connect(FFiles, &TFileCommands::melodyOpened, FPieces, &TPieceCommands::ViewMelody);
  connect(FFiles, &TFileCommands::used, FRecent, &TRecentFiles::Add);
  connect(FFiles, &TFileCommands::uncodable, this, &TfrmMain::MarkUncodable);
  // Checks made by the piece commands end in the same ShowCheck as the live ones, so the marks and
  // the status label follow whichever check came last.
  connect(FPieces, &TPieceCommands::checked, this, &TfrmMain::ShowCheck);
  connect(FPieces, &TPieceCommands::logReplaced, Memo1, &QPlainTextEdit::setPlainText);
  connect(FPieces, &TPieceCommands::logAppended, Memo1, &QPlainTextEdit::appendPlainText);
  connect(edtMml, &TMmlEditor::fileDropped, this, &TfrmMain::OpenFile);
  setAcceptDrops(true);

  move(kLeft, kTop);
  resize(kWidth, kHeight);
  // Comes after the defaults, so that a stored geometry wins. On a first run the value is an empty
  // array, restoreGeometry refuses it, and the default place and size stay.
  restoreGeometry(Settings().value("geometry").toByteArray());
  UpdateTitle();
}

// This body runs before the members and the child objects are destroyed, so whatever Stop signals
// still finds the notes and the roll alive.
TfrmMain::~TfrmMain() { FPlayback->Stop(); }

// Makes every command as a child of ActionList1 and adds it to the window. The object names are
// how the tests find the actions, so renaming one breaks them.
void TfrmMain::CreateActions() {
  ActionList1 = new QObject(this);
  ActionList1->setObjectName("ActionList1");
  // Makes one action and connects it to a slot of this window. A null handler means that the
  // caller connects the action itself, as the export and editing commands do.
  const auto command = [this](const char* name, const QString& caption,
                              void (TfrmMain::*handler)()) {
    auto* action = new QAction(caption, ActionList1);
    action->setObjectName(name);
    if (handler != nullptr) connect(action, &QAction::triggered, this, handler);
    addAction(action);  // short cuts work wherever the focus is in the window
    return action;
  };
  actLoad = command("actLoad", "MMLファイルの読み込み(&L)...", &TfrmMain::actLoadExecute);
  actLoad->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  actNew = command("actNew", Words(TMessage::kActNew), &TfrmMain::actNewExecute);
  actNew->setShortcut(QKeySequence::New);
  actNewTemplate = command("actNewTemplate", Words(TMessage::kActNewTemplate), &TfrmMain::actNewTemplateExecute);
  actNewTemplate->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
  actSave = command("actSave", Words(TMessage::kActSave), &TfrmMain::actSaveExecute);
  actSave->setShortcut(QKeySequence::Save);
  actSaveAs = command("actSaveAs", Words(TMessage::kActSaveAs), &TfrmMain::actSaveAsExecute);
  actSaveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  actExit = command("actExit", "終了(&X)", &TfrmMain::actExitExecute);
  // Ctrl+Q on every system, where Qt's Quit key is empty on some.
  actExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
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
    // A reference to the table's own element, not to a copy in the loop. The lambda below captures
    // it by reference and runs long after the loop has ended, so a local copy would dangle.
    const TExporter& exporter = kExporters[i];
    if (exporter.command == nullptr) continue;
    const QString id = QString::fromLatin1(exporter.id);
    // Only the first letter is raised: an id of "rtttl" gives "R" and "ttl" parts joined as
    // "actExportRtttl".
    const QString name = "actExport" + id.left(1).toUpper() + id.mid(1);
    const QString text = QString("%1(&%2)...").arg(exporter.command, QChar(exporter.accelerator));
    // The Latin-1 bytes are a temporary that lives until the end of this statement; that is
    // enough, as setObjectName keeps a string of its own.
    QAction* action = command(name.toLatin1().constData(), text, nullptr);
    connect(action, &QAction::triggered, this,
            [this, &exporter] { Guarded([this, &exporter] { FPieces->Export(exporter); }); });
    actExports.push_back(action);
  }
  actViewQkt = command("actViewQkt", Words(TMessage::kActViewQkt), &TfrmMain::actViewQktExecute);
  actImportMidi = command("actImportMidi", Words(TMessage::kActImportMidi),
                          &TfrmMain::actImportMidiExecute);
  actGuide = command("actGuide", Words(TMessage::kGuideCaption) + "(&M)...", &TfrmMain::actGuideExecute);
  actGuide->setShortcut(Qt::Key_F1);
  actAbout = command("actAbout", "バージョン情報(&A)...", &TfrmMain::actAboutExecute);

  // The editing commands are the editor's own.
  const struct {
    // A reference to the member pointer, so the loop below fills in actUndo, actRedo and the rest
    // through the table.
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
    // The receiver is always the editor, so choosing Copy or Undo from the menu acts on the piece
    // even when the log has the focus.
    connect(e.action, &QAction::triggered, edtMml, e.slot);
  }
  actFind = command("actFind", Words(TMessage::kActFind), &TfrmMain::actFindExecute);
  actFind->setShortcut(QKeySequence::Find);
  actNextMark = command("actNextMark", Words(TMessage::kActNextMark), &TfrmMain::actNextMarkExecute);
  actNextMark->setShortcut(Qt::Key_F8);
  actChooseFix = command("actChooseFix", Words(TMessage::kActChooseFix), &TfrmMain::actChooseFixExecute);
  actChooseFix->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
  actApplySafeFixes = command("actApplySafeFixes", Words(TMessage::kActApplySafeFixes),
                              &TfrmMain::actApplySafeFixesExecute);
  actApplySafeFixes->setEnabled(false);  // until a check finds a safe fix
}

void TfrmMain::CreateMenus() {
  MainMenu1 = menuBar();
  MainMenu1->setObjectName("MainMenu1");

  mnuFile = MainMenu1->addMenu("ファイル(&F)");
  mnuFile->setObjectName("mnuFile");
  mnuFile->addAction(actNew);
  mnuFile->addAction(actNewTemplate);
  mnuFile->addAction(actLoad);
  mnuRecent = mnuFile->addMenu(Words(TMessage::kMenuRecent));
  mnuRecent->setObjectName("mnuRecent");
  // Made here because it needs its submenu. A chosen entry goes through OpenFile, the same way as
  // a drop, so the file's bytes are looked at afresh.
  FRecent = new TRecentFiles(mnuRecent, this);
  connect(FRecent, &TRecentFiles::chosen, this, &TfrmMain::OpenFile);
  mnuFile->addAction(actSave);
  mnuFile->addAction(actSaveAs);
  mnuFile->addSeparator();
  // The entries stand in the order of the exporters' table; a new format with a command appears
  // here without a change to this method.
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
  mnuEdit->addAction(actChooseFix);
  mnuEdit->addAction(actApplySafeFixes);

  mnuView = MainMenu1->addMenu(Words(TMessage::kMenuView));
  mnuView->setObjectName("mnuView");
  // The dock's own action: Qt keeps its check mark in step with the dock, also when the user
  // closes the dock by its button, so no slot is needed.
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
  mnuHelp->addAction(actGuide);
  mnuHelp->addSeparator();
  mnuHelp->addAction(actAbout);
}

// Asks through FModal, so a test can answer in place of the user. Any answer but Yes gives false.
bool TfrmMain::FormCreate() {
  TMessageBox box(QMessageBox::Warning, Words(TMessage::kDisclaimerCaption), kDisclaimer,
                  QMessageBox::Yes | QMessageBox::No, this);
  box.button(QMessageBox::Yes)->setText(Words(TMessage::kYesButton));
  box.button(QMessageBox::No)->setText(Words(TMessage::kNoButton));
  box.setDefaultButton(QMessageBox::No);
  // Esc, and closing the box by its frame, count as No; agreement takes a deliberate choice, as
  // Return falls on No too.
  box.setEscapeButton(QMessageBox::No);
  return FModal->Run(box) == QMessageBox::Yes;
}

// Runs the command at once, before returning, so the lambdas passed in may refer to the caller's
// values. Only std::bad_alloc is caught.
void TfrmMain::Guarded(const std::function<void()>& command) {
  // Nothing escapes a slot in Qt; report what fails as the platform would.
  try {
    command();
  } catch (const std::bad_alloc&) {
    // The sound is silenced before the box opens, since the box waits for the user.
    FPlayback->Stop();
    ShowError(*FModal, this, QString::fromStdString(OutOfMemoryText()));
  }
}

// ---- Files ----

void TfrmMain::UpdateTitle() {
  // Three cases: no name and no changes gives "Kestrune"; no name but changes gives the untitled
  // caption; a name gives, for example, "sample.mml[*] - Kestrune".
  const QString name = FDocument->Name();
  // "[*]" is where Qt puts the "*" of unsaved changes.
  setWindowTitle(name.isEmpty() && !FDocument->IsModified() ? QString("Kestrune")
                 : (name.isEmpty() ? QString(kUntitled) : name) + "[*] - Kestrune");
  // Comes after the title is set, because Qt looks for "[*]" in the title. The one title without
  // it is used only for an unmodified piece.
  setWindowModified(FDocument->IsModified());
  // A piece with no file yet has a name but no path, such as an imported "song.mml", and then
  // shows that name alone.
  lblFileName->setText(FDocument->Path().isEmpty() ? FDocument->Name() : FDocument->Path());
}

void TfrmMain::actLoadExecute() { Guarded([this] { FFiles->Load(); }); }
void TfrmMain::OpenFile(const QString& path) { Guarded([this, path] { FFiles->Open(path); }); }
void TfrmMain::actNewExecute() { FFiles->New(); }
// A piece that compiles as it stands, to be written over.
void TfrmMain::actNewTemplateExecute() { FFiles->New(Words(TMessage::kTemplatePiece)); }
void TfrmMain::actSaveExecute() { FFiles->Save(); }
void TfrmMain::actSaveAsExecute() { FFiles->SaveAs(); }

void TfrmMain::MarkUncodable(int line, int column, const QString& message) {
  std::vector<TMark> marks = edtMml->Marks();
  // One character long and an error, with no detail and no fixes.
  marks.push_back({line, column, 1, true, message, QString(), {}, false});
  edtMml->SetMarks(std::move(marks));
  edtMml->GoTo(line, column);
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
  // Qt sends no drop for a drag that was not accepted on entering, so other data is turned away
  // here.
  if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

// Takes drops on the window itself; the editor reports its own through fileDropped, and both end
// in OpenFile.
void TfrmMain::dropEvent(QDropEvent* event) {
  const QString file = DroppedFile(event->mimeData());
  if (file.isEmpty()) return;
  event->acceptProposedAction();
  OpenFile(file);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // False means the closing is called off: the window stays open and a playing piece goes on
  // sounding, as nothing has been stopped yet.
  if (!FFiles->MaybeSave()) {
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
  // Set both ways each time, so opening a piece of normal size after a too large one makes the
  // editor writable again.
  edtMml->setReadOnly(!inEditor);
  edtMml->setPlaceholderText(inEditor ? QString() : QString(kTooLargeNote));
  actSave->setEnabled(inEditor);
  actSaveAs->setEnabled(inEditor);
  // The old piece's sound and notes go with it, whether or not this one compiles.
  FPlayback->Stop();
  // ShowCheck replaces the notes only when a check succeeds. Without this empty result, a piece
  // that does not compile would leave the old one's notes in the roll.
  FNotes->SetPiece(TChecked());
  // Skips the typing pause: Run stops the timer that the new text has started, and raises the
  // generation, so a worker's result for the old piece is dropped.
  FLiveCheck->Run();
}

// Marks and status change with every check, but the notes only with one that compiled. While a
// mistake is being typed, the roll thus keeps showing the last good state of the piece.
void TfrmMain::ShowCheck(const TChecked& checked) {
  // Takes the text as well as the result, because marks are placed in the editor's columns, where
  // a kana is one column though it is two bytes in Shift_JIS.
  TCheckMarks shown = MarksOfCheck(checked, *FDocument->Text());
  edtMml->SetMarks(std::move(shown.marks));
  // Stays off in a read-only editor, even if the check offers fixes.
  actApplySafeFixes->setEnabled(!edtMml->isReadOnly() && !SafeFixEdits(checked).empty());
  lblCheck->setText(shown.status);
  lblCheck->setToolTip(shown.status);
  // A label with a name of its own gives its text to screen readers here.
  lblCheck->setAccessibleDescription(shown.status);
  if (checked.ok) FNotes->SetPiece(checked);
}

// Goes round the errors: with three at columns 6, 8 and 10 of a line, the fourth press is back at
// 6. Marks that are only notes are passed over.
void TfrmMain::actNextMarkExecute() { edtMml->GoToMark(false); }

void TfrmMain::actChooseFixExecute() {
  // The read-only test comes first, so ChooseFix is not called there; either way the message stays
  // for three seconds.
  if (edtMml->isReadOnly() || !edtMml->ChooseFix()) statusBar()->showMessage(Words(TMessage::kNoFixHere), 3000);
}

void TfrmMain::actApplySafeFixesExecute() {
  if (edtMml->isReadOnly()) return;
  // Checked afresh, so the edits are the text's as it stands.
  edtMml->ApplyEdits(MarkEditsOf(SafeFixEdits(FLiveCheck->CheckNow())));
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  // A click on the status bar's finding goes to it.
  if (watched == lblCheck && event->type() == QEvent::MouseButtonRelease) {
    edtMml->GoToMark(true);
    // True ends the event here, so the label does not get the release as well.
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::actFindExecute() { pnlFind->Open(); }

// ---- The melody commands ----

void TfrmMain::actCompileExecute() { Guarded([this] { FPieces->Compile(); }); }
void TfrmMain::actPlayExecute() { Guarded([this] { FPieces->Play(false); }); }
// True starts at the note under the cursor instead of at the beginning; with no note there, as on
// the title line, the whole piece plays.
void TfrmMain::actPlayFromCursorExecute() { Guarded([this] { FPieces->Play(true); }); }
void TfrmMain::actStopExecute() { FPieces->Stop(); }
void TfrmMain::actViewQktExecute() { Guarded([this] { FPieces->ViewQkt(); }); }
void TfrmMain::actImportMidiExecute() { Guarded([this] { FPieces->ImportMidiFile(); }); }

void TfrmMain::actGuideExecute() {
  // Made and connected once only; a second connection on a later F1 would open a clicked piece
  // twice.
  if (frmGuide == nullptr) {
    frmGuide = new THelpViewer(this);
    connect(frmGuide, &THelpViewer::pieceChosen, this, &TfrmMain::OpenGuidePiece);
  }
  frmGuide->show();
  // A guide that is already open may lie behind other windows, where show alone changes nothing.
  frmGuide->raise();
  frmGuide->activateWindow();
}

void TfrmMain::OpenGuidePiece(const QString& name) {
  Guarded([this, name] {
    std::string bytes;
    // The piece is read first, so a name the guide does not have asks no question and changes
    // nothing. If the user cancels the question about unsaved changes, the editor keeps its text.
    if (!ReadGuidePiece(name, bytes) || !FFiles->MaybeSave()) return;
    FPieces->NewPiece(bytes, name);
    activateWindow();  // the piece is in the editor now, to play or change
    edtMml->setFocus();
  });
}

void TfrmMain::actAboutExecute() {
  TMessageBox box(QMessageBox::NoIcon, Words(TMessage::kVersionCaption), kVersionText, QMessageBox::Ok, this);
  FModal->Run(box);
}

// Goes through closeEvent, so leaving by the menu asks about unsaved changes just as the frame's
// close button does.
void TfrmMain::actExitExecute() { close(); }
