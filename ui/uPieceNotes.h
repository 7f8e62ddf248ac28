// TPieceNotes: the notes of the piece as it last compiled, tying the piano
// roll and the editor together: the note under the cursor is drawn in the
// roll, a click on a note puts the cursor on its command, and the notes that
// sound are highlighted in the text.
#ifndef KESTRUNE_UI_UPIECENOTES_H_
#define KESTRUNE_UI_UPIECENOTES_H_

#include <QObject>

#include "uCheck.h"

class TMmlEditor;
class TPianoRoll;

class TPieceNotes : public QObject {
  Q_OBJECT

 public:
  /// Ties editor and roll, which outlive this object.
  TPieceNotes(TMmlEditor* editor, TPianoRoll* roll, QObject* parent = nullptr);

  /// Shows the notes of checked, a check that compiled; a TChecked() for
  /// none.
  void SetPiece(const TChecked& checked);
  /// The tick at which the note at the cursor, or else the next after it,
  /// starts in its track; 0 when there is none.
  long StartAtCursor() const;
  /// The playhead at tick (-1: none), and the notes sounding there.
  void ShowPlayhead(long tick);

 private:
  /// The event whose command the cursor is on (or with orNext else the
  /// next after it), or -1.
  int EventAtCursor(bool orNext) const;
  void FollowCursor();
  void GoToEvent(int index);

  TMmlEditor* FEditor;
  TPianoRoll* FRoll;
  TChecked FChecked;
};

#endif  // KESTRUNE_UI_UPIECENOTES_H_
