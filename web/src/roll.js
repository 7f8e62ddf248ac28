// The piano roll: every note the compile wrote, one row a semitone and one
// colour a track, on a canvas that scrolls with the playhead. A click on a
// note leads back to its command in the MML.

const kPixelsPerTick = 0.5;   // a quarter note is 24 pixels
// Rows as tall as fit the roll's height, but never thinner than kMinRow.
const kRollHeight = 150;
const kMinRow = 3;
const kMaxRow = 10;
const kColours = ['#d9480f', '#1971c2', '#2f9e44', '#9c36b5', '#e67700', '#0c8599', '#c2255c'];
const kRestMarker = 0xff;

// Each event is nine numbers, as the core's compile gives them: track,
// byte0, ticks, line, offset, length, from, to, start.
const kStride = 9;

export class PianoRoll {
  constructor(canvas, box, onPick) {
    this.canvas = canvas;
    this.box = box;
    this.events = new Int32Array(0);
    this.playhead = null;
    canvas.addEventListener('click', (e) => this.pick(e, onPick));
  }

  /// Shows events, as the core's compile gives them.
  show(events, stale = false) {
    this.stale = stale;
    this.events = events ?? new Int32Array(0);
    let low = 127;
    let high = 0;
    let last = 0;
    for (let i = 0; i < this.events.length; i += kStride) {
      last = Math.max(last, this.events[i + 8] + this.events[i + 2]);
      if (this.events[i + 1] !== kRestMarker) {
        const note = this.events[i + 1] & 0x7f;
        low = Math.min(low, note);
        high = Math.max(high, note);
      }
    }
    if (low > high) [low, high] = [36, 59];
    this.low = low;
    this.high = high;
    this.lastTick = last;
    this.draw();
  }

  setPlayhead(tick) {
    this.playhead = tick;
    if (tick !== null) {
      const x = tick * kPixelsPerTick;
      const box = this.box;
      if (x < box.scrollLeft || x > box.scrollLeft + box.clientWidth - 40) box.scrollLeft = Math.max(0, x - 40);
    }
    this.draw();
  }

  draw() {
    const rows = this.high - this.low + 3;
    this.rowHeight = Math.max(kMinRow, Math.min(kMaxRow, Math.floor(kRollHeight / rows)));
    const width = Math.min(32000, Math.max(this.box.clientWidth, Math.ceil(this.lastTick * kPixelsPerTick) + 20));
    const height = rows * this.rowHeight;
    if (this.canvas.width !== width) this.canvas.width = width;
    if (this.canvas.height !== height) this.canvas.height = height;
    const g = this.canvas.getContext('2d');
    // The page's colours, light or dark as the system's scheme.
    const css = getComputedStyle(this.canvas);
    const colour = (name, fallback) => css.getPropertyValue(name).trim() || fallback;
    g.fillStyle = colour('--k-roll', '#fbfbf8');
    g.fillRect(0, 0, width, height);
    // A line at every bar of four quarters.
    g.fillStyle = colour('--k-roll-bar', '#e4e4dc');
    for (let x = 0; x < width; x += 192 * kPixelsPerTick) g.fillRect(x, 0, 1, height);
    g.globalAlpha = this.stale ? 0.35 : 1;
    for (let i = 0; i < this.events.length; i += kStride) {
      if (this.events[i + 1] === kRestMarker) continue;
      const note = this.events[i + 1] & 0x7f;
      g.fillStyle = kColours[this.events[i] % kColours.length];
      g.fillRect(this.events[i + 8] * kPixelsPerTick, this.y(note), Math.max(1, this.events[i + 2] * kPixelsPerTick - 1), this.rowHeight - 1);
    }
    g.globalAlpha = 1;
    if (this.playhead !== null) {
      g.fillStyle = colour('--k-playhead', '#000');
      g.fillRect(this.playhead * kPixelsPerTick, 0, 2, height);
    }
  }

  y(note) {
    return (this.high + 1 - note) * this.rowHeight;
  }

  pick(e, onPick) {
    const rect = this.canvas.getBoundingClientRect();
    const tick = (e.clientX - rect.left) / kPixelsPerTick;
    const y = e.clientY - rect.top;
    for (let i = 0; i < this.events.length; i += kStride) {
      if (this.events[i + 1] === kRestMarker) continue;
      const start = this.events[i + 8];
      const top = this.y(this.events[i + 1] & 0x7f);
      if (tick >= start && tick < start + this.events[i + 2] && y >= top && y < top + this.rowHeight) {
        onPick(this.events[i + 3], this.events[i + 6]);
        return;
      }
    }
  }
}
