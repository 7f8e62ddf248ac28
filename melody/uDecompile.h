// Turns a melody file's model back into MML that compiles to the same bytes:
// a title line and one track line per voice ("A", "B", ... then "[").
#ifndef KESTRUNE_MELODY_UDECOMPILE_H_
#define KESTRUNE_MELODY_UDECOMPILE_H_

#include <string>
#include <string_view>
#include <vector>

#include "uQktReader.h"

/// What the MML could not keep of a melody file; the front ends word it.
enum class TLoss {
  kTitleQuote,          // a '"' of the title, left out
  kTitleNonCharacters,  // number: the title's pairs that are no CP932 character
  kDroppedBlocks,       // number: the blocks after the qkt::kTracks-th, left out
  kEmptyBlock,          // number: the block, from 1, of octave commands only
  kDoesNotCompile,      // the MML does not compile (notes outside the phone's range)
  kNotSameBytes,        // the MML sounds the same but compiles to other bytes
};

struct TLost {
  TLoss loss = TLoss::kTitleQuote;
  int number = 0;
  bool operator==(const TLost& o) const { return loss == o.loss && number == o.number; }
};

struct TDecompiled {
  std::string mml;          // CP932, CR LF after every line
  std::vector<TLost> lost;  // what the MML could not keep, in the order found
};

/// The MML of melody. For any file the compiler made, compiling it gives
/// back the identical bytes, and the title's bytes too unless the title
/// writer dropped some or paired a lead byte with no trail byte.
TDecompiled Decompile(const TMelody& melody);

/// Decompile, and also compile the MML to say so when it does not give
/// back qkt, the bytes melody was read from, to the letter.
TDecompiled DecompileFile(std::string_view qkt, const TMelody& melody);

#endif  // KESTRUNE_MELODY_UDECOMPILE_H_
