#include "uDecompile.h"

#include <string_view>

#include "uCompileText.h"
#include "uMmlWriter.h"
#include "uQktFormat.h"

TDecompiled Decompile(const TMelody& melody) {
  TDecompiled result;
  std::string title;
  for (char c : melody.title) {
    if (c == '"') continue;  // a quote would end the title early
    title += c;
  }
  if (title.size() != melody.title.size()) {
    result.lost.push_back({TLoss::kTitleQuote, 0});
  }
  if (melody.titleNonCharacters > 0) {
    result.lost.push_back({TLoss::kTitleNonCharacters, melody.titleNonCharacters});
  }
  result.mml = "#TITLE \"" + title + "\"\r\n";

  if (melody.droppedBlocks > 0) result.lost.push_back({TLoss::kDroppedBlocks, melody.droppedBlocks});
  for (std::size_t v = 0; v < melody.voices.size(); ++v) {
    const TVoice& voice = melody.voices[v];
    if (voice.events.empty()) {
      // Only octave commands: the compiler writes no block for such a track.
      result.lost.push_back({TLoss::kEmptyBlock, static_cast<int>(v + 1)});
    }
    // Written as a person writes it; each event still becomes the pieces
    // the compiler writes, so the bytes come back the same.
    result.mml += WriteMmlTrack(static_cast<int>(v), voice.tempo, voice.events);
  }
  return result;
}

TDecompiled DecompileFile(std::string_view qkt, const TMelody& melody) {
  TDecompiled result = Decompile(melody);
  const TCompiled again = CompileText(result.mml);
  if (!again.ok) {
    result.lost.push_back({TLoss::kDoesNotCompile, 0});
  } else if (again.melody != qkt && melody.droppedBlocks == 0) {
    // Octave commands written otherwise than the compiler writes them, say.
    result.lost.push_back({TLoss::kNotSameBytes, 0});
  }
  return result;
}
