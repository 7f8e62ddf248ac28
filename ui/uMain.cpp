#include "uMain.h"

#include <QAction>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMediaDevices>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "uCompileFile.h"
#include "uCompileText.h"
#include "uDecompile.h"
#include "uExportFile.h"
#include "uFrontEnd.h"
#include "uQktReader.h"
#include "uRender.h"

namespace {

const char kDisclaimer[] =
    "このプログラムは、開発途上のものです。\n"
    "このプログラムを使用したことにより、携帯電話に不都合が発生した場合、責任は負いかねますので、\n"
    "あらかじめご了承下さい。\n"
    "\n"
    "同意できる場合は、［はい］をクリックしてください。\n"
    "同意できない場合は、［いいえ］をクリックすると終了します。";

const char kVersionText[] =
    "Kestrune Version 0.1\n"
    "Copyright (C) 2026 The Kestrune developers";

// Where the window sits and how big it is at 96 dots per inch.
constexpr int kLeft = 199;
constexpr int kTop = 121;
constexpr int kClientWidth = 415;   // 423 outside, less two 4-pixel borders
constexpr int kClientHeight = 267;  // the panel and the log, below the menu bar
constexpr int kPanelHeight = 25;

const char kLogPlaying[] = "再生中：";  // followed by the title
const char kLogStopped[] = "停止しました。";
const char kLogNoAudio[] = "音声を再生できる装置がありません。";
const char kLogWavWritten[] = "WAVファイルの書き出しが終わりました。";
const char kLogMidiWritten[] = "MIDIファイルの書き出しが終わりました。";
const char kLogUnreadable[] = "QKTファイルを読めません：";  // the reader's error follows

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
bool ReadPlainFile(const QString& fileName, std::string& bytes) {
  return QFileInfo(fileName).isFile() && ReadWholeFile(NativeName(fileName), bytes);
}

// A menu item added to menu that shows a command and runs it, as a menu item
// bound to an action does; the command itself keeps its short cut for the
// whole window.
QAction* AddMenuItem(QWidget* menu, QAction* command, const char* name) {
  auto* item = new QAction(command->text(), command->parent());
  item->setObjectName(name);
  QObject::connect(item, &QAction::triggered, command, &QAction::trigger);
  menu->addAction(item);
  return item;
}

}  // namespace

QMessageBox::StandardButton TModalRunner::Run(QMessageBox& box) {
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString TModalRunner::Run(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted) return QString();
  return dialog.selectedFiles().value(0);
}

QString ApplicationTitle(const QString& programFile) {
  const QString base = QFileInfo(programFile).fileName().section('.', 0, 0);
  return base.left(1).toUpper() + base.mid(1).toLower();
}

TfrmMain::TfrmMain(std::unique_ptr<TModalRunner> modal, QWidget* parent)
    : QMainWindow(parent),
      FModal(modal ? std::move(modal) : std::make_unique<TModalRunner>()) {
  setObjectName("frmMain");
  setWindowTitle("Kestrune");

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
  Panel1->setFixedHeight(kPanelHeight);
  Label1 = new QLabel("File:", Panel1);
  Label1->setObjectName("Label1");
  Label1->move(8, 8);
  Label1->adjustSize();
  lblFileName = new QLabel(Panel1);
  lblFileName->setObjectName("lblFileName");
  lblFileName->move(40, 8);
  layout->addWidget(Panel1);

  Memo1 = new QPlainTextEdit(central);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(Memo1);
  setCentralWidget(central);

  OpenDialog1 = new QFileDialog(this, "MMLファイルの読み込み");
  OpenDialog1->setObjectName("OpenDialog1");
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog1->setFileMode(QFileDialog::AnyFile);  // the file need not exist
  OpenDialog1->setDefaultSuffix("mml");
  OpenDialog1->setNameFilters({"MMLファイル(*.mml)", "すべてのファイル(*)"});
  OpenDialog1->selectNameFilter("MMLファイル(*.mml)");

  CreateActions();
  CreateMenus();

  move(kLeft, kTop);
  resize(kClientWidth, kClientHeight + MainMenu1->sizeHint().height());
}

TfrmMain::~TfrmMain() { StopPlayback(); }

void TfrmMain::CreateActions() {
  ActionList1 = new QObject(this);
  ActionList1->setObjectName("ActionList1");
  const auto command = [this](const char* name, const QString& caption,
                              void (TfrmMain::*handler)()) {
    auto* action = new QAction(caption, ActionList1);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, handler);
    addAction(action);  // short cuts work wherever the focus is in the window
    return action;
  };
  actLoad = command("actLoad", "MMLファイルの読み込み(&L)...", &TfrmMain::actLoadExecute);
  actExit = command("actExit", "終了(&X)", &TfrmMain::actExitExecute);
  actCompile = command("actCompile", "コンパイル!(&C)", &TfrmMain::actCompileExecute);
  actCompile->setShortcut(Qt::Key_F9);
  actPlay = command("actPlay", "再生(&P)", &TfrmMain::actPlayExecute);
  actPlay->setShortcut(Qt::Key_F5);
  actStop = command("actStop", "停止(&S)", &TfrmMain::actStopExecute);
  actStop->setShortcut(Qt::Key_Escape);
  actExportWav = command("actExportWav", "WAVファイルに書き出す(&W)...",
                         &TfrmMain::actExportWavExecute);
  actExportMidi = command("actExportMidi", "MIDIファイルに書き出す(&M)...",
                          &TfrmMain::actExportMidiExecute);
  actViewQkt = command("actViewQkt", "QKTファイルを表示(&V)...", &TfrmMain::actViewQktExecute);
  actAbout = command("actAbout", "バージョン情報(&A)...", &TfrmMain::actAboutExecute);
}

void TfrmMain::CreateMenus() {
  MainMenu1 = menuBar();
  MainMenu1->setObjectName("MainMenu1");

  mnuFile = MainMenu1->addMenu("ファイル(&F)");
  mnuLoad = AddMenuItem(mnuFile, actLoad, "mnuLoad");
  mnuExportWav = AddMenuItem(mnuFile, actExportWav, "mnuExportWav");
  mnuExportMidi = AddMenuItem(mnuFile, actExportMidi, "mnuExportMidi");
  mnuViewQkt = AddMenuItem(mnuFile, actViewQkt, "mnuViewQkt");
  mnuSeparator1 = mnuFile->addSeparator();
  mnuSeparator1->setObjectName("mnuSeparator1");
  mnuExit = AddMenuItem(mnuFile, actExit, "mnuExit");

  // Straight on the menu bar: a click compiles, no menu opens.
  mnuCompile = AddMenuItem(MainMenu1, actCompile, "mnuCompile");
  mnuPlay = AddMenuItem(MainMenu1, actPlay, "mnuPlay");
  mnuStop = AddMenuItem(MainMenu1, actStop, "mnuStop");

  mnuHelp = MainMenu1->addMenu("ヘルプ(&H)");
  mnuAbout = AddMenuItem(mnuHelp, actAbout, "mnuAbout");
}

bool TfrmMain::FormCreate() {
  QMessageBox box(QMessageBox::Warning, "警告！", kDisclaimer,
                  QMessageBox::Yes | QMessageBox::No, this);
  box.button(QMessageBox::Yes)->setText("はい(&Y)");
  box.button(QMessageBox::No)->setText("いいえ(&N)");
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return FModal->Run(box) == QMessageBox::Yes;
}

void TfrmMain::actLoadExecute() {
  const QString fileName = FModal->Run(*OpenDialog1);
  if (fileName.isEmpty()) return;
  lblFileName->setText(fileName);
  lblFileName->adjustSize();
}

void TfrmMain::actCompileExecute() {
  // Nothing escapes a slot in Qt; report what fails as the platform would.
  try {
    Compile();
  } catch (const std::bad_alloc&) {
    ShowError(QString::fromStdString(OutOfMemoryText()));
  }
}

void TfrmMain::Compile() {
  const QString fileName = lblFileName->text();
  TFileAccess access;
  access.read = [&fileName](const std::string&, std::string& bytes, int&) {
    return ReadPlainFile(fileName, bytes);
  };
  const TCompileFileResult result = CompileFile(NativeName(fileName), 0, std::string(), access);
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
    ShowError(QString::fromStdString(CannotCreateText(ShownName(result.target).toStdString())));
  }
}

bool TfrmMain::ChosenMelody(TMelody& melody, std::string& title) {
  const QString fileName = lblFileName->text();
  std::string bytes;
  if (!ReadPlainFile(fileName, bytes)) {
    ShowError(QString::fromStdString(CannotOpenText(fileName.toStdString())));
    return false;
  }
  TCompiled compiled = CompileText(std::move(bytes), 0);
  if (!compiled.ok) {
    Memo1->setPlainText(LogText(FailureLog(compiled.messages)));
    return false;
  }
  title = std::move(compiled.title);
  std::string error;
  if (!ReadMelody(compiled.melody, melody, error)) {
    ShowReaderError(MadeMelodyUnreadableText(error));  // the compiler and the reader disagree
    return false;
  }
  return true;
}

void TfrmMain::ShowReaderError(const std::string& error) {
  Memo1->setPlainText(QString(kLogUnreadable) + '\n' + QString::fromStdString(error));
}

void TfrmMain::actPlayExecute() {
  try {
    Play();
  } catch (const std::bad_alloc&) {
    StopPlayback();
    ShowError(QString::fromStdString(OutOfMemoryText()));
  }
}

void TfrmMain::Play() {
  StopPlayback();  // a second play starts from the beginning
  TMelody melody;
  std::string title;
  if (!ChosenMelody(melody, title)) return;

  QAudioFormat format;
  format.setSampleRate(kSampleRate);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (QMediaDevices::audioOutputs().isEmpty() || device.isNull()) {
    AppendLog(kLogNoAudio);
    return;
  }
  const std::vector<int16_t> pcm = RenderMelody(melody);
  FBuffer = std::make_unique<QBuffer>();
  FBuffer->setData(reinterpret_cast<const char*>(pcm.data()),
                   static_cast<qsizetype>(pcm.size() * sizeof(int16_t)));
  FBuffer->open(QIODevice::ReadOnly);
  FSink = std::make_unique<QAudioSink>(device, format);
  // At the end of the sound the sink idles; let the device go, but keep the
  // objects until the next play, stop or close, so no slot frees its sender.
  connect(FSink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
    if (state == QAudio::IdleState && FSink) FSink->stop();
  });
  // The sink pulls from the buffer on the GUI thread's event loop: nothing
  // here waits for the sound.
  if (!FSink->isNull()) FSink->start(FBuffer.get());
  if (FSink->isNull() || FSink->error() != QAudio::NoError) {
    StopPlayback();
    AppendLog(kLogNoAudio);
    return;
  }
  AppendLog(kLogPlaying + FromCp932(title));
}

void TfrmMain::actStopExecute() {
  const bool playing = FSink && FSink->state() == QAudio::ActiveState;
  StopPlayback();
  if (playing) AppendLog(kLogStopped);
}

void TfrmMain::StopPlayback() {
  if (FSink) {
    FSink->disconnect(this);
    FSink->stop();
  }
  FSink.reset();
  FBuffer.reset();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  StopPlayback();
  QMainWindow::closeEvent(event);
}

void TfrmMain::actExportWavExecute() {
  try {
    Export(TExport::Wav);
  } catch (const std::bad_alloc&) {
    ShowError(QString::fromStdString(OutOfMemoryText()));
  }
}

void TfrmMain::actExportMidiExecute() {
  try {
    Export(TExport::Midi);
  } catch (const std::bad_alloc&) {
    ShowError(QString::fromStdString(OutOfMemoryText()));
  }
}

void TfrmMain::Export(TExport kind) {
  // The piece is compiled before the name is asked, so a piece that fails
  // costs the user no dialog.
  TMelody melody;
  std::string title;
  if (!ChosenMelody(melody, title)) return;

  const bool wav = kind == TExport::Wav;
  const QString suffix = wav ? "wav" : "mid";
  QFileDialog dialog(this, wav ? "WAVファイルに書き出す" : "MIDIファイルに書き出す");
  dialog.setObjectName(wav ? "SaveDialogWav" : "SaveDialogMidi");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(suffix);
  dialog.setNameFilters({wav ? "WAVファイル(*.wav)" : "MIDIファイル(*.mid)"});
  // Offer the piece's own name beside it, as the compile command names its
  // melody file.
  const QFileInfo source(lblFileName->text());
  dialog.setDirectory(source.absolutePath());
  dialog.selectFile(source.completeBaseName() + '.' + suffix);
  const QString target = FModal->Run(dialog);
  if (target.isEmpty()) return;

  std::string error;
  const bool written = wav ? SaveWavFile(NativeName(target), melody, error)
                           : SaveMidiFile(NativeName(target), melody, error);
  if (!written) {
    ShowError(QString::fromStdString(CannotCreateText(target.toStdString())));
    return;
  }
  AppendLog(wav ? kLogWavWritten : kLogMidiWritten);
}

void TfrmMain::actViewQktExecute() {
  try {
    ViewQkt();
  } catch (const std::bad_alloc&) {
    ShowError(QString::fromStdString(OutOfMemoryText()));
  }
}

void TfrmMain::ViewQkt() {
  QFileDialog dialog(this, "QKTファイルの表示");
  dialog.setObjectName("OpenDialogQkt");
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix("qkt");
  dialog.setNameFilters({"QKTファイル(*.qkt)"});
  const QString fileName = FModal->Run(dialog);
  if (fileName.isEmpty()) return;

  std::string bytes;
  if (!QFileInfo(fileName).isFile() || !ReadWholeFile(NativeName(fileName), bytes)) {
    ShowError(QString::fromStdString(CannotOpenText(fileName.toStdString())));
    return;
  }
  TMelody melody;
  std::string error;
  if (!ReadMelody(bytes, melody, error)) {
    ShowReaderError(error);
    return;
  }
  const TDecompiled decompiled = DecompileFile(bytes, melody);
  QStringList lines = FromCp932(decompiled.mml).remove('\r').split('\n');
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();  // the last line's break
  for (const std::string& lost : decompiled.lost) lines << QString::fromStdString(lost);
  Memo1->setPlainText(lines.join('\n'));
}

void TfrmMain::actAboutExecute() {
  QMessageBox box(QMessageBox::NoIcon, "バージョン情報", kVersionText, QMessageBox::Ok, this);
  FModal->Run(box);
}

void TfrmMain::actExitExecute() { close(); }

void TfrmMain::AppendLog(const QString& line) { Memo1->appendPlainText(line); }

void TfrmMain::ShowError(const QString& text) {
  QMessageBox box(QMessageBox::Critical,
                  ApplicationTitle(QCoreApplication::applicationFilePath()), text,
                  QMessageBox::Ok, this);
  FModal->Run(box);
}
