#include "uDecompile.h"

#include <string_view>

#include "uCompileText.h"
#include "uQktFormat.h"

namespace {

const char* const kNoteNames[] = {"c", "c+", "d", "d+", "e", "f", "f+", "g", "g+", "a", "a+", "b"};

// A note or rest of any length as MML: tied notes, or rests side by side.
// The compiler writes the pieces of each of the phone's lengths largest
// first, so taking the longest that fits again and again gives the
// compiler's own pieces back.
void AppendEvent(const TMelodyEvent& event, std::string& line) {
  const std::string name = event.rest ? "r" : kNoteNames[qkt::NoteSemitone(event.note)];
  int ticks = event.ticks;
  bool first = true;
  while (ticks > 0) {
    for (const qkt::Length& length : qkt::kLengths) {
      if (length.ticks > ticks) continue;
      if (!first) line += event.rest ? " " : "&";
      line += name + length.mml;
      ticks -= length.ticks;
      first = false;
      break;
    }
  }
  if (event.tied) line += '&';
}

}  // namespace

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
    std::string line(1, qkt::Selector(static_cast<int>(v)));
    line += "\tt" + std::to_string(voice.tempo);
    int octave = 4;  // where every track starts
    for (const TMelodyEvent& event : voice.events) {
      line += ' ';
      if (!event.rest && qkt::NoteOctave(event.note) != octave) {
        octave = qkt::NoteOctave(event.note);
        line += "o" + std::to_string(octave) + " ";
      }
      AppendEvent(event, line);
    }
    result.mml += line + "\r\n";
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
