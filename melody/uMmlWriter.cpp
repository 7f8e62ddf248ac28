#include "uMmlWriter.h"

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

// The phone lengths of ticks, largest first.
std::vector<const qkt::Length*> Pieces(int ticks) {
  std::vector<const qkt::Length*> pieces;
  while (ticks > 0) {
    const qkt::Length* piece = nullptr;
    for (const qkt::Length& length : qkt::kLengths) {
      if (length.ticks <= ticks) {
        piece = &length;
        break;
      }
    }
    if (piece == nullptr) break;  // under a sixteenth: nothing the phone plays
    pieces.push_back(piece);
    ticks -= piece->ticks;
  }
  return pieces;
}

// The default length that writes events[first, last) shortest: the
// undotted length that most lone notes and rests have, when leaving out
// their numbers saves more than writing "l8 " costs.
int BestDefault(const std::vector<TMelodyEvent>& events, std::size_t first, std::size_t last,
                int current) {
  const int lengths[] = {192, 96, 48, 24, 12};
  std::array<int, 5> counts{};
  for (std::size_t i = first; i < last; ++i) {
    const auto pieces = Pieces(events[i].ticks);
    // A tied piece keeps its number anyway.
    if (pieces.size() != 1 || events[i].tied) continue;
    for (std::size_t k = 0; k < counts.size(); ++k) counts[k] += pieces[0]->ticks == lengths[k];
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

std::string WriteMmlTrack(int track, int tempo, const std::vector<TMelodyEvent>& events) {
  const std::string head = std::string(1, qkt::Selector(track)) + "\t";
  std::string out;
  int octave = kStartOctave;
  int defaultLength = kStartLength;
  long at = 0;  // ticks from the track's start
  std::size_t i = 0;
  bool firstLine = true;
  while (i < events.size() || firstLine) {
    // The events of this line: those starting within its bars.
    const long lineEnd = (at / kBarTicks + kBarsPerLine) * kBarTicks;
    std::size_t last = i;
    long t = at;
    while (last < events.size() && (t < lineEnd || last == i)) t += events[last++].ticks;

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
      if (!lineStart && at % kBarTicks == 0) line += ' ';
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
      const std::string name = event.rest ? "r" : qkt::kSemitoneNames[qkt::NoteSemitone(event.note)];
      const auto pieces = Pieces(event.ticks);
      for (std::size_t p = 0; p < pieces.size(); ++p) {
        if (p > 0 && !event.rest) line += '&';
        line += name;
        // A tie has to touch a written length.
        const bool tiedOn = p + 1 < pieces.size() ? !event.rest : event.tied;
        if (pieces[p]->ticks != defaultLength || tiedOn) line += pieces[p]->mml;
      }
      if (event.tied) line += '&';
      at += event.ticks;
    }
    // Trailing blanks say nothing.
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\r\n";
  }
  return out;
}

std::string KeyRangeName(int lowest, int highest) {
  return qkt::NoteRangeName(lowest - kMidiNoteOffset, highest - kMidiNoteOffset);
}
