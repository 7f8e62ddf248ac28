#include "uMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QDropEvent>
#include <QUrl>
#include <QTextBlock>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QToolTip>
#include <QHelpEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "uAllocHook.h"
#include "uCheck.h"
#include "uCp932Text.h"
#include "uDocument.h"
#include "uFrontEnd.h"
#include "uHelpViewer.h"
#include "uMidiFile.h"
#include "uMidiFixture.h"
#include "uMidiImportText.h"
#include "uPieceGen.h"
#include "uQtApplication.h"
#include "uMmlEditor.h"
#include "uPianoRoll.h"
#include "uRender.h"

// Failures show texts, not their UTF-16 code units; gtest finds this by ADL.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Stands in for the sound card: remembers what it was given to play.
class TFakeAudio : public TAudioOutput {
 public:
  bool Start(std::vector<int16_t> pcm, int) override {
    samples = pcm.size();
    playing = true;
    ++starts;
    return true;
  }
  void Stop() override { playing = false; }
  bool IsPlaying() const override { return playing; }
  long long PlayedUSecs() const override { return played; }

  std::size_t samples = 0;
  long long played = 0;  // microseconds of sound out so far
  bool playing = false;
  int starts = 0;
};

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
    // A file name's '<' is shown as such in every box.
    EXPECT_EQ(Qt::PlainText, box.textFormat()) << box.text().toStdString();
    for (QAbstractButton* button : box.buttons()) seen.buttons << button->text();
    if (box.defaultButton() != nullptr) seen.defaultButton = box.defaultButton()->text();
    if (box.escapeButton() != nullptr) seen.escapeButton = box.escapeButton()->text();
    boxes.push_back(seen);
    if (answers.empty()) return QMessageBox::Ok;
    const QMessageBox::StandardButton answer = answers.front();
    answers.pop_front();
    return answer;
  }
  int Run(QDialog& dialog) override {
    ++ownDialogs;
    return answerDialog ? answerDialog(dialog) : QDialog::Rejected;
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
  std::function<int(QDialog&)> answerDialog;  // the window's own dialogs; none: cancelled
  int ownDialogs = 0;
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
    auto audio = std::make_unique<TFakeAudio>();
    audio_ = audio.get();
    frm_ = std::make_unique<TfrmMain>(std::move(modal), std::move(audio));
    sample_ = QByteArray::fromStdString(ReadBytes(KESTRUNE_TEST_DATA "/sample.mml"));
  }

  QString Path(const QString& name) const { return dir_.filePath(name); }
  // The window's parts, by the names the user's tools see.
  template <typename T>
  T* Find(const char* name) const {
    T* found = frm_->findChild<T*>(name);
    EXPECT_NE(nullptr, found) << name;
    return found;
  }
  QAction* Act(const char* name) const { return Find<QAction>(name); }
  QPlainTextEdit* Editor() const { return Find<QPlainTextEdit>("edtMml"); }
  QStringList Log() const {
    const QString text = Find<QPlainTextEdit>("Memo1")->toPlainText();
    return text.isEmpty() ? QStringList() : text.split('\n');
  }
  // The user picks a file in the open dialog.
  void Choose(const QString& path) {
    modal_->chosenFile = path;
    Act("actLoad")->trigger();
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
  TFakeAudio* audio_ = nullptr;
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
  EXPECT_EQ("", Find<QLabel>("lblFileName")->text());
  EXPECT_EQ(QStringList(), Log());
}

TEST_F(MainWindowTest, ComponentsAndMenusAsTheUserSeesThem) {
  EXPECT_EQ("Kestrune", frm_->windowTitle());
  for (const char* name : {"Panel1", "Label1", "lblFileName", "Memo1", "MainMenu1",
                           "ActionList1", "actLoad", "actExit", "actCompile", "actAbout",
                           "OpenDialog1", "mnuFile", "mnuSeparator1", "mnuHelp"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(nullptr, frm_->findChild<QObject*>(name));
  }
  EXPECT_EQ("File:", Find<QLabel>("Label1")->text());
  EXPECT_EQ("検索：", Find<QWidget>("pnlFind")->findChild<QLabel*>()->text());
  EXPECT_EQ("ピアノロール", Find<QDockWidget>("dockRoll")->windowTitle());
  // What a screen reader calls the parts a user works with.
  for (const char* name : {"edtMml", "rollNotes", "Memo1", "lblCheck", "edtFind"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Find<QWidget>(name)->accessibleName().isEmpty());
  }
  EXPECT_TRUE(Find<QPlainTextEdit>("Memo1")->isReadOnly());

  QStringList bar;
  for (QAction* item : Find<QMenuBar>("MainMenu1")->actions()) bar << item->text();
  EXPECT_EQ(QStringList({"ファイル(&F)", "編集(&E)", "表示(&V)", "コンパイル!(&C)", "再生(&P)",
                         "カーソルから再生(&R)", "停止(&S)", "ヘルプ(&H)"}),
            bar);
  // The command itself stands on the bar: a click runs it, no menu opens.
  EXPECT_TRUE(Find<QMenuBar>("MainMenu1")->actions().contains(Act("actCompile")));
  EXPECT_EQ(nullptr, Act("actCompile")->menu());
  QStringList file;
  for (QAction* item : Find<QMenu>("mnuFile")->actions()) file << item->text();
  EXPECT_EQ(QStringList({"新規作成(&N)", "新規作成(テンプレート)(&T)", "MMLファイルの読み込み(&L)...",
                         "最近使ったファイル(&R)",
                         "上書き保存(&S)", "名前を付けて保存(&A)...", "",
                         "WAVファイルに書き出す(&W)...", "MIDIファイルに書き出す(&M)...",
                         "RTTTLファイルに書き出す(&T)...", "QKTファイルを表示(&V)...", "MIDIファイルの取り込み(&I)...", "",
                         "終了(&X)"}),
            file);
  const QList<QAction*> help = Find<QMenu>("mnuHelp")->actions();
  ASSERT_EQ(3, help.size());
  EXPECT_EQ(Act("actGuide"), help[0]);
  EXPECT_TRUE(help[1]->isSeparator());
  EXPECT_EQ(Act("actAbout"), help[2]);
  EXPECT_EQ("MMLの書き方(&M)...", Act("actGuide")->text());
  EXPECT_EQ("バージョン情報(&A)...", Act("actAbout")->text());
  EXPECT_EQ(QKeySequence(Qt::Key_F9), Act("actCompile")->shortcut());

  QFileDialog* dialog = Find<QFileDialog>("OpenDialog1");
  EXPECT_EQ("MMLファイルの読み込み", dialog->windowTitle());
  EXPECT_EQ("mml", dialog->defaultSuffix());
  EXPECT_EQ(QStringList({"MMLファイル(*.mml)", "すべてのファイル(*)"}), dialog->nameFilters());
  EXPECT_EQ("MMLファイル(*.mml)", dialog->selectedNameFilter());
  EXPECT_EQ(QFileDialog::AnyFile, dialog->fileMode());
}

TEST_F(MainWindowTest, CompileBeforeChoosingAFileShowsTheOpenError) {
  Find<QPlainTextEdit>("Memo1")->setPlainText("earlier line");
  Act("actCompile")->trigger();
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
  EXPECT_EQ(Path("first.mml"), Find<QLabel>("lblFileName")->text());
  EXPECT_EQ(2u, modal_->dialogs.size());
  EXPECT_EQ(Find<QFileDialog>("OpenDialog1"), modal_->dialogs[0]);
}

TEST_F(MainWindowTest, SuccessesPileUpThreeLinesEach) {
  WriteBytes(Path("sample.mml"), sample_);
  Choose(Path("sample.mml"));
  Act("actCompile")->trigger();
  EXPECT_EQ(QStringList(std::begin(kSampleLog), std::end(kSampleLog)), Log());
  EXPECT_EQ(ReadBytes(KESTRUNE_TEST_DATA "/sample.qkt"), ReadBytes(Path("sample.qkt")));

  Act("actCompile")->trigger();
  EXPECT_EQ(6, Log().size());
  EXPECT_EQ(kSampleLog[0], Log()[3]);
  EXPECT_TRUE(modal_->boxes.empty());
}

TEST_F(MainWindowTest, FailureLeavesExactlyTwoLinesAndNoFile) {
  WriteBytes(Path("sample.mml"), sample_);
  WriteBytes(Path("bad.mml"), "#TITLE \"x\"\r\nA\tt150 c\r\nB\tc q\r\n");
  Choose(Path("sample.mml"));
  Act("actCompile")->trigger();
  Choose(Path("bad.mml"));
  Act("actCompile")->trigger();
  EXPECT_EQ(QStringList({"Error:(2)不明なコマンドです。",
                         "エラーが発生しました。QKTファイルは作成されませんでした。"}),
            Log());
  EXPECT_EQ("<missing>", ReadBytes(Path("bad.qkt")));
}

TEST_F(MainWindowTest, NoTitleWarnsAndLeavesTheOldFile) {
  WriteBytes(Path("untitled"), "A\tt150 c\r\n");
  WriteBytes(Path("untitled.qkt"), "old melody");
  Choose(Path("untitled"));
  Act("actCompile")->trigger();
  EXPECT_EQ(QStringList({"警告：タイトルがありません。"}), Log());
  EXPECT_EQ("old melody", ReadBytes(Path("untitled.qkt")));
}

TEST_F(MainWindowTest, NameWithoutExtensionGetsQktAppended) {
  WriteBytes(Path("piece.v2"), sample_);  // only the last dot's text is replaced
  WriteBytes(Path("noext"), sample_);
  Choose(Path("piece.v2"));
  Act("actCompile")->trigger();
  Choose(Path("noext"));
  Act("actCompile")->trigger();
  EXPECT_EQ(ReadBytes(KESTRUNE_TEST_DATA "/sample.qkt"), ReadBytes(Path("piece.qkt")));
  EXPECT_EQ(ReadBytes(KESTRUNE_TEST_DATA "/sample.qkt"), ReadBytes(Path("noext.qkt")));
}

TEST_F(MainWindowTest, UncreatableOutputKeepsTitleAndSizeLines) {
  WriteBytes(Path("sample.mml"), sample_);
  ASSERT_TRUE(QDir(dir_.path()).mkdir("sample.qkt"));  // the name is a folder
  Choose(Path("sample.mml"));
  Act("actCompile")->trigger();
  ASSERT_EQ(1u, modal_->boxes.size());
  EXPECT_EQ(QMessageBox::Critical, modal_->boxes[0].icon);
  EXPECT_EQ("ファイル " + Path("sample.qkt") + " を作成できません\nIs a directory", modal_->boxes[0].text);
  EXPECT_EQ(QStringList({kSampleLog[0], kSampleLog[1]}), Log());
}

// MML saved as piece.qkt would be replaced by its own melody file: refused,
// with the file left as it was.
TEST_F(MainWindowTest, CompileRefusesToWriteOverTheSource) {
  WriteBytes(Path("piece.qkt"), sample_);
  Choose(Path("piece.qkt"));
  Act("actCompile")->trigger();
  ASSERT_EQ(1u, modal_->boxes.size());
  EXPECT_EQ(QMessageBox::Critical, modal_->boxes[0].icon);
  EXPECT_EQ("ファイル " + Path("piece.qkt") + " は元のファイルそのものなので書き込みません",
            modal_->boxes[0].text);
  EXPECT_EQ(sample_, QByteArray::fromStdString(ReadBytes(Path("piece.qkt"))));
}

TEST_F(MainWindowTest, MissingFileShowsTheOpenErrorAndTheProgramGoesOn) {
  Choose(Path("gone.mml"));
  Act("actCompile")->trigger();
  ASSERT_EQ(1u, modal_->boxes.size());
  EXPECT_EQ(OpenError(Path("gone.mml")), modal_->boxes[0].text);
  EXPECT_EQ(QStringList(), Log());

  WriteBytes(Path("gone.mml"), sample_);  // the file is read afresh each time
  Act("actCompile")->trigger();
  EXPECT_EQ(3, Log().size());
}

TEST_F(MainWindowTest, FileThatVanishesOrIsNoPlainFileShowsTheOpenError) {
  WriteBytes(Path("sample.mml"), sample_);
  Choose(Path("sample.mml"));
  ASSERT_TRUE(QFile::remove(Path("sample.mml")));  // between choosing and compiling
  Act("actCompile")->trigger();
  Choose(dir_.path());
  Act("actCompile")->trigger();
  ASSERT_EQ(0, mkfifo(Path("pipe.mml").toLocal8Bit().constData(), 0600));
  Choose(Path("pipe.mml"));  // no writer will ever come
  Act("actCompile")->trigger();
  // A folder and a pipe are refused when opened, and not taken: the
  // compile after each still reads the file before them.
  ASSERT_EQ(5u, modal_->boxes.size());
  EXPECT_EQ(OpenError(Path("sample.mml")), modal_->boxes[0].text);
  EXPECT_EQ(OpenError(dir_.path()) + '\n' + QString::fromStdString(SystemErrorText(EISDIR)),
            modal_->boxes[1].text);
  EXPECT_EQ(OpenError(Path("sample.mml")), modal_->boxes[2].text);
  EXPECT_EQ(OpenError(Path("pipe.mml")) + '\n' + QString::fromStdString(SystemErrorText(EPERM)),
            modal_->boxes[3].text);
  EXPECT_EQ(OpenError(Path("sample.mml")), modal_->boxes[4].text);
  EXPECT_EQ(QStringList(), Log());
}

TEST_F(MainWindowTest, MemoryExhaustedIsReportedAndTheWindowGoesOn) {
  WriteBytes(Path("big.mml"), "#TITLE \"x\"\nA\tt150 " + QByteArray(4 << 20, 'c'));
  Choose(Path("big.mml"));
  ASSERT_EQ(1u, modal_->boxes.size());  // too large for the editor: F9 reads the file
  modal_->boxes.clear();
  {
    TFailLargeAllocations outOfMemory(1 << 20);
    Act("actCompile")->trigger();
  }
  ASSERT_EQ(1u, modal_->boxes.size());
  EXPECT_EQ(QMessageBox::Critical, modal_->boxes[0].icon);
  EXPECT_EQ("メモリが不足しています。", modal_->boxes[0].text);
  EXPECT_EQ("<missing>", ReadBytes(Path("big.qkt")));

  Act("actCompile")->trigger();
  EXPECT_EQ(3, Log().size());
}

TEST_F(MainWindowTest, F9RunsTheCompile) {
  WriteBytes(Path("sample.mml"), sample_);
  Choose(Path("sample.mml"));
  frm_->show();
  QApplication::setActiveWindow(frm_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(frm_.get()));
  QTest::keyClick(Find<QPlainTextEdit>("Memo1"), Qt::Key_F9);
  EXPECT_EQ(3, Log().size());
}

TEST_F(MainWindowTest, VersionBoxAndExit) {
  frm_->show();
  Act("actAbout")->trigger();
  ASSERT_EQ(1u, modal_->boxes.size());
  const BoxSeen& box = modal_->boxes[0];
  EXPECT_EQ(QMessageBox::NoIcon, box.icon);
  EXPECT_EQ("バージョン情報", box.caption);
  EXPECT_EQ("Kestrune Version 0.1", box.text.split('\n').value(0));
  EXPECT_EQ(QStringList({"OK"}), box.buttons);

  Act("actExit")->trigger();
  EXPECT_FALSE(frm_->isVisible());
}

// Every item of the menus, and the key that runs it; Qt shows the key
// beside the item. The ones with none are here too, so that one added
// without a thought shows.
struct MenuKeyCase {
  const char* action;
  QKeySequence key;
};

TEST_F(MainWindowTest, EveryMenuItemHasItsKeyAndNoKeyServesTwo) {
  const MenuKeyCase cases[] = {
      {"actNew", QKeySequence(Qt::CTRL | Qt::Key_N)},
      {"actNewTemplate", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
      {"actLoad", QKeySequence(Qt::CTRL | Qt::Key_O)},
      {"actSave", QKeySequence(Qt::CTRL | Qt::Key_S)},
      {"actSaveAs", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
      {"actExportWav", QKeySequence()},
      {"actExportMidi", QKeySequence()},
      {"actExportRtttl", QKeySequence()},
      {"actViewQkt", QKeySequence()},
      {"actImportMidi", QKeySequence()},
      {"actExit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
      {"actUndo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
      {"actRedo", QKeySequence(QKeySequence::Redo)},
      {"actCut", QKeySequence(Qt::CTRL | Qt::Key_X)},
      {"actCopy", QKeySequence(Qt::CTRL | Qt::Key_C)},
      {"actPaste", QKeySequence(Qt::CTRL | Qt::Key_V)},
      {"actSelectAll", QKeySequence(Qt::CTRL | Qt::Key_A)},
      {"actFind", QKeySequence(Qt::CTRL | Qt::Key_F)},
      {"actNextMark", QKeySequence(Qt::Key_F8)},
      {"actChooseFix", QKeySequence(Qt::CTRL | Qt::Key_Period)},
      {"actApplySafeFixes", QKeySequence()},
      {"actShowRoll", QKeySequence()},
      {"actCompile", QKeySequence(Qt::Key_F9)},
      {"actPlay", QKeySequence(Qt::Key_F5)},
      {"actPlayFromCursor", QKeySequence(Qt::SHIFT | Qt::Key_F5)},
      {"actStop", QKeySequence(Qt::Key_Escape)},
      {"actGuide", QKeySequence(Qt::Key_F1)},
      {"actAbout", QKeySequence()},
  };
  QStringList inMenus;
  QList<QKeySequence> keys;
  std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& items) {
    for (QAction* item : items) {
      if (item->isSeparator()) continue;
      if (item->menu() != nullptr) {
        if (item->menu()->objectName() != "mnuRecent") walk(item->menu()->actions());
        continue;
      }
      inMenus << item->objectName();
      for (const QKeySequence& key : item->shortcuts()) {
        EXPECT_FALSE(keys.contains(key)) << key.toString().toStdString() << " twice";
        keys << key;
      }
    }
  };
  walk(Find<QMenuBar>("MainMenu1")->actions());
  QStringList expected;
  for (const MenuKeyCase& c : cases) {
    SCOPED_TRACE(c.action);
    expected << c.action;
    EXPECT_EQ(c.key, Act(c.action)->shortcut());
  }
  inMenus.sort();
  expected.sort();
  EXPECT_EQ(expected, inMenus);
}

TEST_F(MainWindowTest, CtrlOOpensF1ShowsTheGuideAndCtrlQQuits) {
  frm_->show();
  QApplication::setActiveWindow(frm_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(frm_.get()));
  QTest::keyClick(Editor(), Qt::Key_O, Qt::ControlModifier);
  ASSERT_EQ(1u, modal_->dialogsSeen.size());
  EXPECT_EQ("MMLファイルの読み込み", modal_->dialogsSeen[0].caption);
  QTest::keyClick(Editor(), Qt::Key_F1);
  auto* guide = frm_->findChild<THelpViewer*>("frmGuide");
  ASSERT_NE(nullptr, guide);
  EXPECT_TRUE(guide->isVisible());
  QApplication::setActiveWindow(frm_.get());
  QTest::keyClick(Editor(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(frm_->isVisible());
}

TEST_F(MainWindowTest, NewFromTheTemplateIsAnUnsavedPieceThatPlays) {
  frm_->show();
  Act("actNewTemplate")->trigger();
  const QStringList lines = Editor()->toPlainText().split('\n');
  ASSERT_EQ(2, lines.size());
  EXPECT_TRUE(lines[0].startsWith("#TITLE \""));
  EXPECT_TRUE(lines[1].startsWith("A\t"));
  EXPECT_EQ("無題[*] - Kestrune", frm_->windowTitle());
  EXPECT_TRUE(frm_->isWindowModified());
  Act("actPlay")->trigger();
  EXPECT_EQ(1, audio_->starts) << Log().join('\n').toStdString();
  // The plain new piece is still there, and empty.
  Editor()->document()->setModified(false);
  Act("actNew")->trigger();
  EXPECT_EQ("", Editor()->toPlainText());
}

// The piece's file as the editor holds it: UTF-8, LF, no last line break.
QString GuidePieceText(const char* name) {
  std::string bytes;
  EXPECT_TRUE(ReadGuidePiece(name, bytes)) << name;
  QString text = QString::fromStdString(Cp932ToUtf8(bytes)).remove('\r');
  if (text.endsWith('\n')) text.chop(1);
  return text;
}

TEST_F(MainWindowTest, TheGuideOpensBesideTheEditorAndAClickOpensItsPiece) {
  frm_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frm_.get()));
  Act("actGuide")->trigger();
  auto* guide = frm_->findChild<THelpViewer*>("frmGuide");
  ASSERT_NE(nullptr, guide);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(guide));
  EXPECT_EQ("MMLの書き方", guide->windowTitle());
  EXPECT_FALSE(guide->isModal());  // the editor stays at hand
  QTextBrowser* browser = Find<QTextBrowser>("txtGuide");
  const QString shown = browser->toPlainText();
  for (const char* topic : {"トラック行", "タブ", "o4 c", "o6 b", "94", "107", "125", "150"}) {
    EXPECT_TRUE(shown.contains(topic)) << topic;
  }
  EXPECT_EQ(0, modal_->boxes.size());

  // A click on the link, where the user sees it.
  QTextCursor link = browser->document()->find("エディタで開く");
  while (!link.isNull() && !link.charFormat().isAnchor()) {
    link = browser->document()->find("エディタで開く", link);  // the text that tells of the links
  }
  ASSERT_FALSE(link.isNull());
  EXPECT_EQ("piece:mary.mml", link.charFormat().anchorHref());
  QTextCursor inside(browser->document());
  inside.setPosition(link.selectionStart() + 2);
  browser->setTextCursor(inside);
  browser->ensureCursorVisible();
  QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier,
                    browser->cursorRect(inside).center());
  EXPECT_EQ(GuidePieceText("mary.mml"), Editor()->toPlainText());
  EXPECT_EQ("mary.mml[*] - Kestrune", frm_->windowTitle());
  EXPECT_TRUE(frm_->isWindowModified());  // unsaved: saving asks where
  EXPECT_TRUE(guide->isVisible());        // the guide stays open
  Act("actPlay")->trigger();
  EXPECT_EQ(1, audio_->starts) << Log().join('\n').toStdString();

  // Every piece it links opens, and compiles in the editor.
  const QString html = browser->toHtml();
  for (const char* name : {"kaeru.mml", "chocho.mml", "yorokobi.mml"}) {
    SCOPED_TRACE(name);
    Editor()->document()->setModified(false);
    emit browser->anchorClicked(QUrl(QString("piece:") + name));
    EXPECT_EQ(GuidePieceText(name), Editor()->toPlainText());
    Act("actPlay")->trigger();
  }
  EXPECT_EQ(4, audio_->starts) << Log().join('\n').toStdString();

  // A name the guide has no piece of changes nothing.
  Editor()->document()->setModified(false);
  const QString before = Editor()->toPlainText();
  for (const char* url : {"piece:none.mml", "piece:../guide/mary.mml", "piece:"}) {
    emit browser->anchorClicked(QUrl(url));
    EXPECT_EQ(before, Editor()->toPlainText()) << url;
  }
}

const char kBadMml[] = "#TITLE \"x\"\r\nA\tt150 c\r\nB\tc q\r\n";
const QStringList kBadLog = {"Error:(2)不明なコマンドです。",
                             "エラーが発生しました。QKTファイルは作成されませんでした。"};

// The commands that compile the editor's text in memory before they go on.
const char* const kInMemoryCommands[] = {"actPlay", "actPlayFromCursor", "actExportWav",
                                         "actExportMidi"};

// width bytes at offset, least significant first, as RIFF stores numbers.
uint32_t LittleEndian(const std::string& bytes, std::size_t offset, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    value = value << 8 | static_cast<unsigned char>(bytes.at(offset + i));
  }
  return value;
}

TEST_F(MainWindowTest, PlayStopExportAndViewCommands) {
  for (const char* name : {"actPlay", "actPlayFromCursor", "actStop", "actExportWav",
                           "actExportMidi", "actViewQkt"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(nullptr, frm_->findChild<QAction*>(name));
  }
  EXPECT_EQ(nullptr, Act("actPlay")->menu());  // straight on the bar, like compile
  EXPECT_EQ(nullptr, Act("actStop")->menu());
  EXPECT_EQ(QKeySequence(Qt::Key_F5), Act("actPlay")->shortcut());
  EXPECT_EQ(QKeySequence(Qt::SHIFT | Qt::Key_F5), Act("actPlayFromCursor")->shortcut());
  EXPECT_EQ(QKeySequence(Qt::Key_Escape), Act("actStop")->shortcut());
  EXPECT_EQ(QKeySequence(Qt::Key_F9), Act("actCompile")->shortcut());
}

TEST_F(MainWindowTest, F5PlaysAndEscStops) {
  WriteBytes(Path("sample.mml"), sample_);
  Choose(Path("sample.mml"));
  frm_->show();
  QApplication::setActiveWindow(frm_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(frm_.get()));
  QTest::keyClick(Find<QPlainTextEdit>("Memo1"), Qt::Key_F5);
  EXPECT_EQ(QStringList({"再生中：Sample"}), Log());
  EXPECT_TRUE(audio_->playing);
  EXPECT_GT(audio_->samples, 0u);
  QTest::keyClick(Find<QPlainTextEdit>("Memo1"), Qt::Key_Escape);
  EXPECT_FALSE(audio_->playing);
  EXPECT_EQ(QStringList({"再生中：Sample", "停止しました。"}), Log());
  EXPECT_TRUE(modal_->boxes.empty());
}

// The sound's own end is said as Esc says a stop, so the log never shows a
// piece as playing after it has ended.
TEST_F(MainWindowTest, TheEndOfTheSoundIsSaidInTheLog) {
  WriteBytes(Path("sample.mml"), sample_);
  Choose(Path("sample.mml"));
  audio_->played = 600000;
  Act("actPlay")->trigger();
  auto* roll = frm_->findChild<TPianoRoll*>("rollNotes");
  EXPECT_EQ(48 + 24, roll->Playhead());
  EXPECT_FALSE(QTest::qWaitFor([&] { return Log().size() > 1; }, 200));  // still sounding
  audio_->playing = false;  // the last note has ended
  EXPECT_TRUE(QTest::qWaitFor([&] { return Log().size() > 1; }, 2000));
  EXPECT_EQ(QStringList({"再生中：Sample", "停止しました。"}), Log());
  EXPECT_EQ(-1, roll->Playhead());
  Act("actStop")->trigger();  // nothing left to stop
  Act("actPlay")->trigger();  // and a stop by hand is said once, not again at the end
  Act("actStop")->trigger();
  QTest::qWait(100);
  EXPECT_EQ(QStringList({"再生中：Sample", "停止しました。", "再生中：Sample", "停止しました。"}), Log());
}

TEST_F(MainWindowTest, PlayAgainStartsOverAndWritesNoFile) {
  WriteBytes(Path("sample.mml"), sample_);
  Choose(Path("sample.mml"));
  Act("actPlay")->trigger();
  const std::size_t whole = audio_->samples;
  Act("actPlay")->trigger();
  EXPECT_EQ(2, audio_->starts);
  EXPECT_EQ(whole, audio_->samples);  // from the start again
  EXPECT_EQ(QStringList({"再生中：Sample", "再生中：Sample"}), Log());
  EXPECT_EQ(QStringList({"sample.mml"}), Files());
  EXPECT_TRUE(modal_->boxes.empty());
  Act("actStop")->trigger();
  Act("actStop")->trigger();  // nothing left to stop: no second line
  EXPECT_EQ(3, Log().size());
  Act("actPlay")->trigger();
  frm_->close();  // whatever still sounds goes with the window
  EXPECT_FALSE(audio_->playing);
}

TEST_F(MainWindowTest, NoSoundDeviceIsSaidInTheLog) {
  class TNoDevice : public TFakeAudio {
    bool Start(std::vector<int16_t>, int) override { return false; }
  };
  auto modal = std::make_unique<TScriptedModal>();
  TfrmMain frm(std::move(modal), std::make_unique<TNoDevice>());
  frm.findChild<QPlainTextEdit*>("edtMml")->setPlainText(QString::fromUtf8(sample_));
  frm.findChild<QAction*>("actPlay")->trigger();
  EXPECT_EQ("音声を再生できる装置がありません。",
            frm.findChild<QPlainTextEdit*>("Memo1")->toPlainText());
}

TEST_F(MainWindowTest, InMemoryCompilesFailAsTheCompileCommandDoes) {
  WriteBytes(Path("bad.mml"), kBadMml);
  Choose(Path("bad.mml"));
  for (const char* name : kInMemoryCommands) {
    SCOPED_TRACE(name);
    modal_->boxes.clear();
    Find<QPlainTextEdit>("Memo1")->setPlainText("earlier line");
    const std::size_t dialogs = modal_->dialogs.size();
    modal_->chosenFile = Path("out");  // should a save dialog come, it gets a name
    Act(name)->trigger();
    EXPECT_EQ(kBadLog, Log());
    EXPECT_EQ(dialogs, modal_->dialogs.size());  // a piece that fails asks for no name
    EXPECT_TRUE(modal_->boxes.empty());
    EXPECT_EQ(0, audio_->starts);
    EXPECT_EQ("3:5 不明なコマンドです。", Find<QLabel>("lblCheck")->text());
  }
  EXPECT_EQ(QStringList({"bad.mml"}), Files());
}

TEST_F(MainWindowTest, ExportWritesWavAndMidiFiles) {
  WriteBytes(Path("sample.mml"), sample_);
  Choose(Path("sample.mml"));
  modal_->chosenFile = Path("out.wav");
  Act("actExportWav")->trigger();
  modal_->chosenFile = Path("out.mid");
  Act("actExportMidi")->trigger();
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

// One track, which every format holds.
const char kOneTrack[] = "#TITLE \"One\"\r\nA\tt125 l8 o5 cdefg4\r\n";

TEST_F(MainWindowTest, CancelledOrUncreatableExportWritesNothing) {
  struct Case {
    const char* action;
    const char* target;  // empty: the user cancels
  };
  const Case cases[] = {
      {"actExportWav", ""},
      {"actExportMidi", ""},
      {"actExportRtttl", ""},
      {"actExportWav", "nowhere/out.wav"},
      {"actExportMidi", "nowhere/out.mid"},
      {"actExportRtttl", "nowhere/out.rtttl"},
  };
  WriteBytes(Path("sample.mml"), kOneTrack);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Choose(Path("sample.mml"));
    modal_->boxes.clear();
    const QString target = *c.target == '\0' ? QString() : Path(c.target);
    modal_->chosenFile = target;
    Act(c.action)->trigger();
    if (target.isEmpty()) {
      EXPECT_TRUE(modal_->boxes.empty());
    } else {
      ASSERT_EQ(1u, modal_->boxes.size());
      EXPECT_EQ(QMessageBox::Critical, modal_->boxes[0].icon);
      // The system's reason under the message, as kestrune-cli prints it.
      EXPECT_EQ("ファイル " + target + " を作成できません\nNo such file or directory", modal_->boxes[0].text);
    }
    EXPECT_EQ(QStringList(), Log());
  }
  EXPECT_EQ(QStringList({"sample.mml"}), Files());
  EXPECT_FALSE(QDir(Path("nowhere")).exists());
}

TEST_F(MainWindowTest, ExportRtttlWritesOneTrackOrSaysWhyBeforeAsking) {
  WriteBytes(Path("one.mml"), kOneTrack);
  Choose(Path("one.mml"));
  modal_->chosenFile = Path("out.rtttl");
  Act("actExportRtttl")->trigger();
  EXPECT_TRUE(modal_->boxes.empty());
  EXPECT_EQ(QStringList({"RTTTLファイルの書き出しが終わりました。"}), Log());
  EXPECT_EQ("One:d=8,o=5,b=125:c,d,e,f,4g\n", ReadBytes(Path("out.rtttl")));
  ASSERT_EQ(2u, modal_->dialogsSeen.size());
  EXPECT_EQ("rtttl", modal_->dialogsSeen[1].defaultSuffix);
  EXPECT_EQ(QStringList({"RTTTLファイル(*.rtttl)"}), modal_->dialogsSeen[1].filters);

  // A track RTTTL cannot hold: the reason, and no dialog.
  WriteBytes(Path("low.mml"), "#TITLE \"Low\"\r\nA\tt125 o5 c1&c4\r\n");
  Choose(Path("low.mml"));
  Find<QPlainTextEdit>("Memo1")->clear();
  const std::size_t dialogs = modal_->dialogsSeen.size();
  Act("actExportRtttl")->trigger();
  EXPECT_EQ(dialogs, modal_->dialogsSeen.size());
  EXPECT_EQ(0, modal_->ownDialogs);  // one track with notes: nothing to pick
  ASSERT_EQ(1u, modal_->boxes.size());
  EXPECT_EQ("トラックA 1小節目 1拍目の音符 o5c の長さ 1&4 はRTTTLの長さ（1、2、4、8、16、32とその付点）になりません", modal_->boxes[0].text);
  EXPECT_EQ(QStringList(), Log());
  EXPECT_EQ(QStringList({"low.mml", "one.mml", "out.rtttl"}), Files());
}

const char kKirakiraA[] =
    "kirakira:d=4,o=5,b=125:c,c,g,g,a,a,2g,f,f,e,e,d,d,2c,g,g,f,f,e,e,2d,g,g,f,f,e,e,2d,c,c,g,g,a,a,2g,f,f,e,e,d,d,2c\n";
const char kKirakiraB[] = "kirakira:d=2,o=4,b=125:c,e,f,c,f,c,g,c,c,f,c,g,c,f,c,g,c,e,f,c,f,c,g,c\n";

// The example's melody and accompaniment: the window asks which track, the
// first chosen; the one left out is a warning in the log; cancelled, nothing
// is asked or written.
TEST_F(MainWindowTest, ExportRtttlAsksTheTrackOfSeveralWithNotes) {
  Choose(KESTRUNE_TEST_DATA "/../../examples/kirakira.mml");
  struct Case {
    int row;  // the user's choice in the dialog; -1: cancelled
    const char* file;
    const char* text;
    const char* warning;
  };
  const Case cases[] = {
      {0, "a.rtttl", kKirakiraA, "警告：RTTTLにはトラックAだけを書き出しました。トラックBは書き出していません"},
      {1, "b.rtttl", kKirakiraB, "警告：RTTTLにはトラックBだけを書き出しました。トラックAは書き出していません"},
      {-1, "c.rtttl", "<missing>", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    Find<QPlainTextEdit>("Memo1")->clear();
    modal_->chosenFile = Path(c.file);
    const std::size_t dialogs = modal_->dialogsSeen.size();
    QStringList offered;
    QString title;
    modal_->answerDialog = [&](QDialog& dialog) {
      title = dialog.windowTitle();
      auto* list = dialog.findChild<QListWidget*>("lstVoices");
      EXPECT_NE(nullptr, list);
      if (list == nullptr) return int(QDialog::Rejected);
      for (int i = 0; i < list->count(); ++i) offered << list->item(i)->text();
      EXPECT_EQ(0, list->currentRow());  // the first, as the command line's default
      if (c.row < 0) return int(QDialog::Rejected);
      list->setCurrentRow(c.row);
      return int(QDialog::Accepted);
    };
    Act("actExportRtttl")->trigger();
    EXPECT_EQ(QStringList({"トラックA", "トラックB"}), offered);
    EXPECT_EQ("RTTTLファイルに書き出す", title);
    EXPECT_TRUE(modal_->boxes.empty());
    EXPECT_EQ(c.text, ReadBytes(Path(c.file)));
    if (c.warning == nullptr) {
      EXPECT_EQ(dialogs, modal_->dialogsSeen.size());  // no file asked for
      EXPECT_EQ(QStringList(), Log());
    } else {
      EXPECT_EQ(QStringList({c.warning, "RTTTLファイルの書き出しが終わりました。"}), Log());
    }
  }
  // Every other format holds every track, and asks nothing.
  modal_->answerDialog = nullptr;
  const int asked = modal_->ownDialogs;
  modal_->chosenFile = Path("k.mid");
  Act("actExportMidi")->trigger();
  EXPECT_EQ(asked, modal_->ownDialogs);
  EXPECT_EQ("MIDIファイルの書き出しが終わりました。", Log().back());
}

TEST_F(MainWindowTest, ViewQktShowsMmlThatCompilesBack) {
  Find<QPlainTextEdit>("Memo1")->setPlainText("earlier line");
  modal_->chosenFile = KESTRUNE_TEST_DATA "/sample.qkt";
  Act("actViewQkt")->trigger();
  const QStringList mml = Editor()->toPlainText().split('\n');
  ASSERT_GE(mml.size(), 2);
  EXPECT_EQ("#TITLE \"Sample\"", mml[0]);
  EXPECT_TRUE(mml[1].startsWith("A\tt150")) << mml[1].toStdString();
  EXPECT_FALSE(mml.back().isEmpty());  // the last line's break makes no empty line
  EXPECT_EQ(QStringList(), Log());     // nothing it cannot keep
  EXPECT_TRUE(modal_->boxes.empty());
  ASSERT_EQ(1u, modal_->dialogsSeen.size());
  EXPECT_EQ(QFileDialog::AcceptOpen, modal_->dialogsSeen[0].acceptMode);
  EXPECT_EQ(QStringList({"QKTファイル(*.qkt)"}), modal_->dialogsSeen[0].filters);
  // A new piece, not yet saved, named after the melody file.
  EXPECT_EQ("sample.mml", Find<QLabel>("lblFileName")->text());
  EXPECT_TRUE(frm_->isWindowModified());
  EXPECT_EQ("sample.mml[*] - Kestrune", frm_->windowTitle());

  // F9 asks where to save it first; compiled, it gives the file again.
  modal_->chosenFile = Path("shown.mml");
  Act("actCompile")->trigger();
  EXPECT_EQ(QFileDialog::AcceptSave, modal_->dialogsSeen.back().acceptMode);
  EXPECT_EQ(Path("shown.mml"), Find<QLabel>("lblFileName")->text());
  EXPECT_EQ(ReadBytes(KESTRUNE_TEST_DATA "/sample.qkt"), ReadBytes(Path("shown.qkt")));
  EXPECT_FALSE(frm_->isWindowModified());
}

TEST_F(MainWindowTest, ViewQktAddsWhatTheMmlCannotKeep) {
  // A quote inside the title has no place between the title line's quotes.
  const std::string blocks = ReadBytes(KESTRUNE_TEST_DATA "/sample.qkt").substr(6);
  WriteBytes(Path("quote.qkt"), QByteArray::fromStdString("a\"b" + blocks));
  modal_->chosenFile = Path("quote.qkt");
  Act("actViewQkt")->trigger();
  const QStringList mml = Editor()->toPlainText().split('\n');
  ASSERT_EQ(3, mml.size());
  EXPECT_EQ("#TITLE \"ab\"", mml[0]);
  EXPECT_TRUE(mml[2].startsWith("B\t")) << mml[2].toStdString();
  const QStringList log = Log();
  ASSERT_EQ(2, log.size()) << log.join('\n').toStdString();
  EXPECT_TRUE(log[0].contains('"')) << log[0].toStdString();  // the quote left out
  // and so the MML cannot give the same bytes back
  EXPECT_TRUE(log[1].contains("同じバイト列にはなりません")) << log[1].toStdString();
}

TEST_F(MainWindowTest, ViewQktOfABadFileSaysWhy) {
  WriteBytes(Path("cut.qkt"), QByteArray::fromStdString(
                                  ReadBytes(KESTRUNE_TEST_DATA "/sample.qkt").substr(0, 11)));
  Find<QPlainTextEdit>("Memo1")->setPlainText("earlier line");
  modal_->chosenFile = Path("cut.qkt");
  Act("actViewQkt")->trigger();
  EXPECT_EQ(QStringList({"QKTファイルを読めません：", "オフセット 11：ブロックの本体のコードか SIのはずが、ファイルが終わっています"}), Log());
  EXPECT_TRUE(modal_->boxes.empty());

  modal_->chosenFile = Path("gone.qkt");
  Act("actViewQkt")->trigger();
  ASSERT_EQ(1u, modal_->boxes.size());
  EXPECT_EQ(OpenError(Path("gone.qkt")), modal_->boxes[0].text);
  modal_->chosenFile = "";  // cancelled
  Act("actViewQkt")->trigger();
  EXPECT_EQ(1u, modal_->boxes.size());
  EXPECT_EQ(QStringList({"QKTファイルを読めません：", "オフセット 11：ブロックの本体のコードか SIのはずが、ファイルが終わっています"}), Log());
}

// ---- MIDI import ----

TEST_F(MainWindowTest, ImportMidiShowsTheVoicesAndOkMakesAnUnsavedPiece) {
  WriteBytes(Path("song.mid"), QByteArray::fromStdString(TwoVoiceMidi()));
  modal_->chosenFile = Path("song.mid");
  QStringList rows;
  QString tempo;
  int transpose = 0;
  modal_->answerDialog = [&](QDialog& dialog) {
    auto* voices = dialog.findChild<QTreeWidget*>("lstVoices");
    for (int i = 0; voices != nullptr && i < voices->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = voices->topLevelItem(i);
      rows << QString("%1|%2|%3|%4|%5").arg(item->checkState(0) == Qt::Checked).arg(item->text(0),
                                                 item->text(1), item->text(2), item->text(3));
    }
    tempo = dialog.findChild<QComboBox*>("cmbTempo")->currentText();
    transpose = dialog.findChild<QSpinBox*>("spnTranspose")->value();
    for (const char* name : {"lstVoices", "cmbTempo", "spnTranspose", "btnPreview", "memSummary"}) {
      SCOPED_TRACE(name);
      EXPECT_FALSE(dialog.findChild<QWidget*>(name)->accessibleName().isEmpty());
    }
    return QDialog::Accepted;
  };
  Act("actImportMidi")->trigger();
  ASSERT_EQ(1, modal_->ownDialogs);
  EXPECT_EQ(QStringList({"MIDIファイル(*.mid *.midi *.rmi)", "すべてのファイル(*)"}),
            modal_->dialogsSeen.at(0).filters);
  EXPECT_EQ(QStringList({"1|1 (トラック1 ch1)||5|o3c–o3g", "1|2 (トラック2 ch2)||3|o3c–o3g"}), rows);
  EXPECT_EQ("125", tempo);
  EXPECT_EQ(12, transpose);  // the octave that brings it into the phone's range

  const QString text = Editor()->toPlainText();
  EXPECT_TRUE(text.startsWith("#TITLE \"song\"\n")) << text.toStdString();
  EXPECT_TRUE(Check(EncodeCp932(text)).ok) << text.toStdString();
  EXPECT_EQ("song.mml", Find<QLabel>("lblFileName")->text());
  EXPECT_TRUE(frm_->isWindowModified());
  EXPECT_EQ("song.mml[*] - Kestrune", frm_->windowTitle());
  EXPECT_EQ(QStringList({"MIDIファイルの取り込みが終わりました。"}), Log());
  EXPECT_TRUE(modal_->boxes.empty());
  EXPECT_EQ(QStringList({"song.mid"}), Files());  // nothing written
}

TEST_F(MainWindowTest, ImportMidiCancelledOrOfABadFileLeavesTheEditor) {
  const std::string good = TwoVoiceMidi();
  struct BadFile {
    const char* what;
    std::string bytes;
  };
  const BadFile kBadFiles[] = {
      {"no MIDI file", "#TITLE \"x\"\r\nA c\r\n"},
      {"cut inside a track", good.substr(0, good.size() - 5)},
      {"a header of no track", good.substr(0, 10) + std::string(2, '\0') + good.substr(12)},
  };
  Editor()->setPlainText("kept");
  for (const BadFile& bad : kBadFiles) {
    SCOPED_TRACE(bad.what);
    TMidiFile file;
    TMidiReadError error;
    ASSERT_FALSE(ReadMidi(bad.bytes, file, error));
    WriteBytes(Path("bad.mid"), QByteArray::fromStdString(bad.bytes));
    modal_->boxes.clear();
    modal_->chosenFile = Path("bad.mid");
    Act("actImportMidi")->trigger();
    ASSERT_EQ(1u, modal_->boxes.size());
    EXPECT_EQ(QMessageBox::Critical, modal_->boxes[0].icon);
    EXPECT_EQ("MIDIファイルを読めません：\n" + QString::fromStdString(MidiReadErrorText(error)), modal_->boxes[0].text);
  }
  // Drums alone offer no voice: the import's reason, and no dialog.
  const std::string drums("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\x0C"
                          "\0\x99\x3C\x40\x60\x89\x3C\0\0\xFF\x2F\0", 34);
  WriteBytes(Path("drums.mid"), QByteArray::fromStdString(drums));
  modal_->boxes.clear();
  modal_->chosenFile = Path("drums.mid");
  Act("actImportMidi")->trigger();
  ASSERT_EQ(1u, modal_->boxes.size());
  EXPECT_EQ("MIDIファイルを読めません：\nドラム以外のチャンネルに音がありません", modal_->boxes[0].text);
  EXPECT_EQ(0, modal_->ownDialogs);

  // A good file whose dialog is cancelled changes nothing either.
  modal_->boxes.clear();
  WriteBytes(Path("song.mid"), QByteArray::fromStdString(good));
  modal_->chosenFile = Path("song.mid");
  Act("actImportMidi")->trigger();
  EXPECT_EQ(1, modal_->ownDialogs);
  EXPECT_TRUE(modal_->boxes.empty());
  EXPECT_EQ("kept", Editor()->toPlainText());
}

TEST_F(MainWindowTest, ImportMidiPreviewPlaysThroughTheWindowsAudio) {
  WriteBytes(Path("song.mid"), QByteArray::fromStdString(TwoVoiceMidi()));
  modal_->chosenFile = Path("song.mid");
  bool playedInDialog = false;
  bool playingAfterOk = true;
  modal_->answerDialog = [&](QDialog& dialog) {
    dialog.findChild<QPushButton*>("btnPreview")->click();
    playedInDialog = audio_->playing && audio_->starts == 1 && audio_->samples > 0;
    dialog.accept();  // the window asks about unsaved changes next, in silence
    playingAfterOk = audio_->playing;
    dialog.findChild<QPushButton*>("btnPreview")->click();
    return QDialog::Rejected;
  };
  Act("actImportMidi")->trigger();
  EXPECT_TRUE(playedInDialog);
  EXPECT_FALSE(playingAfterOk);
  EXPECT_FALSE(audio_->playing);  // a dialog gone ends the preview
}

// ---- The editor ----

// The status bar's finding once the pause after typing has passed; a large
// piece's check on the worker may take seconds under the sanitizers.
QString CheckAfterPause(QLabel* label, const QString& before) {
  (void)QTest::qWaitFor([&] { return label->text() != before; }, 10000);
  return label->text();
}

TEST_F(MainWindowTest, LoadingFillsTheEditorAndTheTitleBar) {
  // CP932 "きらきら" in a comment, to be decoded for the editor.
  WriteBytes(Path("sample.mml"), sample_ + "; \x82\xAB\x82\xE7\x82\xAB\x82\xE7\r\n");
  Choose(Path("sample.mml"));
  // The last line's break is an empty last line, so saving puts it back.
  EXPECT_EQ(QString::fromUtf8(sample_).remove('\r') + "; きらきら\n", Editor()->toPlainText());
  EXPECT_EQ(Path("sample.mml"), Find<QLabel>("lblFileName")->text());
  EXPECT_EQ("sample.mml[*] - Kestrune", frm_->windowTitle());
  EXPECT_FALSE(frm_->isWindowModified());
  EXPECT_EQ("", Find<QLabel>("lblCheck")->text());  // it compiles
  QTest::keyClicks(Editor(), " ");
  EXPECT_TRUE(frm_->isWindowModified());  // the "*" in the title
}

TEST_F(MainWindowTest, AFileSavedAsUtf8IsReadAsUtf8) {
  WriteBytes(Path("utf8.mml"), "#TITLE \"星\"\nA\tc\n");
  Choose(Path("utf8.mml"));
  EXPECT_EQ("#TITLE \"星\"\nA\tc\n", Editor()->toPlainText());
}

TEST_F(MainWindowTest, FindGoesToTheNextMatchAndRoundToTheFirst) {
  WriteBytes(Path("sample.mml"), sample_);
  Choose(Path("sample.mml"));
  frm_->show();
  Act("actFind")->trigger();
  auto* find = Find<QLineEdit>("edtFind");
  EXPECT_TRUE(find->isVisible());
  find->setText("e2");
  QTest::keyClick(find, Qt::Key_Return);
  EXPECT_EQ(2, Editor()->textCursor().blockNumber());  // "B\to5 r2 e2"
  EXPECT_EQ("e2", Editor()->textCursor().selectedText());
  find->setText("o4");
  QTest::keyClick(find, Qt::Key_Return);  // none after the cursor: from the top
  EXPECT_EQ(1, Editor()->textCursor().blockNumber());
}

TEST_F(MainWindowTest, TheWindowKeepsItsSizeForNextTime) {
  frm_->show();
  frm_->resize(640, 480);
  frm_->close();
  TfrmMain next(std::make_unique<TScriptedModal>(), std::make_unique<TFakeAudio>());
  EXPECT_EQ(QSize(640, 480), next.size());
}

TEST_F(MainWindowTest, OpenFileAndDropOpenTheFileToo) {
  WriteBytes(Path("sample.mml"), sample_);
  frm_->OpenFile(Path("sample.mml"));  // as "kestrune sample.mml" does
  EXPECT_EQ(QString::fromUtf8(sample_).remove('\r'), Editor()->toPlainText());

  WriteBytes(Path("other.mml"), "A\tc\r\n");
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(Path("other.mml"))});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(frm_.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(frm_.get(), &drop);
  EXPECT_EQ("A\tc\n", Editor()->toPlainText());
  EXPECT_EQ(Path("other.mml"), Find<QLabel>("lblFileName")->text());
}

// A file to open, and what its bytes, not its name, make of it.
struct OpenedCase {
  const char* name;
  std::string bytes;
  QString firstLine;  // of the editor afterwards
  QString shown;      // after "File:": a new piece's name, or the file's own path
  int imports;        // the MIDI import's dialog shown
};

// RIFF RMID around a Standard MIDI File, as .rmi files hold it.
std::string Rmid(const std::string& smf) {
  std::string riff = "RIFF" + std::string(4, '\0') + "RMID" + "data";
  for (int i = 0; i < 4; ++i) riff += static_cast<char>((smf.size() >> (8 * i)) & 0xFF);
  return riff + smf;
}

TEST_F(MainWindowTest, EachWayOfOpeningAFileTakesItAsItsBytesSay) {
  const std::string melody = ReadBytes(KESTRUNE_TEST_DATA "/sample.qkt");
  const OpenedCase cases[] = {
      {"song.mid", TwoVoiceMidi(), "#TITLE \"song\"", "song.mml", 1},
      {"song.rmi", Rmid(TwoVoiceMidi()), "#TITLE \"song\"", "song.mml", 1},
      {"tune.txt", TwoVoiceMidi(), "#TITLE \"tune\"", "tune.mml", 1},
      {"melody.qkt", melody, "#TITLE \"Sample\"", "melody.mml", 0},
      {"melody.bin", melody, "#TITLE \"Sample\"", "melody.mml", 0},
      {"piece.qkt", sample_.toStdString(), "#TITLE \"Sample\"", Path("piece.qkt"), 0},  // MML
      {"piece.mid", "A\tc\r\n", "A\tc", Path("piece.mid"), 0},
  };
  modal_->answerDialog = [](QDialog&) { return QDialog::Accepted; };
  for (const char* way : {"command line", "load dialog", "drop", "recent"}) {
    for (const OpenedCase& c : cases) {
      SCOPED_TRACE(std::string(way) + " " + c.name);
      const QString path = Path(c.name);
      if (std::string(way) == "recent") {
        // A piece opened once, a different file since.
        WriteBytes(path, "A\td\r\n");
        Choose(path);
        Editor()->document()->setModified(false);
      }
      WriteBytes(path, QByteArray::fromStdString(c.bytes));
      modal_->ownDialogs = 0;
      if (std::string(way) == "command line") frm_->OpenFile(path);
      if (std::string(way) == "load dialog") Choose(path);
      if (std::string(way) == "drop") {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frm_.get(), &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frm_.get(), &drop);
      }
      if (std::string(way) == "recent") Find<QMenu>("mnuRecent")->actions().value(0)->trigger();
      EXPECT_EQ(c.firstLine, Editor()->toPlainText().section('\n', 0, 0));
      EXPECT_EQ(c.shown, Find<QLabel>("lblFileName")->text());
      EXPECT_EQ(c.imports, modal_->ownDialogs);
      EXPECT_TRUE(modal_->boxes.empty());
      Editor()->document()->setModified(false);  // no question at the next one
    }
  }
}

// An error typed in, where the status bar puts it, and where the mark is.
struct TypedCase {
  const char* typed;   // appended as a new last line
  QString status;      // LINE:COLUMN message
  int column;          // of the mark, 0-based
  int length;
  bool error;
  QString tip;         // what the mark's tooltip shows under the message
};

TEST_F(MainWindowTest, TypingAnErrorMarksItAfterThePauseAndFixingClearsIt) {
  const TypedCase cases[] = {
      {"A\tc d q", "4:7 不明なコマンドです。", 6, 1, true, "備考：「Q」のことですか？"},
      {"A\tc あ", "4:5 不明なコマンドです。", 4, 1, true, ""},     // two bytes, one column
      {"Aあ\tc z", "4:6 不明なコマンドです。", 5, 1, true, ""},   // after one
      {"A\tc64", "4:3 この音長は携帯電話でサポートされていません。", 2, 3, true,
       "備考：携帯電話で使える音長は 1, 2, 4, 8, 16 と付点の 2., 4., 8. です。"},
  };
  WriteBytes(Path("sample.mml"), sample_);
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.typed);
    Choose(Path("sample.mml"));
    QLabel* label = Find<QLabel>("lblCheck");
    Editor()->moveCursor(QTextCursor::End);  // the empty line after the last break
    Editor()->insertPlainText(QString::fromUtf8(c.typed));
    EXPECT_EQ("", label->text());  // not while typing
    EXPECT_EQ(c.status, CheckAfterPause(label, ""));
    const TMmlEditor* editor = frm_->findChild<TMmlEditor*>("edtMml");
    ASSERT_EQ(1u, editor->Marks().size());
    const TMark& mark = editor->Marks()[0];
    EXPECT_EQ(3, mark.line);
    EXPECT_EQ(c.column, mark.column);
    EXPECT_EQ(c.length, mark.length);
    EXPECT_EQ(c.error, mark.error);
    // Hovering it shows its message.
    QTextCursor at(Editor()->document()->findBlockByNumber(3));
    at.setPosition(at.position() + c.column);
    const QPoint over = Editor()->cursorRect(at).center() + QPoint(2, 0);
    QHelpEvent hover(QEvent::ToolTip, over, Editor()->viewport()->mapToGlobal(over));
    QApplication::sendEvent(Editor()->viewport(), &hover);
    EXPECT_EQ(c.status.section(' ', 1), QToolTip::text().section('\n', 0, 0));
    EXPECT_EQ(c.tip, QToolTip::text().section('\n', 1));  // the notes under it
    QToolTip::hideText();

    // F8 goes to it; undoing the line clears it.
    Editor()->moveCursor(QTextCursor::Start);
    Act("actNextMark")->trigger();
    EXPECT_EQ(3, Editor()->textCursor().blockNumber());
    EXPECT_EQ(c.column, Editor()->textCursor().positionInBlock());
    Editor()->moveCursor(QTextCursor::End);
    Editor()->moveCursor(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    Editor()->textCursor().removeSelectedText();
    EXPECT_EQ("", CheckAfterPause(label, c.status));
    EXPECT_TRUE(editor->Marks().empty());
    Editor()->document()->setModified(false);  // no question at the next load
  }
}

TEST_F(MainWindowTest, EveryMistakeOfATextWithThreeIsMarkedWithItsNotes) {
  // The note's length comes from "l64", which the phone cannot play; "q" is
  // no command; "o9" is no octave.
  WriteBytes(Path("sample.mml"), sample_ + "C\tl64 c q o9 e\r\n");
  Choose(Path("sample.mml"));
  const TMmlEditor* editor = frm_->findChild<TMmlEditor*>("edtMml");
  QStringList marks;
  for (const TMark& m : editor->Marks()) {
    marks << QString("%1:%2+%3 %4%5").arg(m.line).arg(m.column).arg(m.length)
                 .arg(m.note ? "note " : m.error ? "error " : "warning ").arg(m.message);
  }
  EXPECT_EQ(QStringList({"3:6+1 error この音長は携帯電話でサポートされていません。",
                         "3:8+1 error 不明なコマンドです。",
                         "3:10+2 error 音程が範囲外です。",
                         "3:2+3 note 備考：音長はここで指定されています。"}),
            marks);
  ASSERT_EQ(4u, editor->Marks().size());
  // Each error's tooltip holds what the command line prints under it.
  EXPECT_EQ("4:3 備考：音長はここで指定されています。\n"
            "備考：携帯電話で使える音長は 1, 2, 4, 8, 16 と付点の 2., 4., 8. です。",
            editor->Marks()[0].detail);
  EXPECT_EQ("備考：「Q」のことですか？", editor->Marks()[1].detail);
  EXPECT_EQ("備考：o の値は 1～8 です（携帯電話で使える音域は o4c～o6b）。", editor->Marks()[2].detail);
  EXPECT_EQ("4:7 この音長は携帯電話でサポートされていません。", Find<QLabel>("lblCheck")->text());
  // F8 visits the three errors in turn, not the place the length was set.
  Editor()->moveCursor(QTextCursor::Start);
  QList<int> visited;
  for (int i = 0; i < 4; ++i) {
    Act("actNextMark")->trigger();
    visited << Editor()->textCursor().positionInBlock();
  }
  EXPECT_EQ(QList<int>({6, 8, 10, 6}), visited);
}

// A mark on "t150" of the sample's second line whose one fix edits two
// places: "t150" becomes "t125", and a rest goes before the third line's
// notes.
TMark FixableMark() {
  TMark mark{1, 2, 4, true, "tempo", QString(), {}, false};
  mark.fixes.push_back({"修正：t125", true, {{1, 2, 4, "t125"}, {2, 2, 0, "r4 "}}});
  mark.fixes.push_back({"修正案：t94", false, {{1, 2, 4, "t94"}}});
  return mark;
}

TEST_F(MainWindowTest, AFixIsChosenAtItsMarkAndUndoneInOneStep) {
  WriteBytes(Path("sample.mml"), sample_);
  Choose(Path("sample.mml"));
  frm_->show();
  QApplication::setActiveWindow(frm_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(frm_.get()));
  auto* editor = frm_->findChild<TMmlEditor*>("edtMml");
  const QString before = Editor()->toPlainText();
  const QString fixed = QString(before).replace("t150", "t125").replace("B\to5", "B\tr4 o5");
  QTextCursor at(Editor()->document()->findBlockByNumber(1));
  at.setPosition(at.position() + 3);  // inside "t150"

  // The context menu leads with the mark's fixes.
  editor->SetMarks({FixableMark()});
  const QPoint over = Editor()->cursorRect(at).center();
  std::unique_ptr<QMenu> menu(editor->ContextMenuAt(over));
  ASSERT_GE(menu->actions().size(), 3);
  EXPECT_EQ("修正：t125", menu->actions()[0]->text());
  EXPECT_EQ("修正案：t94", menu->actions()[1]->text());
  EXPECT_TRUE(menu->actions()[2]->isSeparator());
  menu->actions()[0]->trigger();
  EXPECT_EQ(fixed, Editor()->toPlainText());
  EXPECT_TRUE(editor->Marks()[0].fixes.empty());  // made for a text that is gone
  Editor()->undo();
  EXPECT_EQ(before, Editor()->toPlainText());
  // Away from the mark, only the editing commands.
  std::unique_ptr<QMenu> plain(editor->ContextMenuAt(QPoint(2, 2)));
  EXPECT_EQ(nullptr, plain->findChild<QAction*>("actFix0"));

  // Ctrl+. offers them in a menu at the cursor, the first ready for Return.
  editor->SetMarks({FixableMark()});
  Editor()->setTextCursor(at);
  QTest::keyClick(Editor(), Qt::Key_Period, Qt::ControlModifier);
  auto* offered = editor->findChild<QMenu*>("mnuFixes");
  ASSERT_NE(nullptr, offered);
  ASSERT_EQ(2, offered->actions().size());
  EXPECT_EQ(offered->actions()[0], offered->activeAction());
  offered->actions()[1]->trigger();
  offered->close();
  EXPECT_EQ(QString(before).replace("t150", "t94"), Editor()->toPlainText());
  Editor()->undo();
  EXPECT_EQ(before, Editor()->toPlainText());

  // Where there is none, the status bar says so.
  QTest::keyClick(Editor(), Qt::Key_Period, Qt::ControlModifier);
  EXPECT_EQ("ここに修正の候補はありません", frm_->statusBar()->currentMessage());
  Editor()->document()->setModified(false);
}

TEST_F(MainWindowTest, ApplyingEverySafeFixIsOneUndoStep) {
  // A blank where the TAB goes, and a track named in lower case: each
  // warning has a safe fix; the unknown "q" likely meant "Q", a third.
  WriteBytes(Path("sample.mml"), sample_ + "B c\r\nc\td\r\nC\tc q\r\n");
  Choose(Path("sample.mml"));
  const QString before = Editor()->toPlainText();
  const auto* editor = frm_->findChild<TMmlEditor*>("edtMml");
  ASSERT_EQ(3u, editor->Marks().size());
  for (const TMark& mark : editor->Marks()) EXPECT_FALSE(mark.fixes.empty()) << mark.message.toStdString();
  QAction* fixAll = Act("actApplySafeFixes");
  EXPECT_TRUE(fixAll->isEnabled());
  EXPECT_EQ("すべての安全な修正を適用", fixAll->text());
  EXPECT_TRUE(Find<QMenu>("mnuEdit")->actions().contains(fixAll));
  fixAll->trigger();
  const QString fixed = QString::fromUtf8(sample_).remove('\r') + "B\tc\nC\td\nC\tc Q\n";
  EXPECT_EQ(fixed, Editor()->toPlainText());
  // Checked again: nothing left to fix.
  EXPECT_EQ("", CheckAfterPause(Find<QLabel>("lblCheck"), Find<QLabel>("lblCheck")->text()));
  EXPECT_TRUE(editor->Marks().empty());
  EXPECT_FALSE(fixAll->isEnabled());
  Editor()->undo();
  EXPECT_EQ(before, Editor()->toPlainText());
  Editor()->redo();
  EXPECT_EQ(fixed, Editor()->toPlainText());
  Editor()->document()->setModified(false);
}

TEST_F(MainWindowTest, CtrlPeriodAppliesTheCheckersFixAtTheCursor) {
  // "q" after a kana on the line: the fix's place is counted in the
  // editor's units, not the file's bytes.
  WriteBytes(Path("sample.mml"), sample_ + "C\tc ; \x82\xA0\r\nD\t\x82\xA0 q\r\n");
  Choose(Path("sample.mml"));
  frm_->show();
  QApplication::setActiveWindow(frm_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(frm_.get()));
  QTextCursor at(Editor()->document()->findBlockByNumber(4));
  at.setPosition(at.position() + 5);  // before "q"
  Editor()->setTextCursor(at);
  QTest::keyClick(Editor(), Qt::Key_Period, Qt::ControlModifier);
  auto* offered = frm_->findChild<QMenu*>("mnuFixes");
  ASSERT_NE(nullptr, offered);
  ASSERT_FALSE(offered->actions().isEmpty());
  EXPECT_EQ("修正：「Q」に置き換える。", offered->actions()[0]->text());
  offered->actions()[0]->trigger();
  offered->close();
  EXPECT_EQ("D\tあ Q", Editor()->document()->findBlockByNumber(4).text());
  Editor()->undo();
  EXPECT_EQ("D\tあ q", Editor()->document()->findBlockByNumber(4).text());
  Editor()->document()->setModified(false);
}

TEST_F(MainWindowTest, ALargePieceIsCheckedOnAWorkerAndAStaleResultIsDropped) {
  const QString piece = QString::fromStdString(Cp932ToUtf8(GeneratePiece(1200000))).remove('\r');
  QLabel* label = Find<QLabel>("lblCheck");
  auto* timer = frm_->findChild<QTimer*>("tmrCheck");
  ASSERT_NE(nullptr, timer);
  Editor()->setPlainText(piece + "A\tc q");
  const QString where = QString("%1:5 不明なコマンドです。").arg(Editor()->blockCount());
  EXPECT_EQ(where, CheckAfterPause(label, ""));

  // A check on the worker, and the text changed before it ends: what it
  // finds is about a text that is gone.
  Editor()->moveCursor(QTextCursor::End);
  Editor()->insertPlainText(" ");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !timer->isActive(); }, 2000));  // it started
  Editor()->moveCursor(QTextCursor::End);
  for (int i = 0; i < 3; ++i) Editor()->textCursor().deletePreviousChar();  // " q " gone
  EXPECT_EQ("", CheckAfterPause(label, where));
  EXPECT_FALSE(QTest::qWaitFor([&] { return label->text() == where; }, 1000));
}

TEST_F(MainWindowTest, SaveKeepsCrLfAndRefusesWhatShiftJisCannotHold) {
  WriteBytes(Path("sample.mml"), sample_);
  Choose(Path("sample.mml"));
  Editor()->moveCursor(QTextCursor::End);
  Editor()->insertPlainText("; 星");
  Act("actSave")->trigger();
  EXPECT_EQ(sample_.toStdString() + "; \x90\xAF", ReadBytes(Path("sample.mml")));
  EXPECT_FALSE(frm_->isWindowModified());

  WriteBytes(Path("lf.mml"), "A\tc\nB\td\n");
  Choose(Path("lf.mml"));
  Editor()->moveCursor(QTextCursor::End);
  Editor()->insertPlainText("C\te");
  Act("actSave")->trigger();
  EXPECT_EQ("A\tc\nB\td\nC\te", ReadBytes(Path("lf.mml")));

  Editor()->moveCursor(QTextCursor::Start);
  Editor()->moveCursor(QTextCursor::Down);
  Editor()->insertPlainText("; €😀");  // no euro sign or emoji in Shift_JIS
  const QString text = Editor()->toPlainText();
  Act("actSave")->trigger();
  ASSERT_EQ(1u, modal_->boxes.size());
  EXPECT_EQ("2行 3文字目の文字はShift_JISで保存できません。", modal_->boxes[0].text);
  EXPECT_EQ(text, Editor()->toPlainText());
  // The character is marked, and the cursor is on it.
  const std::vector<TMark>& marks = frm_->findChild<TMmlEditor*>("edtMml")->Marks();
  ASSERT_FALSE(marks.empty());
  EXPECT_EQ(1, marks.back().line);
  EXPECT_EQ(2, marks.back().column);
  EXPECT_EQ(1, Editor()->textCursor().blockNumber());
  EXPECT_EQ(2, Editor()->textCursor().positionInBlock());
  EXPECT_TRUE(frm_->isWindowModified());
  EXPECT_EQ("A\tc\nB\td\nC\te", ReadBytes(Path("lf.mml")));

  // A file that cannot be saved (here a folder in its place) gets the
  // system's reason under the message.
  ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.mml"));
  modal_->boxes.clear();
  modal_->chosenFile = Path("folder.mml");
  Editor()->selectAll();
  Editor()->insertPlainText("A\tc\n");  // all Shift_JIS
  Act("actSaveAs")->trigger();
  ASSERT_EQ(1u, modal_->boxes.size());
  EXPECT_EQ("ファイル " + Path("folder.mml") + " を作成できません\nIs a directory", modal_->boxes[0].text);
  EXPECT_TRUE(frm_->isWindowModified());
}

// Each way out of a changed piece, and each answer to the question.
struct WayOutCase {
  const char* way;
  QMessageBox::StandardButton answer;
  bool saved;     // the file holds the change afterwards
  bool stayed;    // the window is still open, the changed piece in the editor
};

TEST_F(MainWindowTest, UnsavedChangesAskBeforeEachWayOut) {
  const WayOutCase cases[] = {
      {"close", QMessageBox::Save, true, false},
      {"close", QMessageBox::Discard, false, false},
      {"close", QMessageBox::Cancel, false, true},
      {"open", QMessageBox::Save, true, false},
      {"open", QMessageBox::Discard, false, false},
      {"open", QMessageBox::Cancel, false, true},
      {"new", QMessageBox::Save, true, false},
      {"new", QMessageBox::Discard, false, false},
      {"new", QMessageBox::Cancel, false, true},
      {"template", QMessageBox::Save, true, false},
      {"template", QMessageBox::Discard, false, false},
      {"template", QMessageBox::Cancel, false, true},
      {"guide", QMessageBox::Save, true, false},
      {"guide", QMessageBox::Discard, false, false},
      {"guide", QMessageBox::Cancel, false, true},
      {"import", QMessageBox::Save, true, false},
      {"import", QMessageBox::Discard, false, false},
      {"import", QMessageBox::Cancel, false, true},
  };
  WriteBytes(Path("other.mml"), "A\tc\r\n");
  WriteBytes(Path("song.mid"), QByteArray::fromStdString(TwoVoiceMidi()));
  modal_->answerDialog = [](QDialog&) { return QDialog::Accepted; };
  for (const WayOutCase& c : cases) {
    SCOPED_TRACE(std::string(c.way) + " " + std::to_string(c.answer));
    WriteBytes(Path("sample.mml"), sample_);
    Choose(Path("sample.mml"));
    frm_->show();
    Editor()->moveCursor(QTextCursor::End);
    Editor()->insertPlainText(";x");
    modal_->boxes.clear();
    modal_->answers = {c.answer};
    const std::string way = c.way;
    if (way == "close") frm_->close();
    if (way == "open") Choose(Path("other.mml"));
    if (way == "new") Act("actNew")->trigger();
    if (way == "template") Act("actNewTemplate")->trigger();
    if (way == "guide") {
      Act("actGuide")->trigger();
      emit Find<QTextBrowser>("txtGuide")->anchorClicked(QUrl("piece:kaeru.mml"));
    }
    if (way == "import") {
      modal_->chosenFile = Path("song.mid");
      Act("actImportMidi")->trigger();
    }
    ASSERT_EQ(1u, modal_->boxes.size());
    QStringList buttons = modal_->boxes[0].buttons;  // in the platform's order
    buttons.sort();
    EXPECT_EQ(QStringList({"キャンセル", "保存(&S)", "破棄(&D)"}), buttons);
    EXPECT_EQ("キャンセル", modal_->boxes[0].escapeButton);
    EXPECT_EQ(c.saved, ReadBytes(Path("sample.mml")) == sample_.toStdString() + ";x");
    if (way == "close") {
      EXPECT_EQ(c.stayed, frm_->isVisible());
    } else {
      EXPECT_EQ(c.stayed, Editor()->toPlainText().endsWith(";x"));
    }
    Editor()->document()->setModified(false);
  }
}

TEST_F(MainWindowTest, F9SavesTheChangesFirst) {
  WriteBytes(Path("sample.mml"), sample_);
  Choose(Path("sample.mml"));
  Editor()->moveCursor(QTextCursor::End);
  Editor()->insertPlainText("C\tq");
  Act("actCompile")->trigger();
  EXPECT_EQ(sample_.toStdString() + "C\tq", ReadBytes(Path("sample.mml")));
  EXPECT_EQ(kBadLog[1], Log().value(1));  // the saved text is what compiled
  EXPECT_EQ("4:3 不明なコマンドです。", Find<QLabel>("lblCheck")->text());
  EXPECT_TRUE(modal_->boxes.empty());
}

TEST_F(MainWindowTest, WarningsAreMarkedApartAndF9ShowsThemInTheStatusBar) {
  WriteBytes(Path("sample.mml"), sample_ + "B c\r\n");  // a blank where the TAB goes
  Choose(Path("sample.mml"));
  const std::vector<TMark>& marks = frm_->findChild<TMmlEditor*>("edtMml")->Marks();
  ASSERT_EQ(1u, marks.size());
  EXPECT_FALSE(marks[0].error);
  EXPECT_EQ(3, marks[0].line);
  QLabel* label = Find<QLabel>("lblCheck");
  EXPECT_TRUE(label->text().startsWith("4:")) << label->text().toStdString();
  label->clear();
  Act("actCompile")->trigger();
  EXPECT_EQ(QStringList(std::begin(kSampleLog), std::end(kSampleLog)), Log());  // as before
  EXPECT_TRUE(label->text().startsWith("4:")) << label->text().toStdString();
}

TEST_F(MainWindowTest, RollClickGoesToTheCommandAndShiftF5StartsAtTheCursor) {
  WriteBytes(Path("sample.mml"), sample_);  // A: c d8 e8 c2. r4 c g1
  Choose(Path("sample.mml"));
  auto* roll = frm_->findChild<TPianoRoll*>("rollNotes");
  frm_->resize(1000, 700);
  frm_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frm_.get()));
  // The third note of track A, e8, at "e8" in line 2.
  const QRect e8 = roll->EventRect(2);
  QTest::mouseClick(roll->viewport(), Qt::LeftButton, Qt::NoModifier, e8.center());
  const QString line = Editor()->document()->findBlockByNumber(1).text();
  EXPECT_EQ(1, Editor()->textCursor().blockNumber());
  EXPECT_EQ(line.indexOf("e8"), Editor()->textCursor().positionInBlock());
  EXPECT_EQ(2, roll->Current());  // and the cursor there highlights it
  Editor()->moveCursor(QTextCursor::Left);  // onto the blank before it: no note
  EXPECT_EQ(-1, roll->Current());

  Act("actPlay")->trigger();
  const std::size_t whole = audio_->samples;
  Act("actPlayFromCursor")->trigger();  // from e8: a quarter and an eighth in
  EXPECT_EQ(whole - TicksToSamples(48 + 24, 150), audio_->samples);
  Editor()->moveCursor(QTextCursor::Start);  // no note on the title line: the first
  Act("actPlayFromCursor")->trigger();
  EXPECT_EQ(whole, audio_->samples);
}

TEST_F(MainWindowTest, WhilePlayingThePlayheadAndTheSoundingCommandFollowTheSound) {
  WriteBytes(Path("sample.mml"), sample_);  // A: c d8 e8 ...; B: r2 e2
  Choose(Path("sample.mml"));
  audio_->played = 600000;  // 0.6 s at tempo 150: a quarter and an eighth in
  Act("actPlay")->trigger();
  EXPECT_EQ(48 + 24, frm_->findChild<TPianoRoll*>("rollNotes")->Playhead());
  QStringList sounding;
  for (const QTextEdit::ExtraSelection& s : Editor()->extraSelections()) {
    if (s.format.background().color() == QColor("#bde0ff")) sounding << s.cursor.selectedText();
  }
  EXPECT_EQ(QStringList({"e8"}), sounding);  // B rests
  Act("actStop")->trigger();
  EXPECT_EQ(-1, frm_->findChild<TPianoRoll*>("rollNotes")->Playhead());
}

// The ways another piece takes the editor's place; the old piece's notes
// must not stay drawn under it.
TEST_F(MainWindowTest, ANewOrUncompilablePieceClearsTheRoll) {
  WriteBytes(Path("sample.mml"), sample_);
  WriteBytes(Path("bad.mml"), kBadMml);
  auto* roll = frm_->findChild<TPianoRoll*>("rollNotes");
  frm_->resize(1000, 700);
  frm_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frm_.get()));
  for (const char* way : {"new", "open"}) {
    SCOPED_TRACE(way);
    Choose(Path("sample.mml"));
    const QPoint e8 = roll->EventRect(2).center();
    ASSERT_EQ(2, roll->EventAt(e8));
    if (std::string(way) == "new") Act("actNew")->trigger();
    if (std::string(way) == "open") Choose(Path("bad.mml"));
    EXPECT_EQ(-1, roll->EventAt(e8));
    EXPECT_EQ(-1, roll->Current());
  }
}

TEST_F(MainWindowTest, CtrlWheelZoomsTheRollAndAPlainWheelDoesNot) {
  WriteBytes(Path("sample.mml"), sample_);
  Choose(Path("sample.mml"));
  auto* roll = frm_->findChild<TPianoRoll*>("rollNotes");
  const double zoom = roll->Zoom();
  const auto wheel = [&](Qt::KeyboardModifiers modifiers) {
    QWheelEvent event(QPointF(100, 20), QPointF(100, 20), QPoint(), QPoint(0, 120),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(roll->viewport(), &event);
  };
  wheel(Qt::NoModifier);
  EXPECT_EQ(zoom, roll->Zoom());
  wheel(Qt::ControlModifier);
  EXPECT_GT(roll->Zoom(), zoom);
}

TEST_F(MainWindowTest, RecentFilesOpenAgainNewestFirst) {
  WriteBytes(Path("sample.mml"), sample_);
  WriteBytes(Path("other.mml"), "A\tc\r\n");
  Choose(Path("sample.mml"));
  Choose(Path("other.mml"));
  QStringList shown;
  QList<QAction*> items = Find<QMenu>("mnuRecent")->actions();
  for (QAction* item : items) shown << item->text();
  ASSERT_GE(shown.size(), 2);
  EXPECT_EQ("&1 " + Path("other.mml"), shown[0]);
  EXPECT_EQ("&2 " + Path("sample.mml"), shown[1]);
  items[1]->trigger();
  EXPECT_EQ(Path("sample.mml"), Find<QLabel>("lblFileName")->text());
  shown.clear();
  for (QAction* item : Find<QMenu>("mnuRecent")->actions()) shown << item->text();
  EXPECT_EQ("&1 " + Path("sample.mml"), shown.value(0));
  EXPECT_EQ(1, shown.filter(Path("sample.mml")).size());  // once, at the top
}

TEST_F(MainWindowTest, AClickOnTheStatusBarGoesToTheError) {
  WriteBytes(Path("bad.mml"), kBadMml);
  Choose(Path("bad.mml"));
  QTest::mouseClick(Find<QLabel>("lblCheck"), Qt::LeftButton);
  EXPECT_EQ(2, Editor()->textCursor().blockNumber());
  EXPECT_EQ(4, Editor()->textCursor().positionInBlock());  // at "q"
}

// ---- Files that cannot be shown, and files that change on disk ----

// A file the window cannot read, and the reason it gives.
struct UnreadableCase {
  const char* name;
  std::function<void(const QString& path)> make;
  int error;  // errno, said as the command line says it
};

TEST_F(MainWindowTest, AFileThatCannotBeReadIsSaidAndNotTaken) {
  const UnreadableCase cases[] = {
      {"huge.mml",  // sparse: a gigabyte and more, on no disk space
       [](const QString& path) {
         QFile file(path);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         ASSERT_TRUE(file.resize(static_cast<qint64>(kMaxSourceBytes) + 1));
       },
       EFBIG},
      {"folder.mml", [](const QString& path) { ASSERT_TRUE(QDir().mkdir(path)); }, EISDIR},
      {"pipe.mml",
       [](const QString& path) { ASSERT_EQ(0, mkfifo(QFile::encodeName(path).constData(), 0600)); },
       EPERM},
  };
  WriteBytes(Path("sample.mml"), sample_);
  for (const UnreadableCase& c : cases) {
    SCOPED_TRACE(c.name);
    Choose(Path("sample.mml"));
    c.make(Path(c.name));
    modal_->boxes.clear();
    frm_->OpenFile(Path(c.name));
    ASSERT_EQ(1u, modal_->boxes.size());
    EXPECT_EQ(QMessageBox::Critical, modal_->boxes[0].icon);
    EXPECT_EQ(OpenError(Path(c.name)) + '\n' + QString::fromStdString(ReadErrorText(c.error)),
              modal_->boxes[0].text);
    // The editor keeps its piece, and saving goes to its own file.
    EXPECT_EQ(QString::fromUtf8(sample_).remove('\r'), Editor()->toPlainText());
    EXPECT_EQ(Path("sample.mml"), Find<QLabel>("lblFileName")->text());
    Editor()->moveCursor(QTextCursor::End);
    Editor()->insertPlainText("x");
    Act("actSave")->trigger();
    EXPECT_EQ(sample_.toStdString() + "x", ReadBytes(Path("sample.mml")));
    WriteBytes(Path("sample.mml"), sample_);
  }
  EXPECT_EQ(static_cast<qint64>(kMaxSourceBytes) + 1, QFileInfo(Path("huge.mml")).size());
}

TEST_F(MainWindowTest, AFileTooLargeForTheEditorIsANoteAndF9CompilesIt) {
  const std::string piece = GeneratePiece(kMaxEditorBytes + 4096);
  WriteBytes(Path("large.mml"), QByteArray::fromStdString(piece));
  frm_->OpenFile(Path("large.mml"));
  ASSERT_EQ(1u, modal_->boxes.size());
  EXPECT_EQ(QMessageBox::Information, modal_->boxes[0].icon);
  EXPECT_TRUE(modal_->boxes[0].text.startsWith("large.mml は 2.0 MB あり、"))
      << modal_->boxes[0].text.toStdString();
  EXPECT_EQ("", Editor()->toPlainText());
  EXPECT_TRUE(Editor()->isReadOnly());
  EXPECT_TRUE(Editor()->placeholderText().startsWith("このファイルは大きすぎる"));
  EXPECT_FALSE(Act("actSave")->isEnabled());
  EXPECT_FALSE(Act("actSaveAs")->isEnabled());
  EXPECT_EQ(Path("large.mml"), Find<QLabel>("lblFileName")->text());

  Act("actCompile")->trigger();
  EXPECT_EQ(1u, modal_->boxes.size());
  EXPECT_EQ(3, Log().size());
  EXPECT_EQ(Check(piece).melody, ReadBytes(Path("large.qkt")));
  EXPECT_EQ(piece, ReadBytes(Path("large.mml")));

  // A piece of the editor's size is edited again.
  WriteBytes(Path("sample.mml"), sample_);
  Choose(Path("sample.mml"));
  EXPECT_FALSE(Editor()->isReadOnly());
  EXPECT_TRUE(Act("actSave")->isEnabled());
}

// Another program writes path: in place, or by a rename, as safe saves do.
void WriteAsAnotherProgram(const QString& path, const QByteArray& bytes, bool rename) {
  if (!rename) return WriteBytes(path, bytes);
  WriteBytes(path + ".tmp", bytes);
  ASSERT_EQ(0, std::rename(QFile::encodeName(path + ".tmp").constData(), QFile::encodeName(path).constData()));
}

// Edits or none, a change on disk, and what the window does with it.
struct DiskCase {
  const char* what;
  bool edited;
  bool rename;
  std::deque<QMessageBox::StandardButton> answers;  // to 再読み込み / 無視, then to Ctrl+S's question
  bool reloaded;   // the editor shows the other program's text
  int boxes;
  bool ours;       // after Ctrl+S the file holds the editor's text
};

TEST_F(MainWindowTest, AChangeOnDiskIsReadInOrAskedAbout) {
  const DiskCase cases[] = {
      {"unedited", false, false, {}, true, 0, false},
      {"unedited, replaced", false, true, {}, true, 0, false},
      {"edited, reloaded", true, false, {QMessageBox::Yes}, true, 1, false},
      {"edited, ignored, not saved over", true, true, {QMessageBox::No, QMessageBox::Cancel}, false, 2,
       false},
      {"edited, ignored, saved over", true, false, {QMessageBox::No, QMessageBox::Save}, false, 2, true},
  };
  const QByteArray theirs = "#TITLE \"Theirs\"\r\nA\tt150 c\r\n";
  for (const DiskCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(Path("sample.mml"), sample_);
    Choose(Path("sample.mml"));
    if (c.edited) {
      Editor()->moveCursor(QTextCursor::End);
      Editor()->insertPlainText("; mine");
    }
    const QString mine = Editor()->toPlainText();
    modal_->boxes.clear();
    modal_->answers = c.answers;
    WriteAsAnotherProgram(Path("sample.mml"), theirs, c.rename);
    const QString reloaded = QString::fromUtf8(theirs).remove('\r');
    if (c.edited) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !modal_->boxes.empty(); }, 5000));
      EXPECT_EQ(QMessageBox::Question, modal_->boxes[0].icon);
      EXPECT_EQ("sample.mml は他のプログラムによって変更されました。\n"
                "読み込み直すと、エディタでの変更は失われます。",
                modal_->boxes[0].text);
      QStringList buttons = modal_->boxes[0].buttons;
      buttons.sort();
      EXPECT_EQ(QStringList({"再読み込み(&R)", "無視(&I)"}), buttons);
      EXPECT_EQ("無視(&I)", modal_->boxes[0].escapeButton);
    } else {
      ASSERT_TRUE(QTest::qWaitFor([&] { return Editor()->toPlainText() == reloaded; }, 5000));
    }
    EXPECT_EQ(c.reloaded ? reloaded : mine, Editor()->toPlainText());
    EXPECT_EQ(c.edited && !c.reloaded, frm_->isWindowModified());
    Act("actSave")->trigger();
    ASSERT_EQ(c.boxes, static_cast<int>(modal_->boxes.size()));
    if (c.boxes == 2) {
      EXPECT_EQ("sample.mml は読み込んだ後に他のプログラムによって変更されています。\n"
                "上書きすると、その変更は失われます。",
                modal_->boxes[1].text);
      EXPECT_EQ("キャンセル", modal_->boxes[1].defaultButton);
    }
    EXPECT_EQ(c.ours ? sample_ + "; mine" : theirs, QByteArray::fromStdString(ReadBytes(Path("sample.mml"))));
    // The window's own save, and each change after an answer, ask nothing more.
    QTest::qWait(300);
    EXPECT_EQ(c.boxes, static_cast<int>(modal_->boxes.size()));
    Editor()->document()->setModified(false);
  }
}

TEST_F(MainWindowTest, F9CompilesTheTextShownAndNoOther) {
  WriteBytes(Path("sample.mml"), sample_);
  Choose(Path("sample.mml"));
  // Another program's change that the window has not yet heard of: F9
  // shows it, then compiles it.
  WriteBytes(Path("sample.mml"), "#TITLE \"Theirs\"\r\nA\tt150 c\r\n");
  Act("actCompile")->trigger();
  EXPECT_EQ("#TITLE \"Theirs\"\nA\tt150 c\n", Editor()->toPlainText());
  EXPECT_EQ("タイトル : Theirs", Log().value(0));
  EXPECT_FALSE(frm_->isWindowModified());

  // Edits over it: F9 saves first, and asks before it writes over the
  // other program's change; not saved, not compiled.
  Editor()->moveCursor(QTextCursor::End);
  Editor()->insertPlainText("; mine");
  WriteBytes(Path("sample.mml"), sample_);
  Find<QPlainTextEdit>("Memo1")->clear();
  modal_->answers = {QMessageBox::Cancel};
  Act("actCompile")->trigger();
  ASSERT_EQ(1u, modal_->boxes.size());
  EXPECT_EQ(QMessageBox::Warning, modal_->boxes[0].icon);
  EXPECT_EQ(QStringList(), Log());
  EXPECT_EQ(sample_.toStdString(), ReadBytes(Path("sample.mml")));
}

TEST_F(MainWindowTest, MessageBoxesShowFileNamesAsWritten) {
  const QString name = "<b>bold<u>fifo.qkt";
  ASSERT_EQ(0, mkfifo(QFile::encodeName(Path(name)).constData(), 0600));
  modal_->chosenFile = Path(name);
  Act("actViewQkt")->trigger();  // no plain file
  frm_->OpenFile(Path(name));
  WriteBytes(Path(name + ".mml"), sample_);
  Choose(Path(name + ".mml"));
  Editor()->insertPlainText(";");
  modal_->answers = {QMessageBox::Cancel};
  Act("actNew")->trigger();
  ASSERT_EQ(3u, modal_->boxes.size());  // each a plain text box, as the modal runner checks
  EXPECT_EQ(OpenError(Path(name)), modal_->boxes[0].text);
  EXPECT_TRUE(modal_->boxes[1].text.startsWith(OpenError(Path(name)) + '\n'));
  EXPECT_EQ(name + ".mml は変更されています。保存しますか？", modal_->boxes[2].text);
}

TEST(ApplicationTitle, ComesFromTheProgramFileName) {
  EXPECT_EQ("Kestrune", ApplicationTitle("/usr/bin/kestrune"));
  EXPECT_EQ("Kestrune", ApplicationTitle("C:/Program Files/KESTRUNE.EXE"));
  EXPECT_EQ("Kestrune", ApplicationTitle("kestrune.old.exe"));
}

}  // namespace
