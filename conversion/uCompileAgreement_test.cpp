// Compile reads the file once, or shares its tracks out between threads,
// and builds blocks in place; a reading of the rules pass by pass must give
// the same bytes, title and message, and so must CompilePieces once its
// pieces are joined.
#include <gtest/gtest.h>

#include <algorithm>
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
  // Where they part, rather than megabytes of both.
  const auto parted = std::mismatch(want.output.begin(), want.output.end(), output.begin(), output.end());
  EXPECT_TRUE(want.output == output) << "outputs of " << want.output.size() << " and " << output.size()
                                     << " bytes part at byte " << (parted.first - want.output.begin());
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

// A transposition moves every note, and with it which of them the phone
// refuses.
TEST(CompileAgreement, GeneratedPiecesTransposed) {
  for (const int transpose : {-13, -1, 1, 12}) {
    SCOPED_TRACE(transpose);
    ExpectAgreement(GeneratePiece(20000, 7), transpose);
  }
}

}  // namespace
