/*
 * Drives a TMmlDocument against real files in a temporary folder: what a load keeps or refuses,
 * how a change by another program is noticed, and which bytes a save writes. Tests that depend on
 * the file watcher run the Qt event loop with QTest::qWaitFor or QTest::qWait, since its notices
 * arrive there; Load, SaveAs and ReadForCompile are checked right after the call. Expected bytes
 * are spelled out in tables, so a round trip is compared with the disk and not with the document's
 * own view of it. Failures that a test user may be unable to provoke come from a reader passed to
 * the constructor.
 */
#include "uDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "uFrontEnd.h"
#include "uQtApplication.h"

namespace {

// GoogleTest builds a new fixture for each test, so names such as piece.mml can be used again
// without meeting another test's files. Within one test, loops do write over them.
class DocumentTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests may take the folder as
  // given.
  void SetUp() override {
    EnsureApplication();
    ASSERT_TRUE(dir_.isValid());
  }
  QString Path(const QString& name) const { return dir_.filePath(name); }
  // ASSERT_TRUE returns from this helper alone: the failure is recorded, but the calling test goes
  // on. Opening with WriteOnly truncates, and the file is flushed and closed when QFile leaves
  // scope, before the caller's next step.
  static void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  static QByteArray Read(const QString& path) {
    QFile file(path);
    // The marker tells a file that was never written from one that is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  // Another program writes path: in place, or by a rename, as safe saves do,
  // or by removing it and writing it anew.
  static void WriteAsAnother(const QString& path, const QByteArray& bytes, const std::string& how) {
    if (how == "in place") return Write(path, bytes);
    if (how == "removed and written") {
      ASSERT_TRUE(QFile::remove(path));
      return Write(path, bytes);
    }
    Write(path + ".tmp", bytes);
    // std::rename replaces an existing target, which QFile::rename refuses to do. The temporary
    // name lies in the same folder, so the rename stays within one file system.
    ASSERT_EQ(0, std::rename(QFile::encodeName(path + ".tmp").constData(), QFile::encodeName(path).constData()));
  }

  QTemporaryDir dir_;
};

// A file that cannot be read, how it comes to be, and the reason given.
struct UnreadableCase {
  const char* name;
  std::function<void(const QString& path)> make;  // none: the reader fails with error
  int error;
};

TEST_F(DocumentTest, AFileThatCannotBeReadLeavesTheTextAndThePathAsTheyWere) {
  // resize sets the length without writing the content, so a file past the source limit costs
  // little time. The size is captured by value because the returned function outlives this call.
  const auto sparse = [](qint64 size) {
    return [size](const QString& path) {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      ASSERT_TRUE(file.resize(size));
    };
  };
  // huge.mml is one byte past kMaxSourceBytes. At the limit itself, Load would accept the file and
  // keep it by its path, because EFBIG from the reader is a refusal only when the size on disk
  // exceeds that limit too.
  const UnreadableCase cases[] = {
      {"huge.mml", sparse(static_cast<qint64>(kMaxSourceBytes) + 1), EFBIG},
      {"folder.mml", [](const QString& path) { ASSERT_TRUE(QDir().mkdir(path)); }, EISDIR},
      {"pipe.mml", [](const QString& path) { ASSERT_EQ(0, mkfifo(QFile::encodeName(path).constData(), 0600)); },
       EPERM},
      {"locked.mml", nullptr, EACCES},  // as chmod 000 does, also for root
      {"failing.mml", nullptr, EIO},
  };
  // The system's reader, but for the names that stand for a failure.
  std::map<std::string, int> failures;
  // The map is captured by reference, so failures added in the loop below reach the reader already
  // installed. It is declared before the document and therefore outlives it.
  TMmlDocument document(nullptr, [&](const std::string& path, std::string& bytes, int* error,
                                     std::size_t limit) {
    const auto failure = failures.find(path);
    if (failure == failures.end()) return ReadSourceFile(path, bytes, error, limit);
    *error = failure->second;
    return false;
  });
  Write(Path("first.mml"), "A\tc\n");
  ASSERT_TRUE(document.Load(Path("first.mml")));
  document.Text()->setPlainText("A\tc d");  // an edit, kept through each failure
  // One document goes through all the cases, so a failure that damaged the text or path would also
  // show in the cases after it.
  for (const UnreadableCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = Path(c.name);
    if (c.make) {
      c.make(path);
    } else {
      Write(path, "A\tc\n");
      failures[QFile::encodeName(path).toStdString()] = c.error;
    }
    // New spies for each case count the signals of this Load alone. Load emits directly, so no
    // event loop is needed before the counts are read.
    QSignalSpy replaced(&document, &TMmlDocument::replaced);
    QSignalSpy pathChanged(&document, &TMmlDocument::pathChanged);
    QString error;
    EXPECT_FALSE(document.Load(path, &error));
    EXPECT_EQ(QString::fromStdString(CannotOpenText(path.toStdString()) + '\n' + ReadErrorText(c.error)),
              error);
    EXPECT_EQ(Path("first.mml"), document.Path());
    EXPECT_EQ("A\tc d", document.Text()->toPlainText());
    EXPECT_TRUE(document.IsModified());
    EXPECT_EQ(0, replaced.count());
    EXPECT_EQ(0, pathChanged.count());
  }
}

TEST_F(DocumentTest, AFileWithoutReadPermissionIsRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file; the reader's seam covers EACCES";
  Write(Path("locked.mml"), "A\tc\n");
  // Without permissions the file can still be examined with stat, so ReadSourceFile passes it on
  // and the refusal comes from reading it.
  ASSERT_EQ(0, ::chmod(QFile::encodeName(Path("locked.mml")).constData(), 0));
  TMmlDocument document;
  QString error;
  EXPECT_FALSE(document.Load(Path("locked.mml"), &error));
  EXPECT_TRUE(error.endsWith(QString::fromStdString(SystemErrorText(EACCES)))) << error.toStdString();
  EXPECT_EQ("", document.Path());
}

TEST_F(DocumentTest, AFileTooLargeForTheEditorIsKeptByItsPathAlone) {
  Write(Path("edge.mml"), QByteArray(static_cast<qsizetype>(kMaxEditorBytes), ';'));
  Write(Path("large.mml"), QByteArray(static_cast<qsizetype>(kMaxEditorBytes) + 1, ';'));
  TMmlDocument document;
  ASSERT_TRUE(document.Load(Path("edge.mml")));
  EXPECT_TRUE(document.InEditor());
  // characterCount includes the final paragraph separator, hence the 1 taken off. The content is
  // ASCII without line ends, so 2 MiB of bytes are as many characters.
  EXPECT_EQ(static_cast<int>(kMaxEditorBytes), document.Text()->characterCount() - 1);

  QString error;
  ASSERT_TRUE(document.Load(Path("large.mml"), &error));
  EXPECT_FALSE(document.InEditor());
  EXPECT_EQ("", document.Text()->toPlainText());
  EXPECT_EQ(Path("large.mml"), document.Path());
  EXPECT_FALSE(document.SaveAs(Path("large.mml"), error));  // an empty text would replace it
  EXPECT_EQ(kMaxEditorBytes + 1, static_cast<std::size_t>(QFileInfo(Path("large.mml")).size()));
  std::string bytes;
  int reason = 0;
  // The compile reads with the larger limit, kMaxSourceBytes, and for a file outside the editor
  // returns before any comparison with the text.
  ASSERT_TRUE(document.ReadForCompile(bytes, reason));
  EXPECT_EQ(kMaxEditorBytes + 1, bytes.size());

  // New must bring the document back into the editor, or SaveAs would go on refusing.
  document.New();
  EXPECT_TRUE(document.InEditor());
}

TEST_F(DocumentTest, AnUneditedTextFollowsItsFileOnDisk) {
  for (const char* how : {"in place", "renamed over", "removed and written"}) {
    SCOPED_TRACE(how);
    Write(Path("piece.mml"), "A\tc\n");
    TMmlDocument document;
    ASSERT_TRUE(document.Load(Path("piece.mml")));
    QSignalSpy changed(&document, &TMmlDocument::changedOnDisk);
    // Then in place: the watch is armed again on the file that replaced
    // the one watched.
    for (const QByteArray& theirs : {QByteArray("A\td\n"), QByteArray("A\te\n")}) {
      WriteAsAnother(Path("piece.mml"), theirs, theirs == "A\td\n" ? how : "in place");
      EXPECT_TRUE(QTest::qWaitFor([&] { return document.Text()->toPlainText() == theirs; }, 5000))
          << document.Text()->toPlainText().toStdString();
      EXPECT_FALSE(document.IsModified());
      EXPECT_FALSE(document.ChangedOnDisk());
    }
    // An unedited text is read again without a question, so the signal must stay silent for all
    // three ways of writing.
    EXPECT_EQ(0, changed.count());
  }
}

TEST_F(DocumentTest, EditsAreKeptAndTheChangeIsAskedAboutOnce) {
  Write(Path("piece.mml"), "A\tc\n");
  TMmlDocument document;
  ASSERT_TRUE(document.Load(Path("piece.mml")));
  document.Text()->setPlainText("A\tc mine");
  QSignalSpy changed(&document, &TMmlDocument::changedOnDisk);
  WriteAsAnother(Path("piece.mml"), "A\td\n", "renamed over");
  ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() == 1; }, 5000));
  EXPECT_EQ("A\tc mine", document.Text()->toPlainText());
  EXPECT_TRUE(document.ChangedOnDisk());
  // Another file in the folder changes nothing of this one: not asked again.
  Write(Path("other.mml"), "x");
  // There is no event to wait for when nothing should happen, so a fixed time is given for a wrong
  // notice to arrive.
  QTest::qWait(300);
  EXPECT_EQ(1, changed.count());
  EXPECT_TRUE(document.ChangedOnDisk());  // saving still asks
  // Writing in place changes no folder entry, so this notice depends on the file watch having been
  // added again after the rename. The new digest differs from both FOnDisk and FIgnored, which
  // makes it a second question.
  WriteAsAnother(Path("piece.mml"), "A\te\n", "in place");
  ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() == 2; }, 5000));
  ASSERT_TRUE(document.Reload());
  EXPECT_EQ("A\te\n", document.Text()->toPlainText());
  EXPECT_FALSE(document.ChangedOnDisk());
}

TEST_F(DocumentTest, ItsOwnSaveIsNoChangeOnDisk) {
  Write(Path("piece.mml"), "A\tc\n");
  TMmlDocument document;
  ASSERT_TRUE(document.Load(Path("piece.mml")));
  QSignalSpy changed(&document, &TMmlDocument::changedOnDisk);
  QSignalSpy replaced(&document, &TMmlDocument::replaced);
  document.Text()->setPlainText("A\tc d\n");
  QString error;
  ASSERT_TRUE(document.SaveAs(Path("piece.mml"), error));
  EXPECT_FALSE(document.ChangedOnDisk());
  document.Text()->setPlainText("A\tc d e\n");  // edited again: a notice now would ask
  QTest::qWait(300);
  // Both counts matter: had the save not updated FOnDisk, its own notice would raise changedOnDisk
  // on an edited text, or replaced on an unedited one.
  EXPECT_EQ(0, changed.count());
  EXPECT_EQ(0, replaced.count());
  EXPECT_EQ("A\tc d e\n", document.Text()->toPlainText());
}

TEST_F(DocumentTest, TheCompileReadsAChangedFileIntoTheUneditedText) {
  Write(Path("piece.mml"), "A\tc\n");
  TMmlDocument document;
  ASSERT_TRUE(document.Load(Path("piece.mml")));
  Write(Path("piece.mml"), "A\td\n");  // before the watcher's notice is heard
  QSignalSpy replaced(&document, &TMmlDocument::replaced);
  std::string bytes;
  int error = 0;
  // No event loop has run since the write, so it is ReadForCompile that finds the new digest and
  // takes the bytes into the text.
  ASSERT_TRUE(document.ReadForCompile(bytes, error));
  EXPECT_EQ("A\td\n", bytes);
  EXPECT_EQ("A\td\n", document.Text()->toPlainText());
  EXPECT_EQ(1, replaced.count());

  Write(Path("gone.mml"), "A\tc\n");
  ASSERT_TRUE(document.Load(Path("gone.mml")));
  ASSERT_TRUE(QFile::remove(Path("gone.mml")));
  // Load treats a missing file as a new piece, but the compile has nothing to read and reports
  // ENOENT, leaving the text alone.
  EXPECT_FALSE(document.ReadForCompile(bytes, error));
  EXPECT_EQ(ENOENT, error);
  EXPECT_EQ("A\tc\n", document.Text()->toPlainText());
}

// A file's bytes, and what the editor shows of them.
struct UneditedCase {
  const char* what;
  QByteArray bytes;
  const char* shown;  // UTF-8
};

TEST_F(DocumentTest, AnUneditedFileSavesBackByteForByte) {
  // Encoding the shown text again would not give all of these back: ≒ read from 87 90 is encoded
  // as 81 E0, and U+FFFD stands for bytes with no character. They survive because SaveAs copies
  // the bytes kept for unchanged lines. The row with byte 0 gives its length, 8, since a plain
  // literal would end at the first zero.
  const UneditedCase cases[] = {
      {"CR LF", "A\tc\r\nB\td\r\n", "A\tc\nB\td\n"},
      {"LF", "A\tc\nB\td", "A\tc\nB\td"},
      {"CR", "A\tc\rB\td\r", "A\tc\nB\td\n"},
      {"mixed", "A\tc\rB\td\nC\te\r\n\r\rD\tf", "A\tc\nB\td\nC\te\n\n\nD\tf"},
      {"NEC's sign", QByteArray("#TITLE \"\x87\x90\x87\x9A\"\r\n"), "#TITLE \"≒∵\"\n"},
      {"IBM's kanji", QByteArray("#TITLE \"\xED\x40\xEE\xF9\"\r\n"), "#TITLE \"纊￢\"\n"},
      {"byte 0", QByteArray("A\tc\0d\r\n\0", 8), "A\tc␀d\n␀"},
      {"no character", QByteArray("; \x85\x40 \x80\r\n"), "; \xEF\xBF\xBD \xEF\xBF\xBD\n"},
  };
  for (const UneditedCase& c : cases) {
    SCOPED_TRACE(c.what);
    Write(Path("piece.mml"), c.bytes);
    TMmlDocument document;
    ASSERT_TRUE(document.Load(Path("piece.mml")));
    EXPECT_EQ(QString::fromUtf8(c.shown), document.Text()->toPlainText());
    EXPECT_FALSE(document.IsModified());
    QString error;
    ASSERT_TRUE(document.SaveAs(Path("saved.mml"), error)) << error.toStdString();
    EXPECT_EQ(c.bytes, Read(Path("saved.mml")));
    // The second save works from the lines the first one stored, not from those Load read, so it
    // checks that SaveAs keeps the bytes too.
    ASSERT_TRUE(document.SaveAs(Path("again.mml"), error)) << error.toStdString();
    EXPECT_EQ(c.bytes, Read(Path("again.mml")));
  }
}

// An edit of a file, and the bytes saved: the edited lines in the usual
// codes, every other line as it was, end included.
struct EditCase {
  const char* what;
  QByteArray bytes;
  const char* edited;  // UTF-8
  QByteArray saved;
};

TEST_F(DocumentTest, OnlyTheEditedLinesAreWrittenAnew) {
  // In "a line inserted" the three line ends occur once each, so the first line's CR becomes the
  // end for new lines. X has no old line in its place and gets that CR, while C, matched to its
  // old line, keeps CR LF. In "lines added at the end" B was the last line and had no end, so it
  // takes the CR as well.
  const EditCase cases[] = {
      {"a line changed", "A\tc\rB\td\nC\te\r\n", "A\tc\nB\tdd\nC\te\n", "A\tc\rB\tdd\nC\te\r\n"},
      {"a line inserted", "A\tc\rB\td\nC\te\r\n", "A\tc\nB\td\nX\tg\nC\te\n", "A\tc\rB\td\nX\tg\rC\te\r\n"},
      {"a line removed", "A\tc\rB\td\nC\te\r\n", "A\tc\nC\te\n", "A\tc\rC\te\r\n"},
      {"lines added at the end", "A\tc\rB\td", "A\tc\nB\td\nC\te\n", "A\tc\rB\td\rC\te\r"},
      {"edits far apart", "\x87\x90\r\nA\tc\n\xED\x40\rB\td\n\x87\x90\r\n", "≒\nA\tcc\n纊\nB\tdd\n≒\n",
       "\x87\x90\r\nA\tcc\n\xED\x40\rB\tdd\n\x87\x90\r\n"},
      {"a line twice between edits", "A\tc\n\x87\x90\nB\td\n\x87\x90\nC\te\n", "A\tcc\n≒\nB\td\n≒\nC\tee\n",
       "A\tcc\n\x87\x90\nB\td\n\x87\x90\nC\tee\n"},
      {"lines moved and inserted", "\x87\x90\r\n\n\xED\x40\r\rA\tc\n", "X\n纊\n\n≒\n\nY\nA\tc\n",
       "X\r\n\xED\x40\r\r\x81\xE0\n\nY\nA\tc\n"},  // X in ≒'s place, the rest with LF, the most common
      {"two codes in an edited line", "; \x87\x90\r\n; \xED\x40\r\n", "; ≒ \n; 纊 \n",
       "; \x81\xE0 \r\n; \xFA\x5C \r\n"},
      {"a line with byte 0 edited", QByteArray("A\t\0c\n", 5), "A\t␀c d\n", QByteArray("A\t\0c d\n", 7)},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    Write(Path("piece.mml"), c.bytes);
    TMmlDocument document;
    ASSERT_TRUE(document.Load(Path("piece.mml")));
    // The whole text is replaced, so nothing records which lines were edited: SaveAs has to find
    // them by comparing with the lines it kept.
    document.Text()->setPlainText(QString::fromUtf8(c.edited));
    QString error;
    ASSERT_TRUE(document.SaveAs(Path("saved.mml"), error)) << error.toStdString();
    EXPECT_EQ(c.saved, Read(Path("saved.mml")));
  }
}

TEST_F(DocumentTest, ManyEditsStillKeepTheLinesTheyLeave) {
  // Every other line edited, more than the diff follows: each kept line
  // still keeps its end.
  QByteArray bytes;
  QString edited;
  QByteArray saved;
  // 1500 changed lines count as 1500 removed and 1500 added, 3000 edits against kMaxEdits of 1000,
  // so CommonLines gives no pairs. The lines between the common start and end are then matched by
  // position, and line i still finds its old end.
  for (int i = 0; i < 3000; ++i) {
    const QByteArray line = "; " + QByteArray::number(i);
    // LF ends 2000 of the 3000 lines and is thus the end for new lines. A line that lost its place
    // would show as LF where CR is expected, among edited lines (0, 6) and kept ones (3, 9) alike.
    const QByteArray end = i % 3 == 0 ? "\r" : "\n";
    bytes += line + end;
    edited += QString::fromLatin1(line) + (i % 2 == 0 ? " x\n" : "\n");
    saved += line + (i % 2 == 0 ? " x" : "") + end;
  }
  Write(Path("piece.mml"), bytes);
  TMmlDocument document;
  ASSERT_TRUE(document.Load(Path("piece.mml")));
  document.Text()->setPlainText(edited);
  QString error;
  ASSERT_TRUE(document.SaveAs(Path("saved.mml"), error)) << error.toStdString();
  EXPECT_EQ(saved, Read(Path("saved.mml")));
}

TEST_F(DocumentTest, ByteZeroIsCompiledFromTheFileAsItIs) {
  const QByteArray bytes("A\tc\0d\n", 6);
  Write(Path("piece.mml"), bytes);
  TMmlDocument document;
  ASSERT_TRUE(document.Load(Path("piece.mml")));
  std::string read;
  int error = 0;
  ASSERT_TRUE(document.ReadForCompile(read, error));
  // The file is unchanged, so its bytes go to the compile directly, with the real zero and not the
  // sign the editor shows. toStdString keeps the full length, so the comparison reaches past the
  // zero.
  EXPECT_EQ(bytes.toStdString(), read);
  EXPECT_EQ(QString::fromUtf8("A\tc␀d\n"), document.Text()->toPlainText());
}

TEST_F(DocumentTest, AUtf8FileIsSavedAsShiftJisWithItsOwnLineEnds) {
  Write(Path("piece.mml"), "#TITLE \"\xE2\x89\x92\"\rA\tc\n");  // ≒ in UTF-8
  TMmlDocument document;
  ASSERT_TRUE(document.Load(Path("piece.mml")));
  ASSERT_EQ("UTF-8", document.Encoding());
  QString error;
  // Lines read as UTF-8 have no bytes that may be written again, so even unchanged ones are
  // encoded: E2 89 92 becomes 81 E0. Their ends are still taken from the matched lines.
  ASSERT_TRUE(document.SaveAs(Path("saved.mml"), error)) << error.toStdString();
  EXPECT_EQ(QByteArray("#TITLE \"\x81\xE0\"\rA\tc\n"), Read(Path("saved.mml")));
  EXPECT_EQ("Shift_JIS", document.Encoding());
}

TEST_F(DocumentTest, ACharacterShiftJisLacksStopsTheSaveAtItsPlace) {
  Write(Path("piece.mml"), "A\tc\r\n");
  TMmlDocument document;
  ASSERT_TRUE(document.Load(Path("piece.mml")));
  document.Text()->setPlainText(QString::fromUtf8("A\tc\nB\tdé\n"));
  QString error;
  TUncodable where;
  EXPECT_FALSE(document.SaveAs(Path("piece.mml"), error, &where));
  EXPECT_EQ(2, where.line);
  // Places count from 1 and the tab is one character: B, tab, d, é puts é in column 4.
  EXPECT_EQ(4, where.column);
  // SaveAs encodes the whole text before it opens the target, so a refused character leaves the
  // file as it was.
  EXPECT_EQ(QByteArray("A\tc\r\n"), Read(Path("piece.mml")));
}

}  // namespace
