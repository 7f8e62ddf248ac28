// What kind of file the window was given to open, judged by its bytes and
// not by its name: a MIDI file goes to the import, a melody file to its MML,
// and anything else is MML text for the editor.
#ifndef KESTRUNE_UI_UINPUTKIND_H_
#define KESTRUNE_UI_UINPUTKIND_H_

#include <string_view>

enum class TInputKind { kMml, kMidi, kMelody };

/// The kind of a file that holds bytes: kMidi when it starts as a MIDI file
/// ("MThd", or RIFF with RMID), kMelody when the melody reader accepts it
/// with a block at least and it would not compile as MML, kMml otherwise.
TInputKind InputKindOf(std::string_view bytes);

#endif  // KESTRUNE_UI_UINPUTKIND_H_
