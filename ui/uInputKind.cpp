#include "uInputKind.h"

#include <string>

#include "uCompileText.h"
#include "uMidiFile.h"
#include "uQktReader.h"

TInputKind InputKindOf(std::string_view bytes) {
  if (LooksLikeMidi(bytes)) return TInputKind::kMidi;
  TMelody melody;
  std::string error;
  // Any line of plain ASCII reads as a title alone; a melody has a block.
  if (!ReadMelody(bytes, melody, error) || (melody.voices.empty() && melody.droppedBlocks == 0)) {
    return TInputKind::kMml;
  }
  // Text that compiles is a piece, whatever else it could be read as.
  return CompileText(std::string(bytes)).ok ? TInputKind::kMml : TInputKind::kMelody;
}
