/*
 * Drives TPieceCommands over real document, file and check objects in a temporary directory, and
 * watches its signals and the files it leaves. Only the modal boxes and the audio output are
 * replaced. Each test starts from a new fixture, queues its answers in modal_.answers before the
 * call that will ask, and then compares the signal counts, which add up over the whole test.
 */
#include "uPieceCommands.h"

#include <QFile>
#include <QFileDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "uDocument.h"
#include "uFileCommands.h"
#include "uLiveCheck.h"
#include "uMessages.h"
#include "uMmlEditor.h"
#include "uModalRunner.h"
#include "uPianoRoll.h"
#include "uPieceNotes.h"
#include "uPlayback.h"
#include "uQtApplication.h"
#include "uSilentAudio.h"

namespace {

// Answers the boxes from a script, cancels every dialog, and counts them.
class TScriptedModal : public TModalRunner {
 public:
  // The text is recorded before the answer is chosen, so the size of texts counts the boxes shown.
  // With no answer queued a box gets Ok, which suits error boxes.
  QMessageBox::StandardButton Run(QMessageBox& box) override {
    texts.push_back(box.text());
    if (answers.empty()) return QMessageBox::Ok;
    const QMessageBox::StandardButton answer = answers.front();
    answers.pop_front();
    return answer;
  }
  QString Run(QFileDialog&) override {
    ++dialogs;
    return QString();
  }
  int Run(QDialog&) override { return QDialog::Rejected; }

  std::deque<QMessageBox::StandardButton> answers;
  QStringList texts;
  int dialogs = 0;
};

std::string ReadBytes(const QString& path) {
  QFile file(path);
  // The marker tells an absent file from an empty one.
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll().toStdString();
}

void WriteBytes(const QString& path, const std::string& bytes) {
  QFile file(path);
  // A failed ASSERT returns from this helper alone, not from the test that called it, and needs a
  // void function.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

class PieceCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs its application object before the first widget is made.
    EnsureApplication();
    ASSERT_TRUE(dir_.isValid());
    window_ = std::make_unique<QWidget>();
    document_ = new TMmlDocument(window_.get());
    auto* editor = new TMmlEditor(window_.get());
    // The editor and the live check share the document's text, so places found in one hold in the
    // other.
    editor->setDocument(document_->Text());
    files_ = new TFileCommands(document_, modal_, window_.get());
    auto* check = new TLiveCheck(document_->Text(), window_.get());
    auto* playback = new TPlayback(std::make_unique<TSilentAudio>(), window_.get());
    auto* notes = new TPieceNotes(editor, new TPianoRoll(window_.get()), window_.get());
    pieces_ = new TPieceCommands({document_, files_, check, playback, notes}, modal_, window_.get());
  }

  QString Path(const QString& name) const { return dir_.filePath(name); }

  QTemporaryDir dir_;
  TScriptedModal modal_;
  // Members are destroyed in reverse order, so the window and its child pieces_ go before modal_,
  // to which pieces_ keeps a reference.
  std::unique_ptr<QWidget> window_;
  TMmlDocument* document_ = nullptr;
  TFileCommands* files_ = nullptr;
  TPieceCommands* pieces_ = nullptr;
};

TEST_F(PieceCommandsTest, CompileSavesTheEditsFirstAndTellsTheCheckAndTheLog) {
  WriteBytes(Path("piece.mml"), "#TITLE \"x\"\r\nA\tt150 c\r\n");
  ASSERT_TRUE(document_->Load(Path("piece.mml")));
  // Compile saves only a modified document, so the bytes compared below also show that this
  // replacement counted as an edit.
  document_->Text()->setPlainText("#TITLE \"x\"\nA\tt150 c\nB\tc q");  // q is no command
  QSignalSpy checked(pieces_, &TPieceCommands::checked);
  QSignalSpy replaced(pieces_, &TPieceCommands::logReplaced);
  QSignalSpy appended(pieces_, &TPieceCommands::logAppended);
  pieces_->Compile();
  // The editor's bare line feeds are written as CRLF, and the last line, which had no break, gets
  // none.
  EXPECT_EQ("#TITLE \"x\"\r\nA\tt150 c\r\nB\tc q", ReadBytes(Path("piece.mml")));
  EXPECT_EQ("<missing>", ReadBytes(Path("piece.qkt")));
  // The check is sent before the outcome is looked at, so a failed compile reports it too.
  ASSERT_EQ(1, checked.size());
  EXPECT_FALSE(checked[0][0].value<TChecked>().ok);
  // A failure is the log's whole text; nothing is added to an older one.
  ASSERT_EQ(1, replaced.size());
  EXPECT_EQ(QStringList({"Error:(2)不明なコマンドです。",
                         "エラーが発生しました。QKTファイルは作成されませんでした。"}),
            replaced[0][0].toString().split('\n'));
  EXPECT_EQ(0, appended.size());

  document_->Text()->setPlainText("#TITLE \"x\"\nA\tt150 c");
  pieces_->Compile();
  EXPECT_NE("<missing>", ReadBytes(Path("piece.qkt")));
  ASSERT_EQ(2, checked.size());
  EXPECT_TRUE(checked[1][0].value<TChecked>().ok);
  // Success only appends, so the count from the failure stays at 1.
  EXPECT_EQ(1, replaced.size());
  ASSERT_EQ(3, appended.size());  // the title, the size, written
  EXPECT_EQ("タイトル : x", appended[0][0].toString());
  // Mistakes in the piece go to the log; Compile keeps boxes for files it cannot read or write.
  EXPECT_TRUE(modal_.texts.empty());
}

TEST_F(PieceCommandsTest, AMelodyFileBecomesANewPieceOnlyOnceTheEditsAreAnswered) {
  const std::string melody = ReadBytes(KESTRUNE_TEST_DATA "/sample.qkt");
  document_->New("A\tc; mine");
  // Set by hand so that there are edits to ask about.
  document_->Text()->setModified(true);
  QSignalSpy replaced(pieces_, &TPieceCommands::logReplaced);
  modal_.answers = {QMessageBox::Cancel};
  pieces_->ViewMelody(Path("tune.qkt"), melody);
  // Cancel makes MaybeSave return false, and ViewMelody leaves before it touches the text or the
  // log.
  EXPECT_EQ("A\tc; mine", document_->Text()->toPlainText());
  EXPECT_EQ(0, replaced.size());

  modal_.answers = {QMessageBox::Discard};
  pieces_->ViewMelody(Path("tune.qkt"), melody);
  // The bare line feed shows that NewPiece removed the carriage returns; the next check shows that
  // it cut the final break.
  EXPECT_TRUE(document_->Text()->toPlainText().startsWith("#TITLE \"Sample\"\n"));
  EXPECT_FALSE(document_->Text()->toPlainText().endsWith('\n'));
  EXPECT_EQ("tune.mml", document_->Name());
  EXPECT_TRUE(document_->Path().isEmpty());
  // The log is replaced even when nothing was lost, then with an empty text.
  EXPECT_EQ(1, replaced.size());
  EXPECT_EQ(2, modal_.texts.size());

  // A file the reader refuses asks nothing and says why in the log.
  pieces_->ViewMelody(Path("bad.qkt"), melody.substr(0, 11));
  EXPECT_EQ(2, modal_.texts.size());
  ASSERT_EQ(2, replaced.size());
  EXPECT_TRUE(replaced[1][0].toString().startsWith(MessageText(TMessage::kQktUnreadable)));
  EXPECT_EQ("tune.mml", document_->Name());
}

}  // namespace
