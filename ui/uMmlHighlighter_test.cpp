#include "uMmlHighlighter.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <string>

#include "uQtApplication.h"

namespace {

// One letter a character: the part it is coloured as.
//   T title  C comment  H head  N note  R rest  L length  D dot  & tie
//   O octave M tempo    I ignored  U unknown  X passed over  . nothing
const char kLetters[] = "TCHNRLD&OMIUX";

struct ColourCase {
  const char* line;  // UTF-8
  const char* parts;
};

const ColourCase kColourCases[] = {
    {"#TITLE \"星\"", "TTTTTTTTTT"},
    {"# a comment", "CCCCCCCCCCC"},
    {"  ; indented", "CCCCCCCCCCCC"},
    {"AB\tc+8.&d", "HH.NNLD&N"},
    {"A\tr16 l8. o5<>", "H.RLL.LLD.OOOO"},
    {"A\tt150 v3 @1", "H.MMMM.II.II"},
    {"A\tc q あ ;x", "H.N.U.U.CC"},
    {"A c", "XXX"},  // a blank is no separator: the line does nothing
    {"\t; A\tc", "CCCCCC"},         // an indented comment, as the page colours it
    {" #TITLE \"x\"", "CCCCCCCCCCC"},  // an indented title is no title
    {"#TITLE x", "CCCCCCCC"},         // nor is an unclosed one
};

std::string Parts(const TMmlHighlighter& highlighter, const QTextBlock& block) {
  std::string parts(static_cast<std::size_t>(block.text().size()), '.');
  for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
    for (int part = 0; part < static_cast<int>(TMmlPart::kCount); ++part) {
      const QTextCharFormat& format = highlighter.Format(static_cast<TMmlPart>(part));
      if (range.format.foreground() != format.foreground() ||
          range.format.fontWeight() != format.fontWeight() ||
          range.format.background() != format.background()) {
        continue;
      }
      for (int i = range.start; i < range.start + range.length; ++i) {
        parts[static_cast<std::size_t>(i)] = kLetters[part];
      }
    }
  }
  return parts;
}

TEST(MmlHighlighter, ColoursEachPartAsTheConverterReadsIt) {
  EnsureApplication();
  for (const ColourCase& c : kColourCases) {
    SCOPED_TRACE(c.line);
    QTextDocument document;
    TMmlHighlighter highlighter(&document);
    document.setPlainText(QString::fromUtf8(c.line));
    highlighter.rehighlight();
    EXPECT_EQ(c.parts, Parts(highlighter, document.firstBlock()));
  }
}

}  // namespace
