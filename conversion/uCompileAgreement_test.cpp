// Compile visits each line once and builds blocks in place; a reading of
// the rules pass by pass must give the same bytes, title and message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uMMLCnv.h"
#include "uPieceGen.h"
#include "uReferenceCompile.h"
#include "uSourceList.h"

namespace {

std::vector<std::string> LinesOf(const TSourceList& list) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < list.size(); ++i) lines.emplace_back(list[i]);
  return lines;
}

void ExpectAgreement(const std::string& piece, int transpose = 0) {
  const TSourceList source = TSourceList::FromBytes(piece);
  TMMLConv conv;
  conv.FSource = &source;
  conv.FTranspose = static_cast<int8_t>(transpose);
  std::string output;
  std::string title;
  const bool ok = conv.Compile(output, title);

  const TReferenceResult want = ReferenceCompile(LinesOf(source), transpose);
  EXPECT_EQ(want.ok, ok);
  EXPECT_EQ(want.title, title);
  EXPECT_EQ(want.output, output);
  EXPECT_EQ(want.errors, conv.GetErrors());
}

TEST(CompileAgreement, GeneratedPieces) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    const std::string piece = GeneratePiece(2000 + seed * 300, seed);
    ExpectAgreement(piece);
    ExpectAgreement(piece, 12);  // up an octave: o6 notes fall off the phone
  }
}

// Each generated piece with one byte changed, so that every kind of error
// and the order they are found in get their turn.
TEST(CompileAgreement, GeneratedPiecesWithOneByteChanged) {
  const char kReplacements[] = "cr<>o9t9lx&.+-;#A[\t \x82\r";
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    std::string piece = GeneratePiece(1500, seed);
    const std::size_t at = 20 + (seed * 7919) % (piece.size() - 20);
    piece[at] = kReplacements[seed % (sizeof kReplacements - 1)];
    ExpectAgreement(piece);
  }
}

// Pieces large enough for Compile to share their tracks out between two
// threads: the same bytes and message as ever, whichever track fails.
TEST(CompileAgreement, LargePiecesWithOneByteChanged) {
  const char kReplacements[] = " x9";
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE(seed);
    std::string piece = GeneratePiece(2200000, seed);
    if (seed == 1) ExpectAgreement(piece, 12);  // both threads transpose
    piece[piece.size() / 3 + seed * 7919] = kReplacements[seed - 1];
    ExpectAgreement(piece);
  }
}

}  // namespace
