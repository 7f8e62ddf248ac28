#include "uMidiImport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "uMMLCheck.h"
#include "uMmlWriter.h"
#include "uQktFormat.h"

namespace {

// The General MIDI drum channel, 0-based: its notes are sounds, not pitches.
constexpr int kDrumChannel = 9;
constexpr int kSixteenth = qkt::kWholeNote / 16;
// The tempo of a file that names none: 120 quarter notes a minute.
constexpr int kDefaultMicros = 500000;
// The longest piece imported, in sixteenths: 2000 bars of 4/4.
constexpr int64_t kMaxSixteenths = 16 * 2000;
// Phone ticks a MIDI quarter becomes, most natural first: a quarter, an
// eighth, a half.
constexpr int kScales[] = {qkt::kQuarterNote, qkt::kQuarterNote / 2, qkt::kQuarterNote * 2};

struct TVoiceNotes {
  TVoiceCandidate candidate;
  std::vector<TMidiNote> notes;  // by start
};

// The most notes of notes sounding at one time; a note ending where another
// starts does not sound with it.
int MostAtOnce(const std::vector<TMidiNote>& notes) {
  std::vector<std::pair<int64_t, int>> changes;
  for (const TMidiNote& n : notes) {
    changes.push_back({n.start, 1});
    changes.push_back({n.end, -1});
  }
  std::sort(changes.begin(), changes.end());
  int now = 0;
  int most = 0;
  for (const auto& change : changes) most = std::max(most, now += change.second);
  return most;
}

// Each track and channel's notes; with split, each note in the first layer
// free at its start, the highest of a chord first.
std::vector<TVoiceNotes> Voices(const TMidiFile& file, bool split) {
  std::map<std::pair<int, int>, std::vector<TMidiNote>> byChannel;
  for (const TMidiNote& n : file.notes) {
    if (n.channel != kDrumChannel) byChannel[{n.track, n.channel}].push_back(n);
  }
  std::vector<TVoiceNotes> voices;
  for (auto& [where, notes] : byChannel) {
    std::vector<std::vector<TMidiNote>> layers(1);
    if (split) {
      layers.clear();
      std::vector<TMidiNote> order = notes;
      std::stable_sort(order.begin(), order.end(), [](const TMidiNote& a, const TMidiNote& b) {
        return a.start != b.start ? a.start < b.start : a.key > b.key;
      });
      std::vector<int64_t> freeFrom;
      for (const TMidiNote& n : order) {
        std::size_t layer = 0;
        while (layer < freeFrom.size() && freeFrom[layer] > n.start) ++layer;
        // No more layers than a melody file has voices: the last takes the
        // rest, by its top line.
        if (layer == static_cast<std::size_t>(kMaxImportVoices)) --layer;
        if (layer == freeFrom.size()) {
          freeFrom.push_back(0);
          layers.emplace_back();
        }
        freeFrom[layer] = std::max({freeFrom[layer], n.end, n.start + 1});
        layers[layer].push_back(n);
      }
    } else {
      layers[0] = std::move(notes);
    }
    for (std::size_t l = 0; l < layers.size(); ++l) {
      TVoiceNotes v;
      v.candidate.track = where.first;
      v.candidate.channel = where.second;
      v.candidate.layer = static_cast<int>(l);
      if (static_cast<std::size_t>(where.first) < file.trackNames.size()) {
        v.candidate.name = file.trackNames[where.first];
      }
      v.candidate.notes = static_cast<int>(layers[l].size());
      v.candidate.lowest = 127;
      for (const TMidiNote& n : layers[l]) {
        v.candidate.lowest = std::min<int>(v.candidate.lowest, n.key);
        v.candidate.highest = std::max<int>(v.candidate.highest, n.key);
      }
      v.notes = std::move(layers[l]);
      voices.push_back(std::move(v));
    }
  }
  return voices;
}

// Ticks of the file on the sixteenth grid of scale, the nearest point. The
// grid is counted from the start, so rounding each time on its own carries
// every error forward: no voice drifts from another however long the piece.
struct TGrid {
  int64_t division;
  int64_t scale;
  int64_t Sixteenths(int64_t tick) const {
    const int64_t step = division * kSixteenth;
    return (2 * tick * scale + step) / (2 * step);
  }
  bool OnGrid(int64_t tick) const { return tick * scale % (division * kSixteenth) == 0; }
};

// One note of a voice's top line, in file ticks.
struct TSegment {
  int key;
  int64_t start;
  int64_t end;
};

// The highest note sounding at each time (the skyline): a lower note held
// under a higher one sounds again when the higher one ends.
std::vector<TSegment> Skyline(const std::vector<TMidiNote>& notes, int& hidden) {
  // The notes come by start; the times where anything changes are their
  // starts merged with their ends.
  std::vector<std::size_t> byEnd(notes.size());
  for (std::size_t i = 0; i < notes.size(); ++i) byEnd[i] = i;
  std::sort(byEnd.begin(), byEnd.end(), [&](std::size_t a, std::size_t b) { return notes[a].end < notes[b].end; });
  std::vector<int64_t> starts;
  std::vector<int64_t> ends;
  starts.reserve(notes.size());
  ends.reserve(notes.size());
  for (const TMidiNote& n : notes) starts.push_back(n.start);
  for (std::size_t i : byEnd) ends.push_back(notes[i].end);
  std::vector<int64_t> points(2 * notes.size());
  std::merge(starts.begin(), starts.end(), ends.begin(), ends.end(), points.begin());
  points.erase(std::unique(points.begin(), points.end()), points.end());

  std::set<std::pair<int, std::size_t>> sounding;  // key, note; the later of one key wins
  std::vector<bool> heard(notes.size(), false);
  std::vector<TSegment> line;
  std::size_t nextStart = 0;
  std::size_t nextEnd = 0;
  std::size_t lastTop = notes.size();
  for (std::size_t p = 0; p + 1 < points.size(); ++p) {
    const int64_t at = points[p];
    while (nextEnd < byEnd.size() && notes[byEnd[nextEnd]].end <= at) {
      sounding.erase({notes[byEnd[nextEnd]].key, byEnd[nextEnd]});
      ++nextEnd;
    }
    while (nextStart < notes.size() && notes[nextStart].start <= at) {
      if (notes[nextStart].end > at) sounding.insert({notes[nextStart].key, nextStart});
      ++nextStart;
    }
    if (sounding.empty()) {
      lastTop = notes.size();
      continue;
    }
    const std::size_t top = sounding.rbegin()->second;
    heard[top] = true;
    if (top == lastTop && !line.empty() && line.back().end == at) {
      line.back().end = points[p + 1];
    } else {
      line.push_back({notes[top].key, at, points[p + 1]});
    }
    lastTop = top;
  }
  hidden = static_cast<int>(std::count(heard.begin(), heard.end(), false));
  return line;
}

// A quantized note of a voice: key, start and end in sixteenths.
struct TGridNote {
  int key;
  int64_t start;
  int64_t end;
  int64_t tick;  // where it starts in the file, for messages
};

// The bytes of a name the MML title can hold: printable ASCII but quotes,
// Shift_JIS pairs, half-width kana. A name that is UTF-8 keeps its ASCII.
std::string TitleText(const std::string& name) {
  const bool allUtf8 = LooksLikeUtf8(name);
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x20 && c <= 0x7E && c != '"') {
      out += static_cast<char>(c);
    } else if (allUtf8) {
      continue;
    } else if (qkt::IsHalfWidthKana(c) && c != 0xA0) {
      out += static_cast<char>(c);
    } else if (qkt::IsLeadByte(c) && i + 1 < name.size() &&
               qkt::HasJisCode(c, static_cast<unsigned char>(name[i + 1]))) {
      out += name.substr(i, 2);
      ++i;
    }
  }
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// The voices options keep, as indexes into voices; false with error set
// when they name one the file does not offer, or too many.
bool KeepVoices(const std::vector<TVoiceNotes>& voices, const TImportOptions& options,
                std::vector<std::size_t>& kept, TImportError& error) {
  if (!options.voices.empty()) {
    for (int number : options.voices) {
      if (number < 1 || static_cast<std::size_t>(number) > voices.size()) {
        error.fault = TImportFault::kNoSuchVoice;
        error.number = number;
        error.count = static_cast<int>(voices.size());
        return false;
      }
      const auto index = static_cast<std::size_t>(number - 1);
      if (std::find(kept.begin(), kept.end(), index) == kept.end()) kept.push_back(index);
    }
    if (kept.size() > static_cast<std::size_t>(kMaxImportVoices)) {
      error.fault = TImportFault::kTooManyVoices;
      error.number = kMaxImportVoices;
      return false;
    }
  } else {
    std::vector<TVoiceCandidate> candidates;
    for (const TVoiceNotes& v : voices) candidates.push_back(v.candidate);
    for (int number : DefaultVoices(candidates, options.maxVoices)) kept.push_back(static_cast<std::size_t>(number - 1));
  }
  std::sort(kept.begin(), kept.end());
  return true;
}

// The tempo that holds longest, in ticks; tempos gets the one a file
// plays before its first tempo event.
int MainTempo(const TMidiFile& file, std::vector<TMidiTempo>& tempos) {
  if (tempos.empty() || tempos[0].tick > 0) tempos.insert(tempos.begin(), TMidiTempo{0, kDefaultMicros});
  std::map<int, int64_t> held;
  const int64_t end = std::max<int64_t>(file.endTick, 1);
  for (std::size_t i = 0; i < tempos.size(); ++i) {
    const int64_t until = i + 1 < tempos.size() ? tempos[i + 1].tick : std::max(end, tempos[i].tick + 1);
    held[tempos[i].microsPerQuarter] += until - tempos[i].tick;
  }
  int mainMicros = kDefaultMicros;
  int64_t longest = -1;
  for (const auto& [micros, ticks] : held) {
    if (ticks > longest) {
      longest = ticks;
      mainMicros = micros;
    }
  }
  return mainMicros;
}

// The phone's tempo and the scale that come nearest mainBpm while losing
// fewest notes of the kept voices to the grid, into result: a note lost
// weighs more than one moved, and either more than a tempo a little off.
// A tempo asked, when not 0, is the only one tried.
void ChooseTempo(const TMidiFile& file, const std::vector<TVoiceNotes>& voices, const std::vector<std::size_t>& kept,
                 double mainBpm, int asked, TImport& result) {
  std::size_t noteCount = 0;
  for (std::size_t k : kept) noteCount += voices[k].notes.size();
  const double notes = static_cast<double>(std::max<std::size_t>(noteCount, 1));
  double bestCost = 1e300;
  for (int scale : kScales) {
    const TGrid grid{file.division, scale};
    int lost = 0;
    int off = 0;
    for (std::size_t k : kept) {
      for (const TMidiNote& n : voices[k].notes) {
        lost += grid.Sixteenths(n.start) == grid.Sixteenths(n.end);
        off += !grid.OnGrid(n.start) || !grid.OnGrid(n.end);
      }
    }
    for (const qkt::Tempo& tempo : qkt::kTempos) {
      if (asked != 0 && tempo.value != asked) continue;
      const double bpm = static_cast<double>(tempo.value) * qkt::kQuarterNote / scale;
      const double cost = std::fabs(std::log(bpm / mainBpm)) + 2.0 * lost / notes + 0.5 * off / notes;
      if (cost < bestCost) {
        bestCost = cost;
        result.tempo = tempo.value;
        result.scale = scale;
      }
    }
  }
}

// A voice's top line on the grid, counting what the grid changed.
std::vector<TGridNote> GridLine(const std::vector<TMidiNote>& voice, const TGrid& grid, TImportCounts& counts) {
  int hidden = 0;
  const std::vector<TSegment> line = Skyline(voice, hidden);
  counts.hidden += hidden;
  std::vector<TGridNote> notes;
  for (const TSegment& s : line) {
    const int64_t start = grid.Sixteenths(s.start);
    const int64_t stop = grid.Sixteenths(s.end);
    counts.moved += !grid.OnGrid(s.start) || !grid.OnGrid(s.end);
    if (stop <= start) {
      // Its time is already the note's before, when that one reaches it.
      if (!notes.empty() && notes.back().end == start) {
        ++counts.merged;
      } else {
        ++counts.dropped;
      }
      continue;
    }
    notes.push_back({s.key, start, stop, s.start});
  }
  return notes;
}

// The semitones every note is moved by: forced, or the octaves that keep
// most sounding time in the phone's range, the nearer the better.
int ChooseShift(const std::vector<std::vector<TGridNote>>& lines, const TImportOptions& options) {
  if (options.transposeSet) return options.transpose;
  if (options.fit != TPitchFit::kOctave) return 0;
  const int low = qkt::kPhoneLowestNote + kMidiNoteOffset;
  const int high = qkt::kPhoneHighestNote + kMidiNoteOffset;
  int shift = 0;
  int64_t bestInside = -1;
  for (int octaves : {0, 1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6, 7, -7, 8, -8}) {
    int64_t inside = 0;
    for (const auto& line : lines) {
      for (const TGridNote& n : line) {
        const int key = n.key + 12 * octaves;
        if (key >= low && key <= high) inside += n.end - n.start;
      }
    }
    if (inside > bestInside) {
      bestInside = inside;
      shift = 12 * octaves;
    }
  }
  return shift;
}

// The title: the sequence's name (the first track's), another track's, or
// the file's.
std::string Title(const TMidiFile& file, const std::string& fileName) {
  for (const std::string& name : file.trackNames) {
    const std::string title = TitleText(name);
    if (!title.empty()) return title;
  }
  std::string ascii;
  for (char c : fileName.substr(0, fileName.rfind('.'))) {
    if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7E && c != '"') ascii += c;
  }
  return ascii.empty() ? "MIDI" : ascii;
}

}  // namespace

std::vector<TVoiceCandidate> ListVoices(const TMidiFile& file, bool splitChords) {
  std::vector<TVoiceCandidate> list;
  // Only the list shows how many notes sound at once.
  for (const TVoiceNotes& v : Voices(file, splitChords)) {
    list.push_back(v.candidate);
    list.back().mostAtOnce = MostAtOnce(v.notes);
  }
  return list;
}

namespace {

// The busiest most of candidates, the earlier of two as busy, as 1-based
// numbers in the file's order.
std::vector<int> Busiest(const std::vector<TVoiceCandidate>& candidates, std::size_t most) {
  std::vector<int> kept(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) kept[i] = static_cast<int>(i) + 1;
  std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) {
    return candidates[static_cast<std::size_t>(a - 1)].notes > candidates[static_cast<std::size_t>(b - 1)].notes;
  });
  kept.resize(std::min(kept.size(), most));
  std::sort(kept.begin(), kept.end());
  return kept;
}

}  // namespace

std::vector<int> DefaultVoices(const std::vector<TVoiceCandidate>& candidates, int maxVoices) {
  return Busiest(candidates, static_cast<std::size_t>(std::clamp(maxVoices, 1, kMaxImportVoices)));
}

std::vector<int> ListedVoices(const std::vector<TVoiceCandidate>& candidates) {
  return Busiest(candidates, static_cast<std::size_t>(kMaxListedVoices));
}

std::vector<int> KeptVoices(const std::vector<TVoiceCandidate>& candidates, const TImportOptions& options) {
  if (options.voices.empty()) return DefaultVoices(candidates, options.maxVoices);
  std::vector<int> kept = options.voices;
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  return kept;
}

TImport ImportMidi(const TMidiFile& file, const TImportOptions& options) {
  TImport result;
  if (options.tempo != 0 && std::none_of(std::begin(qkt::kTempos), std::end(qkt::kTempos),
                                         [&](const qkt::Tempo& t) { return t.value == options.tempo; })) {
    result.error.fault = TImportFault::kBadTempo;
    result.error.number = options.tempo;
    return result;
  }
  std::vector<TVoiceNotes> voices = Voices(file, options.splitChords);
  if (voices.empty()) {
    result.error.fault = TImportFault::kNoNotes;
    return result;
  }
  // The voices kept, in the file's order.
  std::vector<std::size_t> kept;
  if (!KeepVoices(voices, options, kept, result.error)) return result;

  std::vector<TMidiTempo> tempos = file.tempos;
  const int mainMicros = MainTempo(file, tempos);
  const double mainBpm = 60000000.0 / mainMicros;
  ChooseTempo(file, voices, kept, mainBpm, options.tempo, result);
  const TGrid grid{file.division, result.scale};
  if (grid.Sixteenths(file.endTick) > kMaxSixteenths) {
    result.error.fault = TImportFault::kTooLong;
    result.error.number = static_cast<int>(kMaxSixteenths / 16);
    result.error.count = result.tempo;
    return result;
  }

  // Each voice's top line on the grid.
  TImportCounts counts;
  std::vector<std::vector<TGridNote>> lines;
  for (std::size_t k : kept) lines.push_back(GridLine(voices[k].notes, grid, counts));

  const int low = qkt::kPhoneLowestNote + kMidiNoteOffset;
  const int high = qkt::kPhoneHighestNote + kMidiNoteOffset;
  const int shift = ChooseShift(lines, options);
  result.transpose = shift;

  std::vector<bool> written;  // of each kept voice, whether a note of it is
  for (std::size_t v = 0; v < lines.size(); ++v) {
    TVoice voice;
    voice.tempo = result.tempo;
    int64_t at = 0;
    for (const TGridNote& n : lines[v]) {
      int key = n.key + shift;
      if (key < low || key > high) {
        if (options.fit == TPitchFit::kNone) {
          const int64_t quarter = n.tick / file.division;
          result.error.fault = TImportFault::kOutOfRange;
          result.error.key = key;
          result.error.tick = n.tick;
          result.error.bar = quarter / 4 + 1;
          result.error.beat = static_cast<int>(quarter % 4) + 1;
          result.error.voice = voices[kept[v]].candidate;
          return result;
        }
        while (key < low) key += 12;
        while (key > high) key -= 12;
        ++counts.folded;
      }
      if (n.start > at) voice.events.push_back({true, 0, static_cast<int>((n.start - at) * kSixteenth), false});
      TMelodyEvent note;
      note.note = static_cast<uint8_t>(key - kMidiNoteOffset);
      note.ticks = static_cast<int>((n.end - n.start) * kSixteenth);
      voice.events.push_back(note);
      at = n.end;
    }
    written.push_back(!voice.events.empty());
    if (!voice.events.empty()) result.melody.voices.push_back(std::move(voice));
  }
  if (result.melody.voices.empty()) {
    result.error.fault = TImportFault::kNothingLongEnough;
    return result;
  }

  result.melody.title = Title(file, options.name);

  TImportSummary& s = result.summary;
  s.fileName = options.name;
  s.format = file.format;
  s.tracks = static_cast<int>(file.trackNames.size());
  s.division = file.division;
  s.fileBpm = mainBpm;
  s.tempoAsked = options.tempo != 0;
  for (const TMidiTempo& t : tempos) {
    if (t.microsPerQuarter != mainMicros) s.otherTempos.push_back(t);
  }
  int track = 0;
  for (std::size_t v = 0; v < kept.size(); ++v) {
    TImportedVoice voice;
    voice.number = static_cast<int>(kept[v]) + 1;
    voice.selector = written[v] ? qkt::Selector(track++) : 0;
    voice.candidate = voices[kept[v]].candidate;
    voice.title = TitleText(voice.candidate.name);
    s.voices.push_back(std::move(voice));
  }
  s.offered = static_cast<int>(voices.size());
  s.counts = counts;
  s.warnings = file.warnings;
  result.ok = true;
  result.mml = ImportMml(result, {});
  return result;
}

std::string ImportMml(const TImport& imported, const std::vector<std::string>& comments) {
  std::string mml = "#TITLE \"" + imported.melody.title + "\"\r\n";
  for (const std::string& line : comments) {
    // A comment line holds any bytes but its end.
    std::string text;
    for (char c : line) text += (c == '\r' || c == '\n') ? ' ' : c;
    mml += "; " + text + "\r\n";
  }
  for (std::size_t v = 0; v < imported.melody.voices.size(); ++v) {
    mml += WriteMmlTrack(static_cast<int>(v), v == 0 ? imported.tempo : 0, imported.melody.voices[v].events);
  }
  return mml;
}
