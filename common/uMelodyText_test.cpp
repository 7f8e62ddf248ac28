/*
 * Pins the exact words given for reader faults and for losses in the MML. Most cases build the
 * fault by hand and compare the full sentence, so a change to a message or to the order of its
 * values shows up here. One test runs real bytes through ReadMelodyText, which ties the reader's
 * offset to the sentence the user sees.
 */
#include "uMelodyText.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The error is given as fault, offset and byte found, with -1 for the end of the file.
struct ReadErrorCase {
  TQktReadError error;
  const char* text;
};

// Every fault the reader gives, in the words every front end shows.
const ReadErrorCase kReadErrorCases[] = {
    {{TQktFault::kTitleCharacter, 1, 0x01}, "オフセット 1：タイトルの文字か ESC $ Dのはずが、0x01 です"},
    {{TQktFault::kKanjiPair, 4, -1}, "オフセット 4：漢字の2バイトか ESC ( Bのはずが、ファイルが終わっています"},
    {{TQktFault::kKanaByte, 1, 0x7F}, "オフセット 1：JIS X 0201 のカナのバイトか SIのはずが、0x7F です"},
    {{TQktFault::kBlockStart, 6, 0x78}, "オフセット 6：ESC $ Dのはずが、0x78 です"},
    {{TQktFault::kBodyCodeOrEnd, 7, -1}, "オフセット 7：ブロックの本体のコードか SIのはずが、ファイルが終わっています"},
    {{TQktFault::kBodyCode, 4, 0x0F}, "オフセット 4：ブロックの本体のコードのはずが、0x0F です"},
    {{TQktFault::kOctaveCommand, 4, 0x21}, "オフセット 4：オクターブのコマンドのはずが、0x21 です"},
    {{TQktFault::kOctaveRange, 11, 0x21}, "オフセット 11：1から8のオクターブのはずが、0x21 です"},
    {{TQktFault::kContinuation, 5, 0x22}, "オフセット 5：継続バイトの前に音符のコードのはずが、0x22 です"},
    {{TQktFault::kBodyByte, 4, 0x27}, "オフセット 4：オクターブのコマンド、音符、休符か SIのはずが、0x27 です"},
    {{TQktFault::kFirstTempo, 13, -1}, "オフセット 13：最初のブロックと同じテンポのはずが、ファイルが終わっています"},
    {{TQktFault::kKanjiPair, 1234567, 0xFF}, "オフセット 1234567：漢字の2バイトか ESC ( Bのはずが、0xFF です"},
    {{TQktFault::kKanjiPair, 0, 0x00}, "オフセット 0：漢字の2バイトか ESC ( Bのはずが、0x00 です"},  // a NUL is a byte
};

TEST(QktReadErrorText, NamesTheOffsetWhatWasExpectedAndTheByteFound) {
  for (const ReadErrorCase& c : kReadErrorCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.text, QktReadErrorText(c.error));
  }
}

// Offset and byte stay the same, so the texts differ by their fault alone. The count matches only
// if kTitleCharacter has the value 1 and no two faults share words. The loop ends at kFirstTempo,
// so a fault placed after it needs a new upper bound here.
TEST(QktReadErrorText, EachFaultHasItsOwnWords) {
  std::set<std::string> texts;
  for (int f = static_cast<int>(TQktFault::kTitleCharacter); f <= static_cast<int>(TQktFault::kFirstTempo); ++f) {
    texts.insert(QktReadErrorText({static_cast<TQktFault>(f), 0, 0x20}));
  }
  EXPECT_EQ(static_cast<std::size_t>(TQktFault::kFirstTempo), texts.size());
}

TEST(ReadMelodyText, WordsTheReadersFault) {
  TMelody melody;
  std::string error;
  // The bytes are T, ESC, $, D, 6, SI, x: the x at offset 6 stands where another block would have
  // to start. Without it the same bytes read as one voice.
  EXPECT_FALSE(ReadMelodyText("T\x1B$D6\x0Fx", melody, error));
  EXPECT_EQ("オフセット 6：ESC $ Dのはずが、0x78 です", error);
  EXPECT_TRUE(ReadMelodyText("T\x1B$D6\x0F", melody, error));
  EXPECT_EQ(1u, melody.voices.size());
}

// The number is 0 where the sentence has no place for one.
struct LostCase {
  TLost lost;
  const char* text;
};

TEST(LostText, SaysWhatTheMmlCouldNotKeep) {
  const LostCase cases[] = {
      {{TLoss::kTitleQuote, 0}, "タイトルの \" は MML に書けないため除きました。"},
      {{TLoss::kTitleNonCharacters, 2}, "タイトルの 2 文字は CP932 の文字ではなく、元のバイトに戻せたとは限りません。"},
      {{TLoss::kDroppedBlocks, 3}, "28 番目からの 3 個のブロックはトラックに入らないため除きました。"},
      {{TLoss::kEmptyBlock, 5}, "ブロック 5 には音符も休符もなく、MML からはブロックになりません。"},
      {{TLoss::kDoesNotCompile, 0}, "この MML はコンパイルできません（携帯電話の音域の外の音があります）。"},
      {{TLoss::kNotSameBytes, 0}, "この MML は同じ音になりますが、コンパイルしても同じバイト列にはなりません。"},
  };
  for (const LostCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.text, LostText(c.lost));
  }
  TMelody melody;
  // Set directly, since DroppedBlocksText reads nothing else of the melody.
  melody.droppedBlocks = 2;
  EXPECT_EQ("28 番目からの 2 個のブロックはトラックに入らないため除きました。", DroppedBlocksText(melody));
}

}  // namespace
