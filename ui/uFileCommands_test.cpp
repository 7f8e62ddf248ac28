/*
 * Runs the file commands against a real document and real files in a temporary directory, with a
 * scripted runner standing in for the user. A test sets the runner's answers and chosen file
 * first, then calls a command or emits the document's signal. It checks the signals sent, the
 * boxes' texts, the number of file dialogs and the bytes left on disk.
 */
#include "uFileCommands.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "uDocument.h"
#include "uMidiFixture.h"
#include "uModalRunner.h"
#include "uQtApplication.h"

namespace {

// Answers the boxes from a script and the file dialogs with one file, and
// remembers the boxes' texts.
class TScriptedModal : public TModalRunner {
 public:
  // The text is recorded and whileAsking run before an answer is taken, so a box opened from
  // within whileAsking would take the front answer first. With the script used up the result is
  // Ok, which suits a box with one button; MaybeSave() treats it as a cancel, since it is neither
  // Save nor Discard.
  QMessageBox::StandardButton Run(QMessageBox& box) override {
    texts.push_back(box.text());
    if (whileAsking) whileAsking();
    if (answers.empty()) return QMessageBox::Ok;
    const QMessageBox::StandardButton answer = answers.front();
    answers.pop_front();
    return answer;
  }
  QString Run(QFileDialog&) override {
    ++dialogs;
    return chosenFile;
  }
  int Run(QDialog&) override { return QDialog::Rejected; }

  std::deque<QMessageBox::StandardButton> answers;
  QString chosenFile;  // empty: the user cancels
  QStringList texts;
  int dialogs = 0;
  std::function<void()> whileAsking;  // runs while each box is open
};

// The marker "<missing>" tells a file that cannot be opened from an empty one, so a test can
// compare for "nothing was written" directly.
std::string ReadBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll().toStdString();
}

// A failed ASSERT_TRUE returns from this helper alone, not from the test that called it. The bytes
// are flushed when file closes at the end of the scope, so they can be read back on return.
void WriteBytes(const QString& path, const std::string& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

class FileCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A QWidget cannot be made before the application object exists, so this comes first.
    EnsureApplication();
    ASSERT_TRUE(dir_.isValid());
    window_ = std::make_unique<QWidget>();
    document_ = new TMmlDocument(window_.get());
    files_ = new TFileCommands(document_, modal_, window_.get());
  }

  QString Path(const QString& name) const { return dir_.filePath(name); }

  QTemporaryDir dir_;
  TScriptedModal modal_;
  // Owns document_ and files_ as its children, hence their plain pointers. Declared after modal_,
  // it is destroyed before it, so the runner outlives the TFileCommands that holds a reference to
  // it.
  std::unique_ptr<QWidget> window_;
  TMmlDocument* document_ = nullptr;
  TFileCommands* files_ = nullptr;
};

TEST_F(FileCommandsTest, OpenHandsAMidiOrAMelodyFileOnWholeAndLoadsTheRest) {
  // Past the editor's limit a MIDI file is still read whole for the import.
  std::string largeMidi = TwoVoiceMidi();
  // One byte past the limit makes Open()'s first read fail with EFBIG. The padding goes at the
  // end, so the head still shows a MIDI file and the second read, with the larger limit, takes it
  // whole.
  largeMidi.resize(kMaxEditorBytes + 1, '\0');
  const std::string melody = ReadBytes(KESTRUNE_TEST_DATA "/sample.qkt");
  const struct {
    const char* name;
    std::string bytes;
    const char* signal;  // the one emitted: "midi", "melody" or "used"
  } cases[] = {
      {"tune.mml", TwoVoiceMidi(), "midi"},
      {"large.mml", largeMidi, "midi"},
      {"melody.mml", melody, "melody"},
      {"piece.mid", "A\tc\r\n", "used"},
      {"large.mid", std::string(kMaxEditorBytes + 1, 'c'), "used"},  // kept for F9
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Path(c.name), c.bytes);
    QSignalSpy midi(files_, &TFileCommands::midiOpened);
    QSignalSpy shown(files_, &TFileCommands::melodyOpened);
    QSignalSpy used(files_, &TFileCommands::used);
    // Each row starts from an unmodified piece without a file. Open() then asks nothing about
    // unsaved changes, and an empty Path() afterwards shows that the file was not loaded.
    document_->New();
    files_->Open(Path(c.name));
    const std::string signal = c.signal;
    ASSERT_EQ(signal == "midi" ? 1 : 0, midi.size());
    ASSERT_EQ(signal == "melody" ? 1 : 0, shown.size());
    ASSERT_EQ(signal == "used" ? 1 : 0, used.size());
    // For a "used" row this refers to the empty melody spy, but the branch below continues before
    // it is read.
    QSignalSpy& handedOn = signal == "midi" ? midi : shown;
    if (signal == "used") {
      EXPECT_EQ(QFileInfo(Path(c.name)).absoluteFilePath(), used[0][0].toString());
      EXPECT_EQ(Path(c.name), document_->Path());
      continue;
    }
    EXPECT_EQ(Path(c.name), handedOn[0][0].toString());
    EXPECT_EQ(c.bytes, handedOn[0][1].value<std::string>());
    EXPECT_TRUE(document_->Path().isEmpty());  // the editor keeps its piece
  }
  // Only the file too large for the editor was said.
  ASSERT_EQ(1, modal_.texts.size());
  // Sizes are given to one decimal, so the single byte over the limit does not show in 2.0.
  EXPECT_TRUE(modal_.texts[0].startsWith("large.mid は 2.0 MB あり")) << modal_.texts[0].toStdString();
}

// Unsaved edits, how the question is answered, and what follows.
struct UnsavedCase {
  const char* what;
  bool edited;
  bool named;  // the piece has a file
  std::deque<QMessageBox::StandardButton> answers;
  const char* chosen;  // in the save dialog; "" cancels
  bool goOn;
  int dialogs;
  const char* written;  // the file named "piece.mml" holds
};

TEST_F(FileCommandsTest, MaybeSaveAsksOnlyAboutEditsAndGoesOnAsAnswered) {
  const UnsavedCase cases[] = {
      {"unedited", false, true, {}, "", true, 0, "A\tc"},
      {"discarded", true, true, {QMessageBox::Discard}, "", true, 0, "A\tc"},
      {"cancelled", true, true, {QMessageBox::Cancel}, "", false, 0, "A\tc"},
      {"saved to its file", true, true, {QMessageBox::Save}, "", true, 0, "A\tc; mine"},
      {"new, save cancelled", true, false, {QMessageBox::Save}, "", false, 1, "<missing>"},
      {"new, saved as", true, false, {QMessageBox::Save}, "piece.mml", true, 1, "A\tc; mine"},
  };
  for (const UnsavedCase& c : cases) {
    SCOPED_TRACE(c.what);
    // An earlier row may have left the file behind, which would hide the "<missing>" that a
    // cancelled save has to give.
    QFile::remove(Path("piece.mml"));
    if (c.named) {
      WriteBytes(Path("piece.mml"), "A\tc");
      ASSERT_TRUE(document_->Load(Path("piece.mml")));
    } else {
      document_->New("A\tc");
    }
    if (c.edited) document_->Text()->setPlainText("A\tc; mine");
    modal_.texts.clear();
    modal_.dialogs = 0;
    modal_.answers = c.answers;
    // A null name is how the runner reports a cancelled dialog. Path("") would not do, as it gives
    // the directory itself, which is not empty.
    modal_.chosenFile = *c.chosen == '\0' ? QString() : Path(c.chosen);
    EXPECT_EQ(c.goOn, files_->MaybeSave());
    // Saving to its own file adds no second box, because the file has not changed on disk since it
    // was loaded. File dialogs are counted apart from the boxes.
    EXPECT_EQ(c.edited ? 1 : 0, modal_.texts.size());
    EXPECT_EQ(c.dialogs, modal_.dialogs);
    EXPECT_EQ(c.written, ReadBytes(Path("piece.mml")));
  }
}

TEST_F(FileCommandsTest, AChangeOnDiskIsAskedAboutOnceWhileTheQuestionIsOpen) {
  WriteBytes(Path("piece.mml"), "A\tc");
  ASSERT_TRUE(document_->Load(Path("piece.mml")));
  document_->Text()->setPlainText("A\tc; mine");
  WriteBytes(Path("piece.mml"), "A\td");
  // Another notice while the question is open.
  int notices = 0;
  modal_.whileAsking = [&] {
    // The second notice arrives inside the first one's Run(), where FAskingAboutDisk makes
    // ChangedOnDisk() return at once. Emitting for the first box alone keeps a nested box from
    // reopening itself without end; it would show as a second text instead.
    if (notices++ == 0) emit document_->changedOnDisk();
  };
  modal_.answers = {QMessageBox::Yes};
  emit document_->changedOnDisk();
  ASSERT_EQ(1, modal_.texts.size());
  EXPECT_EQ("piece.mml は他のプログラムによって変更されました。\n"
            "読み込み直すと、エディタでの変更は失われます。",
            modal_.texts[0]);
  EXPECT_EQ("A\td", document_->Text()->toPlainText());  // 再読み込み

  // Once answered, the next change is asked about again; 無視 keeps the edits.
  modal_.whileAsking = nullptr;
  // The reload replaced the earlier edits, so new ones are made for 無視 to keep.
  document_->Text()->setPlainText("A\td; mine");
  modal_.answers = {QMessageBox::No};
  emit document_->changedOnDisk();
  EXPECT_EQ(2, modal_.texts.size());
  EXPECT_EQ("A\td; mine", document_->Text()->toPlainText());
}

TEST_F(FileCommandsTest, SavingWhatShiftJisCannotHoldSaysWhereAndWritesNothing) {
  document_->New("A\tc\nB\td; €");
  modal_.chosenFile = Path("piece.mml");
  QSignalSpy uncodable(files_, &TFileCommands::uncodable);
  QSignalSpy used(files_, &TFileCommands::used);
  EXPECT_FALSE(files_->SaveAs());
  ASSERT_EQ(1, uncodable.size());
  EXPECT_EQ(1, uncodable[0][0].toInt());  // the second line
  EXPECT_EQ(5, uncodable[0][1].toInt());  // its sixth character
  ASSERT_EQ(1, modal_.texts.size());
  // SaveTo() passes the same error to the signal and to the box.
  EXPECT_EQ(modal_.texts[0], uncodable[0][2].toString());
  EXPECT_EQ(0, used.size());
  EXPECT_EQ("<missing>", ReadBytes(Path("piece.mml")));

  document_->Text()->setPlainText("A\tc");
  EXPECT_TRUE(files_->Save());  // the name chosen was not taken: asked again
  EXPECT_EQ(2, modal_.dialogs);
  ASSERT_EQ(1, used.size());
  EXPECT_EQ(QFileInfo(Path("piece.mml")).absoluteFilePath(), used[0][0].toString());
}

}  // namespace
