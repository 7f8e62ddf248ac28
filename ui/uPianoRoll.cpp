/*
 * Draws a piece's events as bars and maps between ticks and pixels for painting, clicks, scrolling
 * and zooming. SetPiece copies the events in their order, so an index here is the same index in
 * the checked piece. TickX, RowTop and RowHeight derive places from the zoom, the scroll bar and
 * the viewport at each call; no geometry is stored. Whatever changes the length, the zoom or the
 * width must therefore call UpdateScrollBars before the scroll value is set.
 */
#include "uPianoRoll.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "uQktFormat.h"

namespace {

constexpr int kNamesWidth = 40;  // the note names on the left
constexpr double kMinZoom = 0.05;
constexpr double kMaxZoom = 20.0;

// Tracks 0, 1, 2 and 3 get hues 0, 137, 274 and 51, as 411 wraps past 360.
QColor TrackColour(int track) {
  // Hues spread so neighbouring tracks differ.
  return QColor::fromHsv((track * 137) % 360, 160, 210);
}

}  // namespace

TPianoRoll::TPianoRoll(QWidget* parent) : QAbstractScrollArea(parent) {
  // RowHeight fits the rows to the viewport's height, so there is no vertical scrolling.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setMinimumHeight(120);
  // The phone's range gives RowHeight a span to divide by before a piece is set.
  FLow = qkt::kPhoneLowestNote;
  FHigh = qkt::kPhoneHighestNote;
}

// checked.starts must have an entry for each event, as both are read with one index. The row range
// starts again from the phone's range and only widens, so a narrow piece still shows the whole of
// that range.
void TPianoRoll::SetPiece(const TChecked& checked) {
  FNotes.clear();
  FNotes.reserve(checked.events.size());
  FLength = 0;
  FLow = qkt::kPhoneLowestNote;
  FHigh = qkt::kPhoneHighestNote;
  for (std::size_t i = 0; i < checked.events.size(); ++i) {
    const TPlacedEvent& e = checked.events[i];
    const bool rest = e.byte0 == kRestMarker;
    // The tie bit is masked off to leave the pitch. A rest becomes -1 but keeps its slot, or later
    // indexes would no longer match the piece's events.
    const int note = rest ? -1 : (e.byte0 & ~kTieFlag);
    FNotes.push_back({e.track, note, checked.starts[i], e.ticks, !rest && (e.byte0 & kTieFlag) != 0});
    FLength = std::max(FLength, checked.starts[i] + e.ticks);
    if (!rest) {
      FLow = std::min(FLow, note);
      FHigh = std::max(FHigh, note);
    }
  }
  // The old index belonged to the old notes; the owner sets a new one afterwards.
  FCurrent = -1;
  UpdateScrollBars();
  viewport()->update();
}

void TPianoRoll::SetCurrent(int index) {
  if (index == FCurrent) return;
  FCurrent = index;
  viewport()->update();
}

void TPianoRoll::SetPlayhead(long tick) {
  if (tick == FPlayhead) return;
  FPlayhead = tick;
  // Keep the playhead in sight.
  if (tick >= 0) {
    const int x = TickX(tick);
    if (x < kNamesWidth || x > viewport()->width()) {
      // This scrolls the tick to just right of the names: tick 1000 at zoom 0.5 sets 500, and
      // TickX gives 40 + 500 - 500 = 40. Near the end the bar's range stops it sooner.
      horizontalScrollBar()->setValue(static_cast<int>(tick * FZoom));
    }
  }
  viewport()->update();
}

void TPianoRoll::SetZoom(double zoom) {
  FZoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  UpdateScrollBars();
  viewport()->update();
}

void TPianoRoll::UpdateScrollBars() {
  // For 1000 ticks at zoom 1 in a viewport 640 wide, the page is 600 and the range 0 to 400; at
  // 400 the last tick falls on the right edge, 40 + 1000 - 400.
  const int content = static_cast<int>(std::ceil(FLength * FZoom));
  const int page = std::max(0, viewport()->width() - kNamesWidth);
  horizontalScrollBar()->setRange(0, std::max(0, content - page));
  horizontalScrollBar()->setPageStep(page);
}

void TPianoRoll::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

int TPianoRoll::RowHeight() const {
  // A height of 300 over 60 rows gives 5 pixels each. The floor of 2 keeps notes visible when the
  // division would give 1 or 0.
  return std::max(2, viewport()->height() / (FHigh - FLow + 1));
}

int TPianoRoll::RowTop(int note) const { return (FHigh - note) * RowHeight(); }

int TPianoRoll::TickX(long tick) const {
  return kNamesWidth + static_cast<int>(std::lround(tick * FZoom)) - horizontalScrollBar()->value();
}

QRect TPianoRoll::EventRect(int index) const {
  const TNote& n = FNotes[static_cast<std::size_t>(index)];
  const int x0 = TickX(n.start);
  const int x1 = TickX(n.start + n.ticks);
  // A tied note reaches the next; others leave a pixel's gap.
  const int width = std::max(1, x1 - x0 - (n.tied ? 0 : 1));
  if (n.note < 0) return QRect(x0, 0, width, 0);  // a rest is a gap
  return QRect(x0, RowTop(n.note), width, RowHeight());
}

int TPianoRoll::EventAt(const QPoint& point) const {
  // Where notes overlap, the lowest index wins; rests are passed over.
  for (int i = 0; i < static_cast<int>(FNotes.size()); ++i) {
    if (FNotes[static_cast<std::size_t>(i)].note >= 0 && EventRect(i).contains(point)) return i;
  }
  return -1;
}

void TPianoRoll::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QRect area = viewport()->rect();
  painter.fillRect(area, QColor("#e9e9e9"));
  const int row = RowHeight();
  // The phone's range shaded lighter.
  painter.fillRect(QRect(0, RowTop(qkt::kPhoneHighestNote), area.width(),
                         (qkt::kPhoneHighestNote - qkt::kPhoneLowestNote + 1) * row),
                   QColor("#fbfbfb"));
  // Bar lines every whole note, only those in sight.
  painter.setPen(QColor("#c8c8c8"));
  const long firstTick = std::max(0L, static_cast<long>(horizontalScrollBar()->value() / FZoom));
  // The width counts the names column too and a whole note is added, so the range reaches past the
  // right edge and no visible line or note is dropped.
  const long lastTick = firstTick + static_cast<long>(area.width() / FZoom) + qkt::kWholeNote;
  // The division drops the remainder, so the first line is at or before firstTick and the lines
  // stay on whole notes however far the view is scrolled.
  for (long bar = firstTick / qkt::kWholeNote * qkt::kWholeNote; bar <= std::min(lastTick, FLength);
       bar += qkt::kWholeNote) {
    painter.drawLine(TickX(bar), 0, TickX(bar), area.height());
  }
  // The notes in sight.
  for (int i = 0; i < static_cast<int>(FNotes.size()); ++i) {
    const TNote& n = FNotes[static_cast<std::size_t>(i)];
    // The end is compared on the left side, so a long note that began out of sight is still drawn.
    if (n.note < 0 || n.start > lastTick || n.start + n.ticks < firstTick) continue;
    QColor colour = TrackColour(n.track);
    if (i == FCurrent) colour = QColor("#ff8c00");
    painter.fillRect(EventRect(i), colour);
  }
  if (FPlayhead >= 0) {
    painter.setPen(QPen(QColor("#d0021b"), 2));
    painter.drawLine(TickX(FPlayhead), 0, TickX(FPlayhead), area.height());
  }
  // The note names over everything, so scrolling passes under them.
  painter.fillRect(QRect(0, 0, kNamesWidth, area.height()), palette().color(QPalette::Window));
  painter.setPen(palette().color(QPalette::WindowText));
  const int textHeight = painter.fontMetrics().height();
  for (int note = FLow; note <= FHigh; ++note) {
    // Every c is named; the others too when their rows have room.
    const bool isC = qkt::NoteSemitone(note) == 0;
    if (!isC && row < textHeight) continue;
    const QString name = QString::fromStdString(qkt::NoteName(note));
    const int middle = RowTop(note) + row / 2;
    painter.drawText(QRect(2, middle - textHeight / 2, kNamesWidth - 4, textHeight),
                     Qt::AlignVCenter | Qt::AlignLeft, name);
  }
}

void TPianoRoll::mousePressEvent(QMouseEvent* event) {
  const int index = EventAt(event->position().toPoint());
  if (index >= 0) emit eventClicked(index);
}

void TPianoRoll::wheelEvent(QWheelEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier)) {
    QAbstractScrollArea::wheelEvent(event);
    return;
  }
  // The tick under the pointer stays under it.
  const int x = static_cast<int>(event->position().x());
  // With x 140, scroll 300 and zoom 1 the tick is 400. One notch up makes the zoom 1.25 and the
  // scroll 500 - 100 = 400, which puts tick 400 at 140 again. The tick must be taken before
  // SetZoom changes FZoom.
  const double tick = (x - kNamesWidth + horizontalScrollBar()->value()) / FZoom;
  SetZoom(FZoom * std::pow(1.25, event->angleDelta().y() / 120.0));
  // This comes after SetZoom, since the bar limits a value to its range and the old range could
  // cut it short.
  horizontalScrollBar()->setValue(static_cast<int>(tick * FZoom) - (x - kNamesWidth));
  event->accept();
}
