// The window's document load on the encoding table (tests/data/encodings.txt),
// and a Shift_JIS file that bytes alone could mistake for UTF-8 read and
// saved back as it was.
#include <QTextDocument>

#include <gtest/gtest.h>

#include <string>

#include "uDocument.h"
#include "uEncodingTable.h"
#include "uQtApplication.h"
#include "uTestFiles.h"

namespace {

TEST(DocumentEncoding, LoadJudgesTheTableAsTheCompileDoes) {
  EnsureApplication();
  TTempDir dir;
  const auto cases = EncodingCases();
  ASSERT_GE(cases.size(), 10u);
  for (const TEncodingCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteBytes(dir.Path("piece.mml"), c.bytes));
    TMmlDocument document;
    ASSERT_TRUE(document.Load(QString::fromStdString(dir.Path("piece.mml"))));
    EXPECT_EQ(QString::fromStdString(c.judgement), document.Encoding());
  }
}

TEST(DocumentEncoding, HalfWidthKanaTitleReadsAndSavesAsShiftJis) {
  EnsureApplication();
  TTempDir dir;
  const std::string bytes = "#TITLE \"\xC0\xB1\"\r\nA\tt125 c\r\n";  // ﾀｱ
  ASSERT_TRUE(WriteBytes(dir.Path("k.mml"), bytes));
  TMmlDocument document;
  ASSERT_TRUE(document.Load(QString::fromStdString(dir.Path("k.mml"))));
  EXPECT_EQ("Shift_JIS", document.Encoding());
  EXPECT_EQ(QString::fromUtf8("#TITLE \"ﾀｱ\"\nA\tt125 c\n"), document.Text()->toPlainText());
  QString error;
  ASSERT_TRUE(document.SaveAs(QString::fromStdString(dir.Path("saved.mml")), error)) << error.toStdString();
  EXPECT_EQ(bytes, ReadBytes(dir.Path("saved.mml")));
}

}  // namespace
