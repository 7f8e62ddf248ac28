// Turns a melody file's model back into MML that compiles to the same bytes:
// a title line and one track line per voice ("A", "B", ... then "[").
#ifndef KESTRUNE_MELODY_UDECOMPILE_H_
#define KESTRUNE_MELODY_UDECOMPILE_H_

#include <string>
#include <string_view>
#include <vector>

#include "uQktReader.h"

struct TDecompiled {
  std::string mml;                // CP932, CR LF after every line
  std::vector<std::string> lost;  // UTF-8: what the MML could not keep
};

/// What is said of melody.droppedBlocks, UTF-8: the blocks from the 28th
/// are left out, of the MML, the sound and the MIDI file alike.
std::string DroppedBlocksText(const TMelody& melody);

/// The MML of melody. For any file the compiler made, compiling it gives
/// back the identical bytes, and the title's bytes too unless the title
/// writer dropped some or paired a lead byte with no trail byte.
TDecompiled Decompile(const TMelody& melody);

/// Decompile, and also compile the MML to say so when it does not give
/// back qkt, the bytes melody was read from, to the letter.
TDecompiled DecompileFile(std::string_view qkt, const TMelody& melody);

#endif  // KESTRUNE_MELODY_UDECOMPILE_H_
