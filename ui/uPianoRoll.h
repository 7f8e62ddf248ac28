// The piano roll: the notes of the last piece that compiled, one lane
// colour per track, pitch upwards and time to the right, with a playhead.
#ifndef KESTRUNE_UI_UPIANOROLL_H_
#define KESTRUNE_UI_UPIANOROLL_H_

#include <QAbstractScrollArea>

#include <vector>

#include "uCheck.h"

class TPianoRoll : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TPianoRoll(QWidget* parent = nullptr);

  /// Shows the notes of checked, which compiled.
  void SetPiece(const TChecked& checked);
  /// Highlights event index (-1: none).
  void SetCurrent(int index);
  int Current() const { return FCurrent; }
  /// The playhead at tick (-1: hidden).
  void SetPlayhead(long tick);
  long Playhead() const { return FPlayhead; }
  /// Pixels a tick; Ctrl+wheel changes it.
  double Zoom() const { return FZoom; }
  void SetZoom(double zoom);
  /// The event drawn at point of the viewport, or -1.
  int EventAt(const QPoint& point) const;
  /// Where event index is drawn in the viewport.
  QRect EventRect(int index) const;

 signals:
  /// The user clicked the note or rest of event index.
  void eventClicked(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  struct TNote {
    int track;
    int note;  // -1 for a rest
    long start;
    int ticks;
    bool tied;
  };
  void UpdateScrollBars();
  int RowTop(int note) const;
  int RowHeight() const;
  int TickX(long tick) const;

  std::vector<TNote> FNotes;
  long FLength = 0;  // ticks of the longest track
  int FLow = 0;      // the lowest and highest note rows drawn
  int FHigh = 0;
  double FZoom = 1.0;
  int FCurrent = -1;
  long FPlayhead = -1;
};

#endif  // KESTRUNE_UI_UPIANOROLL_H_
