#include "uDecompile.h"

#include <string_view>

#include "uCompileText.h"
#include "uMmlWriter.h"
#include "uQktFormat.h"

std::string DroppedBlocksText(const TMelody& melody) {
  return std::to_string(qkt::kTracks + 1) + " 番目からの " + std::to_string(melody.droppedBlocks) +
         " 個のブロックはトラックに入らないため除きました。";
}

TDecompiled Decompile(const TMelody& melody) {
  TDecompiled result;
  std::string title;
  for (char c : melody.title) {
    if (c == '"') continue;  // a quote would end the title early
    title += c;
  }
  if (title.size() != melody.title.size()) {
    result.lost.push_back("タイトルの \" は MML に書けないため除きました。");
  }
  if (melody.titleNonCharacters > 0) {
    result.lost.push_back("タイトルの " + std::to_string(melody.titleNonCharacters) +
                          " 文字は CP932 の文字ではなく、元のバイトに戻せたとは限りません。");
  }
  result.mml = "#TITLE \"" + title + "\"\r\n";

  if (melody.droppedBlocks > 0) result.lost.push_back(DroppedBlocksText(melody));
  for (std::size_t v = 0; v < melody.voices.size(); ++v) {
    const TVoice& voice = melody.voices[v];
    if (voice.events.empty()) {
      // Only octave commands: the compiler writes no block for such a track.
      result.lost.push_back("ブロック " + std::to_string(v + 1) +
                            " には音符も休符もなく、MML からはブロックになりません。");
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
    result.lost.push_back("この MML はコンパイルできません（携帯電話の音域の外の音があります）。");
  } else if (again.melody != qkt && melody.droppedBlocks == 0) {
    // Octave commands written otherwise than the compiler writes them, say.
    result.lost.push_back("この MML は同じ音になりますが、コンパイルしても同じバイト列にはなりません。");
  }
  return result;
}
