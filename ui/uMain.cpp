#include "uMain.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "uFrontEnd.h"
#include "uMMLCnv.h"
#include "uSourceList.h"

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

// CP932 from the converter, as text for the window.
QString FromCp932(std::string_view bytes) { return QString::fromStdString(Cp932ToUtf8(bytes)); }

// A file name as the system takes it, and as the window shows it.
std::string NativeName(const QString& name) { return QFile::encodeName(name).toStdString(); }
QString ShownName(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }

// A menu item that shows a command and runs it, as a menu item bound to an
// action does; the command itself keeps its short cut for the whole window.
QAction* MenuItem(QAction* command, const char* name) {
  auto* item = new QAction(command->text(), command->parent());
  item->setObjectName(name);
  QObject::connect(item, &QAction::triggered, command, &QAction::trigger);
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

TfrmMain::~TfrmMain() = default;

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
  actAbout = command("actAbout", "バージョン情報(&A)...", &TfrmMain::actAboutExecute);
}

void TfrmMain::CreateMenus() {
  MainMenu1 = menuBar();
  MainMenu1->setObjectName("MainMenu1");

  mnuFile = MainMenu1->addMenu("ファイル(&F)");
  mnuLoad = MenuItem(actLoad, "mnuLoad");
  mnuFile->addAction(mnuLoad);
  mnuSeparator1 = mnuFile->addSeparator();
  mnuSeparator1->setObjectName("mnuSeparator1");
  mnuExit = MenuItem(actExit, "mnuExit");
  mnuFile->addAction(mnuExit);

  // Straight on the menu bar: a click compiles, no menu opens.
  mnuCompile = MenuItem(actCompile, "mnuCompile");
  MainMenu1->addAction(mnuCompile);

  mnuHelp = MainMenu1->addMenu("ヘルプ(&H)");
  mnuAbout = MenuItem(actAbout, "mnuAbout");
  mnuHelp->addAction(mnuAbout);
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
  const std::string path = NativeName(fileName);
  std::string bytes;
  // Only a plain file: opening a named pipe would freeze the window until
  // some other program writes to it.
  if (!QFileInfo(fileName).isFile() || !ReadWholeFile(path, bytes)) {
    ShowError(QString::fromStdString(CannotOpenText(fileName.toStdString())));
    return;
  }
  const TSourceList source = TSourceList::FromBytes(std::move(bytes));

  TMMLConv conv;
  conv.FSource = &source;
  conv.FTranspose = 0;
  std::string output;
  std::string title;
  if (!conv.Compile(output, title)) {
    QStringList lines;
    for (const std::string& message : conv.GetErrors()) lines << FromCp932(message);
    lines << FromCp932(kLogFailed);
    Memo1->setPlainText(lines.join('\n'));
    return;
  }
  if (title.empty()) {
    AppendLog(FromCp932(kLogNoTitle));
    return;
  }
  AppendLog(FromCp932(kLogTitle + title));
  AppendLog(FromCp932(SizeLine(output.size())));
  const std::string target = QktFileName(path);
  if (!SaveWholeFile(target, output)) {
    ShowError(QString::fromStdString(CannotCreateText(ShownName(target).toStdString())));
    return;
  }
  AppendLog(FromCp932(kLogWritten));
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
