// Colours MML as the converter reads it: each line is cut by the
// converter's own line reader and scanner, so what is coloured a note is
// what compiles as one.
#ifndef KESTRUNE_UI_UMMLHIGHLIGHTER_H_
#define KESTRUNE_UI_UMMLHIGHLIGHTER_H_

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

/// What a stretch of MML is, for its colour.
enum class TMmlPart {
  kTitle, kComment, kHead, kNote, kRest, kLength, kDot, kTie, kOctave,
  kTempo, kIgnored, kUnknown, kOther, kCount
};

class TMmlHighlighter : public QSyntaxHighlighter {
  Q_OBJECT

 public:
  explicit TMmlHighlighter(QTextDocument* document);
  /// The format a part is drawn in.
  const QTextCharFormat& Format(TMmlPart part) const { return FFormats[static_cast<int>(part)]; }

 protected:
  void highlightBlock(const QString& text) override;

 private:
  QTextCharFormat FFormats[static_cast<int>(TMmlPart::kCount)];
};

#endif  // KESTRUNE_UI_UMMLHIGHLIGHTER_H_
