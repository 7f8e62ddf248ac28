#include "uLiveCheck.h"

#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <string>

#include "uFrontEnd.h"
#include "uPieceGen.h"
#include "uQtApplication.h"

namespace {

// The converter's one message of a check, as text.
QString Message(const TChecked& checked) {
  return checked.messages.empty() ? QString()
                                  : QString::fromStdString(Cp932ToUtf8(checked.messages.front()));
}

TEST(LiveCheck, ATextChangeIsCheckedOnceAfterThePause) {
  EnsureApplication();
  QTextDocument text;
  TLiveCheck check(&text);
  QSignalSpy checked(&check, &TLiveCheck::checked);
  text.setPlainText("#TITLE \"x\"\nA\tt150 c q");
  QTextCursor end(&text);
  end.movePosition(QTextCursor::End);
  end.deletePreviousChar();  // a second change within the pause mends it
  EXPECT_TRUE(checked.isEmpty());  // not while typing
  ASSERT_TRUE(checked.wait(2000));
  EXPECT_FALSE(checked.wait(300));  // one check for both changes, of the last text
  const TChecked result = checked.at(0).at(0).value<TChecked>();
  EXPECT_TRUE(result.ok) << Message(result).toStdString();
}

TEST(LiveCheck, CheckNowAnswersAtOnceAndDropsTheWorkersOlderResult) {
  EnsureApplication();
  QTextDocument text;
  TLiveCheck check(&text);
  QSignalSpy checked(&check, &TLiveCheck::checked);
  // Large enough for a worker; the error is at its end.
  const QString piece = QString::fromStdString(Cp932ToUtf8(GeneratePiece(1200000))).remove('\r');
  text.setPlainText(piece + "A\tc q");
  check.Run();  // on the worker now
  EXPECT_TRUE(checked.isEmpty());
  QTextCursor end(&text);
  end.movePosition(QTextCursor::End);
  end.deletePreviousChar();  // the "q" gone: the worker's text is out of date
  const TChecked now = check.CheckNow();
  EXPECT_TRUE(now.ok) << Message(now).toStdString();
  ASSERT_EQ(1, checked.count());
  QThreadPool::globalInstance()->waitForDone();  // the worker has finished
  QTest::qWait(50);
  EXPECT_EQ(1, checked.count());  // and its finding never came
}

}  // namespace
