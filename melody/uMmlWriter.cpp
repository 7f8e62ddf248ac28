#include "uMmlWriter.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "uMidiFile.h"
#include "uQktFormat.h"

namespace {

// A bar of 4/4, and the bars of one line.
constexpr int kBarTicks = qkt::kWholeNote;
constexpr int kBarsPerLine = 4;
// What every track starts from, as the converter's track pass does.
constexpr int kStartOctave = 4;
constexpr int kStartLength = qkt::kQuarterNote;

// The undotted lengths a default length "l" is written with.
bool IsPlainLength(int ticks) {
  return ticks == 192 || ticks == 96 || ticks == 48 || ticks == 24 || ticks == 12;
}

// The first of the phone lengths of ticks, largest first; the rest are
// those of what it leaves. nullptr under a sixteenth: nothing the phone
// plays.
const qkt::Length* FirstPiece(int ticks) {
  for (const qkt::Length& length : qkt::kLengths) {
    if (length.ticks <= ticks) return &length;
  }
  return nullptr;
}

// The default length that writes events[first, last) shortest: the
// undotted length that most lone notes and rests have, when leaving out
// their numbers saves more than writing "l8 " costs.
int BestDefault(const std::vector<TMelodyEvent>& events, std::size_t first, std::size_t last,
                int current) {
  const int lengths[] = {192, 96, 48, 24, 12};
  std::array<int, 5> counts{};
  for (std::size_t i = first; i < last; ++i) {
    // A tied piece keeps its number anyway.
    const qkt::Length* piece = FirstPiece(events[i].ticks);
    if (piece == nullptr || FirstPiece(events[i].ticks - piece->ticks) != nullptr || events[i].tied) continue;
    for (std::size_t k = 0; k < counts.size(); ++k) counts[k] += piece->ticks == lengths[k];
  }
  int currentCount = 0;
  for (std::size_t k = 0; k < counts.size(); ++k) {
    if (lengths[k] == current) currentCount = counts[k];
  }
  int best = current;
  int bestGain = 0;
  for (std::size_t k = 0; k < counts.size(); ++k) {
    const int digits = lengths[k] == 12 ? 2 : 1;
    const int gain = (counts[k] - currentCount) * digits - (digits + 2);
    if (gain > bestGain) {
      best = lengths[k];
      bestGain = gain;
    }
  }
  return best;
}

std::string LengthText(int ticks) {
  for (const qkt::Length& length : qkt::kLengths) {
    if (length.ticks == ticks) return length.mml;
  }
  return "";
}

}  // namespace

namespace {

// Where lines end and bars begin, ticks from the track's start.
struct TLineBars {
  const TMmlBars* bars = nullptr;  // none: 4/4
  // The index of the bar holding at, and its start and end.
  std::size_t BarOf(long at, long& start, long& end) const {
    if (bars == nullptr || bars->starts.empty()) {
      start = at / kBarTicks * kBarTicks;
      end = start + kBarTicks;
      return static_cast<std::size_t>(at / kBarTicks);
    }
    const std::vector<long>& s = bars->starts;
    const auto after = std::upper_bound(s.begin(), s.end(), at);
    const std::size_t i = static_cast<std::size_t>(std::max<std::ptrdiff_t>(after - s.begin() - 1, 0));
    if (i + 1 < s.size()) {
      start = s[i];
      end = s[i + 1];
      return i;
    }
    // Past the last start, bars of the last one's length.
    const long last = s.size() > 1 ? s.back() - s[s.size() - 2] : kBarTicks;
    const long k = (at - s.back()) / last;
    start = s.back() + k * last;
    end = start + last;
    return s.size() - 1 + static_cast<std::size_t>(k);
  }
  bool IsBarLine(long at) const {
    long start = 0;
    long end = 0;
    BarOf(at, start, end);
    return start == at;
  }
  // The end of the line that starts with the bar holding at: lines end
  // after bars 4, 8, 12..., so a pickup (bar 0) or a part that starts
  // within four has a short first line.
  long LineEnd(long at) const {
    long start = 0;
    long end = at;
    for (int b = 0; b < kBarsPerLine; ++b) {
      BarOf(end, start, end);
      if (Number(end) % kBarsPerLine == 1) break;
    }
    return end;
  }
  int64_t Number(long at) const {
    long start = 0;
    long end = 0;
    const std::size_t i = BarOf(at, start, end);
    if (bars == nullptr || bars->numbers.empty()) return static_cast<int64_t>(i) + 1;
    const std::vector<int64_t>& n = bars->numbers;
    return i < n.size() ? n[i] : n.back() + static_cast<int64_t>(i - (n.size() - 1));
  }
};

std::string WriteLines(int track, int tempo, const std::vector<TMelodyEvent>& events, const TLineBars& bars,
                       const std::function<std::string(int64_t)>& barComment) {
  const std::string head = std::string(1, qkt::Selector(track)) + "\t";
  std::string out;
  int octave = kStartOctave;
  int defaultLength = kStartLength;
  long at = 0;  // ticks from the track's start
  std::size_t i = 0;
  bool firstLine = true;
  int64_t commented = 0;  // the block of lines the last bar comment was for
  while (i < events.size() || firstLine) {
    // The events of this line: those starting within its bars.
    const long lineEnd = bars.LineEnd(at);
    std::size_t last = i;
    long t = at;
    while (last < events.size() && (t < lineEnd || last == i)) t += events[last++].ticks;

    // A number for each block of kBarCommentLines lines' bars (1, 17,
    // 33... at four bars a line), and for the first line but bar 1's.
    const int64_t number = bars.Number(at);
    const int64_t block = (number - 1) / (kBarsPerLine * kBarCommentLines) + (number < 1 ? -1 : 0);
    if (barComment && (firstLine ? number != 1 : block != commented)) out += barComment(number) + "\r\n";
    commented = block;
    std::string line = head;
    if (firstLine && tempo > 0) line += "t" + std::to_string(tempo) + " ";
    firstLine = false;
    const int best = BestDefault(events, i, last, defaultLength);
    if (best != defaultLength && IsPlainLength(best)) {
      defaultLength = best;
      line += "l" + LengthText(best) + " ";
    }
    bool lineStart = true;
    for (; i < last; ++i) {
      const TMelodyEvent& event = events[i];
      if (!lineStart && bars.IsBarLine(at)) line += ' ';
      lineStart = false;
      if (!event.rest && qkt::NoteOctave(event.note) != octave) {
        const int to = qkt::NoteOctave(event.note);
        if (to == octave + 1) {
          line += '>';
        } else if (to == octave - 1) {
          line += '<';
        } else {
          line += "o" + std::to_string(to);
        }
        octave = to;
      }
      const char* name = event.rest ? "r" : qkt::kSemitoneNames[qkt::NoteSemitone(event.note)];
      int left = event.ticks;
      for (const qkt::Length* piece = FirstPiece(left); piece != nullptr;) {
        if (left != event.ticks && !event.rest) line += '&';
        line += name;
        left -= piece->ticks;
        const qkt::Length* next = FirstPiece(left);
        // A tie has to touch a written length.
        const bool tiedOn = next != nullptr ? !event.rest : event.tied;
        if (piece->ticks != defaultLength || tiedOn) line += piece->mml;
        piece = next;
      }
      if (event.tied) line += '&';
      at += event.ticks;
    }
    // Trailing blanks say nothing.
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += "\r\n";
  }
  return out;
}

}  // namespace

std::string WriteMmlTrack(int track, int tempo, const std::vector<TMelodyEvent>& events) {
  return WriteLines(track, tempo, events, TLineBars{}, nullptr);
}

std::string WriteMmlTrack(int track, int tempo, const std::vector<TMelodyEvent>& events, const TMmlBars& bars,
                          const std::function<std::string(int64_t)>& barComment) {
  const TLineBars lineBars{&bars};
  // A rest across a bar line is a rest in each bar; a note is left whole,
  // as the pieces of its length are what the compiler writes for it.
  std::vector<TMelodyEvent> split;
  split.reserve(events.size());
  long at = 0;
  for (const TMelodyEvent& event : events) {
    if (!event.rest) {
      split.push_back(event);
      at += event.ticks;
      continue;
    }
    long left = event.ticks;
    while (left > 0) {
      long start = 0;
      long end = 0;
      lineBars.BarOf(at, start, end);
      const long piece = std::min(left, end - at);
      TMelodyEvent e = event;
      e.ticks = static_cast<int>(piece);
      left -= piece;
      split.push_back(e);
      at += piece;
    }
  }
  return WriteLines(track, tempo, split, lineBars, barComment);
}

std::string KeyRangeName(int lowest, int highest) {
  return qkt::NoteRangeName(lowest - kMidiNoteOffset, highest - kMidiNoteOffset);
}
