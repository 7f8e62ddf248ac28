#include "uMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "uAllocHook.h"

// Failures show texts, not their UTF-16 code units; gtest finds this by ADL.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// One QApplication for the whole test program, made on first use; ctest runs
// these tests with the offscreen platform.
void EnsureApplication() {
  if (QApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "kestrune_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

// What a modal box showed, as the user saw it.
struct BoxSeen {
  QMessageBox::Icon icon;
  QString caption;
  QString text;
  QStringList buttons;
  QString defaultButton;
  QString escapeButton;
};

// What a file dialog asked; save dialogs live on the stack, so this is
// taken while they are shown.
struct DialogSeen {
  QString caption;
  QFileDialog::AcceptMode acceptMode;
  QString defaultSuffix;
  QStringList filters;
};

// Answers every modal box and file dialog from a script, and remembers what
// they showed; nothing is ever left waiting.
class TScriptedModal : public TModalRunner {
 public:
  QMessageBox::StandardButton Run(QMessageBox& box) override {
    BoxSeen seen{box.icon(), box.windowTitle(), box.text(), {}, {}, {}};
    for (QAbstractButton* button : box.buttons()) seen.buttons << button->text();
    if (box.defaultButton() != nullptr) seen.defaultButton = box.defaultButton()->text();
    if (box.escapeButton() != nullptr) seen.escapeButton = box.escapeButton()->text();
    boxes.push_back(seen);
    if (answers.empty()) return QMessageBox::Ok;
    const QMessageBox::StandardButton answer = answers.front();
    answers.pop_front();
    return answer;
  }
  QString Run(QFileDialog& dialog) override {
    dialogs.push_back(&dialog);
    dialogsSeen.push_back(
        {dialog.windowTitle(), dialog.acceptMode(), dialog.defaultSuffix(), dialog.nameFilters()});
    return chosenFile;
  }

  std::deque<QMessageBox::StandardButton> answers;
  QString chosenFile;  // empty: the user cancels
  std::vector<BoxSeen> boxes;
  std::vector<QFileDialog*> dialogs;
  std::vector<DialogSeen> dialogsSeen;
};

std::string ReadBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll().toStdString();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

const QString kSampleLog[] = {
    "タイトル : Sample",
    "QKTファイルのサイズ：41Bytes",
    "QKTファイルの書き込みが終わりました。",
};

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
    ASSERT_TRUE(dir_.isValid());
    auto modal = std::make_unique<TScriptedModal>();
    modal_ = modal.get();
    frm_ = std::make_unique<TfrmMain>(std::move(modal));
    sample_ = QByteArray::fromStdString(ReadBytes(KESTRUNE_TEST_DATA "/sample.mml"));
  }

  QString Path(const QString& name) const { return dir_.filePath(name); }
  QStringList Log() const {
    const QString text = frm_->Memo1->toPlainText();
    return text.isEmpty() ? QStringList() : text.split('\n');
  }
  // The user picks a file in the open dialog.
  void Choose(const QString& path) {
    modal_->chosenFile = path;
    frm_->actLoad->trigger();
  }
  QString OpenError(const QString& name) const { return "ファイル " + name + " は開けません"; }
  // Every file in the folder, by name.
  QStringList Files() const {
    QStringList names = QDir(dir_.path()).entryList(QDir::Files | QDir::System);
    names.sort();
    return names;
  }

  QTemporaryDir dir_;
  TScriptedModal* modal_ = nullptr;
  std::unique_ptr<TfrmMain> frm_;
  QByteArray sample_;
};

TEST_F(MainWindowTest, DisclaimerNoEndsYesShowsAnEmptyWindow) {
  modal_->answers = {QMessageBox::No};
  EXPECT_FALSE(frm_->FormCreate());
  ASSERT_EQ(1u, modal_->boxes.size());
  const BoxSeen& box = modal_->boxes[0];
  EXPECT_EQ(QMessageBox::Warning, box.icon);
  EXPECT_EQ("警告！", box.caption);
  EXPECT_EQ(QStringList({"このプログラムは、開発途上のものです。",
                         "このプログラムを使用したことにより、携帯電話に不都合が発生した場合、"
                         "責任は負いかねますので、",
                         "あらかじめご了承下さい。", "",
                         "同意できる場合は、［はい］をクリックしてください。",
                         "同意できない場合は、［いいえ］をクリックすると終了します。"}),
            box.text.split('\n'));
  EXPECT_EQ(2, box.buttons.size());
  EXPECT_TRUE(box.buttons.contains("はい(&Y)"));
  EXPECT_EQ("いいえ(&N)", box.defaultButton);  // Return answers No
  EXPECT_EQ("いいえ(&N)", box.escapeButton);

  modal_->answers = {QMessageBox::Yes};
  EXPECT_TRUE(frm_->FormCreate());
  EXPECT_EQ("", frm_->lblFileName->text());
  EXPECT_EQ(QStringList(), Log());
}

TEST_F(MainWindowTest, ComponentsAndMenusAsTheUserSeesThem) {
  EXPECT_EQ("Kestrune", frm_->windowTitle());
  for (const char* name : {"Panel1", "Label1", "lblFileName", "Memo1", "MainMenu1",
                           "ActionList1", "actLoad", "actExit", "actCompile", "actAbout",
                           "OpenDialog1", "mnuLoad", "mnuSeparator1", "mnuExit",
                           "mnuCompile", "mnuAbout"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(nullptr, frm_->findChild<QObject*>(name));
  }
  EXPECT_EQ("File:", frm_->Label1->text());
  EXPECT_TRUE(frm_->Memo1->isReadOnly());

  QStringList bar;
  for (QAction* item : frm_->MainMenu1->actions()) bar << item->text();
  EXPECT_EQ(QStringList({"ファイル(&F)", "コンパイル!(&C)", "再生(&P)", "停止(&S)", "ヘルプ(&H)"}),
            bar);
  EXPECT_EQ(nullptr, frm_->mnuCompile->menu());  // runs on a click, opens nothing
  QStringList file;
  for (QAction* item : frm_->mnuFile->actions()) file << item->text();
  EXPECT_EQ(QStringList({"MMLファイルの読み込み(&L)...", "WAVファイルに書き出す(&W)...",
                         "MIDIファイルに書き出す(&M)...", "QKTファイルを表示(&V)...", "",
                         "終了(&X)"}),
            file);
  EXPECT_EQ("バージョン情報(&A)...", frm_->mnuAbout->text());
  EXPECT_EQ(QKeySequence(Qt::Key_F9), frm_->actCompile->shortcut());

  QFileDialog* dialog = frm_->OpenDialog1;
  EXPECT_EQ("MMLファイルの読み込み", dialog->windowTitle());
  EXPECT_EQ("mml", dialog->defaultSuffix());
  EXPECT_EQ(QStringList({"MMLファイル(*.mml)", "すべてのファイル(*)"}), dialog->nameFilters());
  EXPECT_EQ("MMLファイル(*.mml)", dialog->selectedNameFilter());
  EXPECT_EQ(QFileDialog::AnyFile, dialog->fileMode());
}

TEST_F(MainWindowTest, CompileBeforeChoosingAFileShowsTheOpenError) {
  frm_->Memo1->setPlainText("earlier line");
  frm_->actCompile->trigger();
  ASSERT_EQ(1u, modal_->boxes.size());
  const BoxSeen& box = modal_->boxes[0];
  EXPECT_EQ(QMessageBox::Critical, box.icon);
  EXPECT_EQ(ApplicationTitle(QCoreApplication::applicationFilePath()), box.caption);
  EXPECT_EQ(OpenError(""), box.text);
  EXPECT_EQ(QStringList({"OK"}), box.buttons);
  EXPECT_EQ(QStringList({"earlier line"}), Log());
}

TEST_F(MainWindowTest, CancellingTheDialogChangesNothing) {
  Choose(Path("first.mml"));
  Choose("");
  EXPECT_EQ(Path("first.mml"), frm_->lblFileName->text());
  EXPECT_EQ(2u, modal_->dialogs.size());
  EXPECT_EQ(frm_->OpenDialog1, modal_->dialogs[0]);
}

TEST_F(MainWindowTest, SuccessesPileUpThreeLinesEach) {
  WriteBytes(Path("sample.mml"), sample_);
  Choose(Path("sample.mml"));
  frm_->actCompile->trigger();
  EXPECT_EQ(QStringList(std::begin(kSampleLog), std::end(kSampleLog)), Log());
  EXPECT_EQ(ReadBytes(KESTRUNE_TEST_DATA "/sample.qkt"), ReadBytes(Path("sample.qkt")));

  frm_->actCompile->trigger();
  EXPECT_EQ(6, Log().size());
  EXPECT_EQ(kSampleLog[0], Log()[3]);
  EXPECT_TRUE(modal_->boxes.empty());
}

TEST_F(MainWindowTest, FailureLeavesExactlyTwoLinesAndNoFile) {
  WriteBytes(Path("sample.mml"), sample_);
  WriteBytes(Path("bad.mml"), "#TITLE \"x\"\r\nA\tt150 c\r\nB\tc q\r\n");
  Choose(Path("sample.mml"));
  frm_->actCompile->trigger();
  Choose(Path("bad.mml"));
  frm_->actCompile->trigger();
  EXPECT_EQ(QStringList({"Error:(2)不明なコマンドです。",
                         "エラーが発生しました。QKTファイルは作成されませんでした。"}),
            Log());
  EXPECT_EQ("<missing>", ReadBytes(Path("bad.qkt")));
}

TEST_F(MainWindowTest, NoTitleWarnsAndLeavesTheOldFile) {
  WriteBytes(Path("untitled"), "A\tt150 c\r\n");
  WriteBytes(Path("untitled.qkt"), "old melody");
  Choose(Path("untitled"));
  frm_->actCompile->trigger();
  EXPECT_EQ(QStringList({"警告：タイトルがありません。"}), Log());
  EXPECT_EQ("old melody", ReadBytes(Path("untitled.qkt")));
}

TEST_F(MainWindowTest, NameWithoutExtensionGetsQktAppended) {
  WriteBytes(Path("piece.v2"), sample_);  // only the last dot's text is replaced
  WriteBytes(Path("noext"), sample_);
  Choose(Path("piece.v2"));
  frm_->actCompile->trigger();
  Choose(Path("noext"));
  frm_->actCompile->trigger();
  EXPECT_EQ(ReadBytes(KESTRUNE_TEST_DATA "/sample.qkt"), ReadBytes(Path("piece.qkt")));
  EXPECT_EQ(ReadBytes(KESTRUNE_TEST_DATA "/sample.qkt"), ReadBytes(Path("noext.qkt")));
}

TEST_F(MainWindowTest, UncreatableOutputKeepsTitleAndSizeLines) {
  WriteBytes(Path("sample.mml"), sample_);
  ASSERT_TRUE(QDir(dir_.path()).mkdir("sample.qkt"));  // the name is a folder
  Choose(Path("sample.mml"));
  frm_->actCompile->trigger();
  ASSERT_EQ(1u, modal_->boxes.size());
  EXPECT_EQ(QMessageBox::Critical, modal_->boxes[0].icon);
  EXPECT_EQ("ファイル " + Path("sample.qkt") + " を作成できません", modal_->boxes[0].text);
  EXPECT_EQ(QStringList({kSampleLog[0], kSampleLog[1]}), Log());
}

// MML saved as piece.qkt would be replaced by its own melody file: refused,
// with the file left as it was.
TEST_F(MainWindowTest, CompileRefusesToWriteOverTheSource) {
  WriteBytes(Path("piece.qkt"), sample_);
  Choose(Path("piece.qkt"));
  frm_->actCompile->trigger();
  ASSERT_EQ(1u, modal_->boxes.size());
  EXPECT_EQ(QMessageBox::Critical, modal_->boxes[0].icon);
  EXPECT_EQ("ファイル " + Path("piece.qkt") + " は元のファイルそのものなので書き込みません",
            modal_->boxes[0].text);
  EXPECT_EQ(sample_, QByteArray::fromStdString(ReadBytes(Path("piece.qkt"))));
}

TEST_F(MainWindowTest, MissingFileShowsTheOpenErrorAndTheProgramGoesOn) {
  Choose(Path("gone.mml"));
  frm_->actCompile->trigger();
  ASSERT_EQ(1u, modal_->boxes.size());
  EXPECT_EQ(OpenError(Path("gone.mml")), modal_->boxes[0].text);
  EXPECT_EQ(QStringList(), Log());

  WriteBytes(Path("gone.mml"), sample_);  // the file is read afresh each time
  frm_->actCompile->trigger();
  EXPECT_EQ(3, Log().size());
}

TEST_F(MainWindowTest, FileThatVanishesOrIsNoPlainFileShowsTheOpenError) {
  WriteBytes(Path("sample.mml"), sample_);
  Choose(Path("sample.mml"));
  ASSERT_TRUE(QFile::remove(Path("sample.mml")));  // between choosing and compiling
  frm_->actCompile->trigger();
  Choose(dir_.path());
  frm_->actCompile->trigger();
  ASSERT_EQ(0, mkfifo(Path("pipe.mml").toLocal8Bit().constData(), 0600));
  Choose(Path("pipe.mml"));  // no writer will ever come
  frm_->actCompile->trigger();
  ASSERT_EQ(3u, modal_->boxes.size());
  EXPECT_EQ(OpenError(Path("sample.mml")), modal_->boxes[0].text);
  EXPECT_EQ(OpenError(dir_.path()), modal_->boxes[1].text);
  EXPECT_EQ(OpenError(Path("pipe.mml")), modal_->boxes[2].text);
  EXPECT_EQ(QStringList(), Log());
}

TEST_F(MainWindowTest, MemoryExhaustedIsReportedAndTheWindowGoesOn) {
  WriteBytes(Path("big.mml"), "#TITLE \"x\"\nA\tt150 " + QByteArray(4 << 20, 'c'));
  Choose(Path("big.mml"));
  {
    TFailLargeAllocations outOfMemory(1 << 20);
    frm_->actCompile->trigger();
  }
  ASSERT_EQ(1u, modal_->boxes.size());
  EXPECT_EQ(QMessageBox::Critical, modal_->boxes[0].icon);
  EXPECT_EQ("メモリが不足しています。", modal_->boxes[0].text);
  EXPECT_EQ("<missing>", ReadBytes(Path("big.qkt")));

  frm_->actCompile->trigger();
  EXPECT_EQ(3, Log().size());
}

TEST_F(MainWindowTest, F9RunsTheCompile) {
  WriteBytes(Path("sample.mml"), sample_);
  Choose(Path("sample.mml"));
  frm_->show();
  QApplication::setActiveWindow(frm_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(frm_.get()));
  QTest::keyClick(frm_->Memo1, Qt::Key_F9);
  EXPECT_EQ(3, Log().size());
}

TEST_F(MainWindowTest, VersionBoxAndExit) {
  frm_->show();
  frm_->actAbout->trigger();
  ASSERT_EQ(1u, modal_->boxes.size());
  const BoxSeen& box = modal_->boxes[0];
  EXPECT_EQ(QMessageBox::NoIcon, box.icon);
  EXPECT_EQ("バージョン情報", box.caption);
  EXPECT_EQ("Kestrune Version 0.1", box.text.split('\n').value(0));
  EXPECT_EQ(QStringList({"OK"}), box.buttons);

  frm_->mnuExit->trigger();
  EXPECT_FALSE(frm_->isVisible());
}

// The line a play leaves: the title, or, where no sound can be made (the
// offscreen platform has no audio device), the want of a device.
bool IsPlayLine(const QString& line) {
  return line == "再生中：Sample" || line == "音声を再生できる装置がありません。";
}

const char kBadMml[] = "#TITLE \"x\"\r\nA\tt150 c\r\nB\tc q\r\n";
const QStringList kBadLog = {"Error:(2)不明なコマンドです。",
                             "エラーが発生しました。QKTファイルは作成されませんでした。"};

// The commands that compile the chosen file in memory before they go on.
struct InMemoryCommand {
  const char* name;
  QAction* TfrmMain::*action;
};
const InMemoryCommand kInMemoryCommands[] = {
    {"play", &TfrmMain::actPlay},
    {"wav", &TfrmMain::actExportWav},
    {"midi", &TfrmMain::actExportMidi},
};

// width bytes at offset, least significant first, as RIFF stores numbers.
uint32_t LittleEndian(const std::string& bytes, std::size_t offset, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    value = value << 8 | static_cast<unsigned char>(bytes.at(offset + i));
  }
  return value;
}

TEST_F(MainWindowTest, PlayStopExportAndViewCommands) {
  for (const char* name : {"actPlay", "actStop", "actExportWav", "actExportMidi", "actViewQkt",
                           "mnuPlay", "mnuStop", "mnuExportWav", "mnuExportMidi",
                           "mnuViewQkt"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(nullptr, frm_->findChild<QObject*>(name));
  }
  EXPECT_EQ(nullptr, frm_->mnuPlay->menu());  // straight on the bar, like compile
  EXPECT_EQ(nullptr, frm_->mnuStop->menu());
  EXPECT_EQ(QKeySequence(Qt::Key_F5), frm_->actPlay->shortcut());
  EXPECT_EQ(QKeySequence(Qt::Key_Escape), frm_->actStop->shortcut());
  EXPECT_EQ(QKeySequence(Qt::Key_F9), frm_->actCompile->shortcut());
}

TEST_F(MainWindowTest, F5PlaysAndEscStops) {
  WriteBytes(Path("sample.mml"), sample_);
  Choose(Path("sample.mml"));
  frm_->show();
  QApplication::setActiveWindow(frm_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(frm_.get()));
  QSignalSpy stops(frm_->actStop, &QAction::triggered);
  QTest::keyClick(frm_->Memo1, Qt::Key_F5);
  ASSERT_EQ(1, Log().size());
  EXPECT_TRUE(IsPlayLine(Log()[0])) << Log()[0].toStdString();
  QTest::keyClick(frm_->Memo1, Qt::Key_Escape);
  EXPECT_EQ(1, stops.count());
  EXPECT_TRUE(modal_->boxes.empty());
}

TEST_F(MainWindowTest, PlayAgainStartsOverAndWritesNoFile) {
  WriteBytes(Path("sample.mml"), sample_);
  Choose(Path("sample.mml"));
  frm_->actPlay->trigger();
  frm_->actPlay->trigger();
  ASSERT_EQ(2, Log().size());
  EXPECT_TRUE(IsPlayLine(Log()[0])) << Log()[0].toStdString();
  EXPECT_TRUE(IsPlayLine(Log()[1])) << Log()[1].toStdString();
  EXPECT_EQ(QStringList({"sample.mml"}), Files());
  EXPECT_TRUE(modal_->boxes.empty());
  frm_->actStop->trigger();
  frm_->actStop->trigger();  // nothing left to stop
  frm_->actPlay->trigger();
  frm_->close();  // whatever still sounds goes with the window
}

TEST_F(MainWindowTest, InMemoryCompilesFailAsTheCompileCommandDoes) {
  WriteBytes(Path("bad.mml"), kBadMml);
  for (const InMemoryCommand& c : kInMemoryCommands) {
    SCOPED_TRACE(c.name);
    QAction* command = frm_.get()->*c.action;
    modal_->boxes.clear();
    frm_->Memo1->setPlainText("earlier line");
    Choose(Path("bad.mml"));
    const std::size_t dialogs = modal_->dialogs.size();
    modal_->chosenFile = Path("out");  // should a save dialog come, it gets a name
    command->trigger();
    EXPECT_EQ(kBadLog, Log());
    EXPECT_EQ(dialogs, modal_->dialogs.size());  // a piece that fails asks for no name
    EXPECT_TRUE(modal_->boxes.empty());

    Choose(Path("gone.mml"));
    command->trigger();
    ASSERT_EQ(1u, modal_->boxes.size());
    EXPECT_EQ(QMessageBox::Critical, modal_->boxes[0].icon);
    EXPECT_EQ(OpenError(Path("gone.mml")), modal_->boxes[0].text);
    EXPECT_EQ(kBadLog, Log());
  }
  EXPECT_EQ(QStringList({"bad.mml"}), Files());
}

TEST_F(MainWindowTest, ExportWritesWavAndMidiFiles) {
  WriteBytes(Path("sample.mml"), sample_);
  Choose(Path("sample.mml"));
  modal_->chosenFile = Path("out.wav");
  frm_->actExportWav->trigger();
  modal_->chosenFile = Path("out.mid");
  frm_->actExportMidi->trigger();
  EXPECT_EQ(QStringList({"WAVファイルの書き出しが終わりました。",
                         "MIDIファイルの書き出しが終わりました。"}),
            Log());
  EXPECT_TRUE(modal_->boxes.empty());
  EXPECT_EQ(QStringList({"out.mid", "out.wav", "sample.mml"}), Files());  // and no .qkt

  const std::string wav = ReadBytes(Path("out.wav"));
  ASSERT_GT(wav.size(), 44u);  // the sound follows the header
  EXPECT_EQ("RIFF", wav.substr(0, 4));
  EXPECT_EQ("WAVE", wav.substr(8, 4));
  EXPECT_EQ("fmt ", wav.substr(12, 4));
  EXPECT_EQ(1u, LittleEndian(wav, 20, 2));  // PCM
  EXPECT_EQ(1u, LittleEndian(wav, 22, 2));  // mono
  EXPECT_EQ(22050u, LittleEndian(wav, 24, 4));
  EXPECT_EQ(16u, LittleEndian(wav, 34, 2));
  const std::string midi = ReadBytes(Path("out.mid"));
  EXPECT_EQ("MThd", midi.substr(0, 4));
  EXPECT_NE(std::string::npos, midi.find("MTrk"));

  ASSERT_EQ(3u, modal_->dialogsSeen.size());  // the open dialog, then the two saves
  const DialogSeen& wavDialog = modal_->dialogsSeen[1];
  EXPECT_EQ(QFileDialog::AcceptSave, wavDialog.acceptMode);
  EXPECT_EQ("wav", wavDialog.defaultSuffix);
  EXPECT_EQ(QStringList({"WAVファイル(*.wav)"}), wavDialog.filters);
  const DialogSeen& midiDialog = modal_->dialogsSeen[2];
  EXPECT_EQ(QFileDialog::AcceptSave, midiDialog.acceptMode);
  EXPECT_EQ("mid", midiDialog.defaultSuffix);
  EXPECT_EQ(QStringList({"MIDIファイル(*.mid)"}), midiDialog.filters);
}

TEST_F(MainWindowTest, CancelledOrUncreatableExportWritesNothing) {
  struct Case {
    QAction* TfrmMain::*action;
    const char* target;  // empty: the user cancels
  };
  const Case cases[] = {
      {&TfrmMain::actExportWav, ""},
      {&TfrmMain::actExportMidi, ""},
      {&TfrmMain::actExportWav, "nowhere/out.wav"},
      {&TfrmMain::actExportMidi, "nowhere/out.mid"},
  };
  WriteBytes(Path("sample.mml"), sample_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Choose(Path("sample.mml"));
    modal_->boxes.clear();
    const QString target = *c.target == '\0' ? QString() : Path(c.target);
    modal_->chosenFile = target;
    (frm_.get()->*c.action)->trigger();
    if (target.isEmpty()) {
      EXPECT_TRUE(modal_->boxes.empty());
    } else {
      ASSERT_EQ(1u, modal_->boxes.size());
      EXPECT_EQ(QMessageBox::Critical, modal_->boxes[0].icon);
      EXPECT_EQ("ファイル " + target + " を作成できません", modal_->boxes[0].text);
    }
    EXPECT_EQ(QStringList(), Log());
  }
  EXPECT_EQ(QStringList({"sample.mml"}), Files());
  EXPECT_FALSE(QDir(Path("nowhere")).exists());
}

TEST_F(MainWindowTest, ViewQktShowsMmlThatCompilesBack) {
  frm_->Memo1->setPlainText("earlier line");
  modal_->chosenFile = KESTRUNE_TEST_DATA "/sample.qkt";
  frm_->actViewQkt->trigger();
  const QStringList mml = Log();
  ASSERT_GE(mml.size(), 2);
  EXPECT_EQ("#TITLE \"Sample\"", mml[0]);
  EXPECT_TRUE(mml[1].startsWith("A\tt150")) << mml[1].toStdString();
  EXPECT_FALSE(frm_->Memo1->toPlainText().contains('\r'));
  EXPECT_FALSE(mml.back().isEmpty());  // the last line's break makes no empty line
  EXPECT_TRUE(modal_->boxes.empty());
  ASSERT_EQ(1u, modal_->dialogsSeen.size());
  EXPECT_EQ(QFileDialog::AcceptOpen, modal_->dialogsSeen[0].acceptMode);
  EXPECT_EQ(QStringList({"QKTファイル(*.qkt)"}), modal_->dialogsSeen[0].filters);

  // What the log shows is the piece: compiled, it gives the file again.
  WriteBytes(Path("shown.mml"), mml.join("\r\n").toUtf8());
  Choose(Path("shown.mml"));
  frm_->actCompile->trigger();
  EXPECT_EQ(ReadBytes(KESTRUNE_TEST_DATA "/sample.qkt"), ReadBytes(Path("shown.qkt")));
}

TEST_F(MainWindowTest, ViewQktAddsWhatTheMmlCannotKeep) {
  // A quote inside the title has no place between the title line's quotes.
  const std::string blocks = ReadBytes(KESTRUNE_TEST_DATA "/sample.qkt").substr(6);
  WriteBytes(Path("quote.qkt"), QByteArray::fromStdString("a\"b" + blocks));
  modal_->chosenFile = Path("quote.qkt");
  frm_->actViewQkt->trigger();
  const QStringList log = Log();
  ASSERT_GE(log.size(), 4);
  EXPECT_EQ("#TITLE \"ab\"", log[0]);
  EXPECT_TRUE(log[2].startsWith("B\t")) << log[2].toStdString();
  ASSERT_EQ(5, log.size()) << log.join('\n').toStdString();
  EXPECT_TRUE(log[3].contains('"')) << log[3].toStdString();  // the quote left out
  // and so the MML cannot give the same bytes back
  EXPECT_TRUE(log[4].contains("同じバイト列にはなりません")) << log[4].toStdString();
}

TEST_F(MainWindowTest, ViewQktOfABadFileSaysWhy) {
  WriteBytes(Path("cut.qkt"), QByteArray::fromStdString(
                                  ReadBytes(KESTRUNE_TEST_DATA "/sample.qkt").substr(0, 11)));
  frm_->Memo1->setPlainText("earlier line");
  modal_->chosenFile = Path("cut.qkt");
  frm_->actViewQkt->trigger();
  EXPECT_EQ(QStringList({"QKTファイルを読めません：", "offset 11: expected a block body code or SI, found the end of the file"}), Log());
  EXPECT_TRUE(modal_->boxes.empty());

  modal_->chosenFile = Path("gone.qkt");
  frm_->actViewQkt->trigger();
  ASSERT_EQ(1u, modal_->boxes.size());
  EXPECT_EQ(OpenError(Path("gone.qkt")), modal_->boxes[0].text);
  modal_->chosenFile = "";  // cancelled
  frm_->actViewQkt->trigger();
  EXPECT_EQ(1u, modal_->boxes.size());
  EXPECT_EQ(QStringList({"QKTファイルを読めません：", "offset 11: expected a block body code or SI, found the end of the file"}), Log());
}

TEST(ApplicationTitle, ComesFromTheProgramFileName) {
  EXPECT_EQ("Kestrune", ApplicationTitle("/usr/bin/kestrune"));
  EXPECT_EQ("Kestrune", ApplicationTitle("C:/Program Files/KESTRUNE.EXE"));
  EXPECT_EQ("Kestrune", ApplicationTitle("kestrune.old.exe"));
}

}  // namespace
