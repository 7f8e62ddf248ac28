// What a check of the editor's text shows: the marks in the text and the
// status bar's "LINE:COLUMN message"; and where its notes stand in the text,
// for the roll and the editor to point at each other.
#ifndef KESTRUNE_UI_UCHECKMARKS_H_
#define KESTRUNE_UI_UCHECKMARKS_H_

#include <QString>

#include <vector>

#include "uCheck.h"
#include "uMmlEditor.h"

class QTextDocument;

struct TCheckMarks {
  std::vector<TMark> marks;  // errors and warnings that have a place, then their related places
  QString status;            // the first finding; empty when there is none
};

/// The marks of checked, a check of text, in text's UTF-16 places; the
/// status's line counts from 1 and its column in characters (CharacterColumn).
TCheckMarks MarksOfCheck(const TChecked& checked, const QTextDocument& text);

/// Edits of the check's text (SafeFixEdits's) in the editor's places.
std::vector<TMarkEdit> MarkEditsOf(const std::vector<TPlacedEdit>& edits);

/// The event of checked whose command holds the character at column of
/// line in text, or with orNext else the first after it; -1 when none.
int EventAtPlace(const TChecked& checked, const QTextDocument& text, int line, int column,
                 bool orNext);
/// Where the command of event index of checked stands in text, in UTF-16
/// units.
TTextRange RangeOfEvent(const TChecked& checked, const QTextDocument& text, int index);

#endif  // KESTRUNE_UI_UCHECKMARKS_H_
