// TLiveCheck: the check of the editor's text while it is typed. A change
// starts a short pause; when it has passed the text is compiled in memory,
// on a worker for a large piece so typing never waits, and the result is
// handed on, every mistake of it (Check's allErrors). A result for a text
// that has changed since is dropped.
#ifndef KESTRUNE_UI_ULIVECHECK_H_
#define KESTRUNE_UI_ULIVECHECK_H_

#include <QObject>

#include "uCheck.h"

class QTextDocument;
class QTimer;

class TLiveCheck : public QObject {
  Q_OBJECT

 public:
  /// Checks text, which outlives this object, after each of its changes.
  explicit TLiveCheck(QTextDocument* text, QObject* parent = nullptr);

  /// Compiles the text at once on this thread, emits checked and returns
  /// the result; a worker's result still to come is dropped.
  TChecked CheckNow();

 public slots:
  /// Checks the text now, on a worker for a large piece; checked follows.
  void Run();

 signals:
  /// A check of the text as it stands (not of an older text).
  void checked(const TChecked& result);

 private:
  QTextDocument* FText;
  QTimer* tmrCheck;
  int FGeneration = 0;  // a worker's result for an older text is dropped
};

#endif  // KESTRUNE_UI_ULIVECHECK_H_
