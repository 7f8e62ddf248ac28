/*
 * Keeps the editor and the piano roll on the same note, with the event index as their common key.
 * A cursor move becomes an index for the roll, and a click in the roll becomes a place in the
 * text. FChecked and the roll's notes must be replaced together, as SetPiece does, or an index
 * would mean different notes in each.
 */
#include "uPieceNotes.h"

#include <QTextCursor>
#include <QTextDocument>

#include <vector>

#include "uCheckMarks.h"
#include "uMmlEditor.h"
#include "uPianoRoll.h"
#include "uPlayback.h"

TPieceNotes::TPieceNotes(TMmlEditor* editor, TPianoRoll* roll, QObject* parent)
    : QObject(parent), FEditor(editor), FRoll(roll) {
  connect(FEditor, &QPlainTextEdit::cursorPositionChanged, this, &TPieceNotes::FollowCursor);
  connect(FRoll, &TPianoRoll::eventClicked, this, &TPieceNotes::GoToEvent);
}

void TPieceNotes::SetPiece(const TChecked& checked) {
  FChecked = checked;
  FRoll->SetPiece(FChecked);
  // The roll has just dropped its highlight, so it is worked out again from the cursor.
  FollowCursor();
}

long TPieceNotes::StartAtCursor() const {
  const int index = EventAtCursor(true);
  // With no event to start from, the piece plays from tick 0.
  return index < 0 ? 0 : FChecked.starts[static_cast<std::size_t>(index)];
}

void TPieceNotes::ShowPlayhead(long tick) {
  FRoll->SetPlayhead(tick);
  std::vector<TTextRange> playing;
  for (int index : SoundingEvents(FChecked, tick)) {
    playing.push_back(RangeOfEvent(FChecked, *FEditor->document(), index));
  }
  // The list is passed even when empty, as when nothing sounds at tick.
  FEditor->SetPlayingNotes(playing);
}

int TPieceNotes::EventAtCursor(bool orNext) const {
  const QTextCursor cursor = FEditor->textCursor();
  return EventAtPlace(FChecked, *FEditor->document(), cursor.blockNumber(), cursor.positionInBlock(),
                      orNext);
}

void TPieceNotes::FollowCursor() {
  const int index = EventAtCursor(false);
  FRoll->SetCurrent(index);
  const TTextRange range = index < 0 ? TTextRange() : RangeOfEvent(FChecked, *FEditor->document(), index);
  // The pointer is to a local, so it holds only during this call.
  FEditor->SetCurrentNote(index < 0 ? nullptr : &range);
}

void TPieceNotes::GoToEvent(int index) {
  if (index < 0 || index >= static_cast<int>(FChecked.events.size())) return;
  const TTextRange range = RangeOfEvent(FChecked, *FEditor->document(), index);
  FEditor->GoTo(range.line, range.column);
}
