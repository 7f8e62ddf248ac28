#include "uMidiImport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <map>
#include <queue>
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

// Whether a track's name, lowered, holds one of words: a word of two
// letters only on its own, as "rh" in "Piano RH".
bool NameSays(const std::string& lowered, std::initializer_list<const char*> words) {
  for (const char* word : words) {
    const std::string w = word;
    for (std::size_t at = lowered.find(w); at != std::string::npos; at = lowered.find(w, at + 1)) {
      if (w.size() > 2) return true;
      const auto letter = [&](std::size_t i) { return i < lowered.size() && std::isalpha(static_cast<unsigned char>(lowered[i])); };
      if ((at == 0 || !letter(at - 1)) && !letter(at + w.size())) return true;
    }
  }
  return false;
}

// What a name says of the voice: 2 the melody, 1 likely it, -1 an
// accompaniment, -2 the bass, -3 drums, 0 nothing.
int NameKind(const std::string& name) {
  // Most tracks have no name, and a file may have tens of thousands.
  if (name.empty()) return 0;
  std::string lowered;
  for (char c : name) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (NameSays(lowered, {"bass", "ベース"})) return -2;
  // Drums off the drum channel play a kit's sounds, not a line; steel
  // drums play tunes.
  if (NameSays(lowered, {"drum", "ドラム"}) && !NameSays(lowered, {"steel"})) return -3;
  // A part's role says more than its instrument: a "Solo-Slowstrings" is
  // the tune on strings, a "String Chords" is not.
  if (NameSays(lowered, {"left", "lh", "harmon", "backup", "backing", "accomp", "chord", "counter", "rhythm", "ooh",
                         "aah", "echo", "arp", "perc", "伴奏", "和音"})) {
    return -1;
  }
  if (NameSays(lowered, {"melod", "vocal", "sing", "vox", "メロ", "主旋律", "歌"})) return 2;
  if (NameSays(lowered, {"lead", "solo", "voice", "right", "rh", "theme", "tune"})) return 1;
  if (NameSays(lowered, {"pad", "string"})) return -1;
  return 0;
}

// Of names that say melody, whether each has the words of another but a
// higher number than it ("Melody-2" beside "Melody-1", or beside "Melody"):
// the first numbered leads, the next is a second part.
std::vector<bool> NumberedAfterAnother(const std::vector<TVoiceNotes>& voices, const std::vector<int>& kinds) {
  std::vector<bool> after(voices.size(), false);
  // Each name's words (its letters, lowered) and number, -1 for none.
  std::vector<std::pair<std::string, int64_t>> keys(voices.size(), {std::string(), -1});
  std::map<std::string, int64_t> first;
  for (std::size_t v = 0; v < voices.size(); ++v) {
    if (kinds[v] <= 0) continue;
    std::string words;
    int64_t number = -1;
    bool inNumber = false;
    for (char c : voices[v].candidate.name) {
      const auto u = static_cast<unsigned char>(c);
      if (std::isdigit(u)) {
        // The last number counts, up to a size no track count reaches.
        if (!inNumber) number = 0;
        if (number < 1000000) number = number * 10 + (u - '0');
        inNumber = true;
        continue;
      }
      inNumber = false;
      if (std::isalpha(u) || u >= 0x80) words += static_cast<char>(std::tolower(u));
    }
    keys[v] = {words, number};
    const auto found = first.find(words);
    if (found == first.end()) {
      first.emplace(words, number);
    } else {
      found->second = std::min(found->second, number);
    }
  }
  for (std::size_t v = 0; v < voices.size(); ++v) {
    if (kinds[v] > 0) after[v] = keys[v].second > first[keys[v].first];
  }
  return after;
}

// Ranks voices by how likely each is the melody: its name, how often it
// sounds highest, its register; marks the voice that doubles one ranked
// above it, the melody and the bass.
void RankVoices(std::vector<TVoiceNotes>& voices, int division) {
  if (voices.empty()) return;
  // Where each voice sounds highest: at each start, the highest key
  // sounding among all voices.
  struct TAt {
    int64_t start;
    int64_t end;
    int key;
    std::size_t voice;
  };
  std::vector<TAt> all;
  std::size_t noteCount = 0;
  for (const TVoiceNotes& v : voices) noteCount += v.notes.size();
  all.reserve(noteCount);
  // Each voice's notes come by start already: they are merged, the voice
  // whose next note starts soonest first, not sorted again. The notes of
  // one start count in any order.
  {
    using TNext = std::pair<int64_t, std::size_t>;  // start, voice
    std::priority_queue<TNext, std::vector<TNext>, std::greater<>> next;
    std::vector<std::size_t> taken(voices.size(), 0);
    for (std::size_t v = 0; v < voices.size(); ++v) {
      if (!voices[v].notes.empty()) next.push({voices[v].notes[0].start, v});
    }
    while (!next.empty()) {
      const auto [start, v] = next.top();
      next.pop();
      const std::vector<TMidiNote>& notes = voices[v].notes;
      std::size_t& k = taken[v];
      for (; k < notes.size() && notes[k].start == start; ++k) all.push_back({start, notes[k].end, notes[k].key, v});
      if (k < notes.size()) next.push({notes[k].start, v});
    }
  }
  std::vector<int> topStarts(voices.size(), 0);
  std::vector<int> starts(voices.size(), 0);
  // The notes sounding, soonest end first, and how many of each key.
  std::priority_queue<std::pair<int64_t, int>, std::vector<std::pair<int64_t, int>>, std::greater<>> sounding;
  int keys[128] = {};
  // The starts of the piece's top line, counted, and those each voice covers.
  std::size_t topCount = 0;
  std::vector<std::vector<std::size_t>> covers(voices.size());
  std::vector<int> highest(voices.size(), -1);  // of each voice starting at one time, -1 for none
  std::vector<std::size_t> started;             // those voices
  for (std::size_t i = 0; i < all.size();) {
    const int64_t at = all[i].start;
    while (!sounding.empty() && sounding.top().first <= at) {
      --keys[sounding.top().second];
      sounding.pop();
    }
    std::size_t j = i;
    for (; j < all.size() && all[j].start == at; ++j) {
      sounding.push({std::max(all[j].end, at + 1), all[j].key});
      ++keys[all[j].key & 0x7F];
    }
    int top = 127;
    while (keys[top] == 0) --top;
    // Each voice starting here counts once, by its highest note (thousands
    // of tracks may start together).
    started.clear();
    bool topHere = false;
    for (std::size_t k = i; k < j; ++k) {
      int& key = highest[all[k].voice];
      if (key < 0) started.push_back(all[k].voice);
      key = std::max(key, all[k].key);
      topHere = topHere || all[k].key == top;
    }
    // A voice that starts the top note's pitch here, in any octave, would
    // keep it.
    if (topHere) {
      for (std::size_t k = i; k < j; ++k) {
        std::vector<std::size_t>& cover = covers[all[k].voice];
        if (all[k].key % 12 == top % 12 && (cover.empty() || cover.back() != topCount)) cover.push_back(topCount);
      }
      ++topCount;
    }
    for (std::size_t voice : started) {
      ++starts[voice];
      topStarts[voice] += highest[voice] == top;
      highest[voice] = -1;
    }
    i = j;
  }
  const int mostTop = std::max(1, *std::max_element(topStarts.begin(), topStarts.end()));
  std::size_t busiest = 1;
  for (const TVoiceNotes& v : voices) busiest = std::max(busiest, v.notes.size());

  std::vector<double> meanKey(voices.size(), 0);
  std::vector<int> kinds(voices.size(), 0);  // NameKind of each, read once
  for (std::size_t v = 0; v < voices.size(); ++v) kinds[v] = NameKind(voices[v].candidate.name);
  const std::vector<bool> secondPart = NumberedAfterAnother(voices, kinds);
  for (std::size_t v = 0; v < voices.size(); ++v) {
    TVoiceCandidate& c = voices[v].candidate;
    double sum = 0;
    for (const TMidiNote& n : voices[v].notes) sum += n.key;
    meanKey[v] = voices[v].notes.empty() ? 0 : sum / static_cast<double>(voices[v].notes.size());
    const double share = starts[v] == 0 ? 0 : static_cast<double>(topStarts[v]) / starts[v];
    c.topShare = static_cast<int>(std::lround(100 * share));
    const int kind = kinds[v];
    // A melody starts much of the piece's top line, which says more than
    // its share of its own notes on top (a high figure of a few notes is
    // on top at each). Its name, when it has one, says more than all of
    // that: a "Lead" or a "Solo" under a part on top is still the part the
    // file calls its tune, and a "Melody" comes before a "Lead"; a part
    // named for the chords starts much of the top line and is not it.
    // A second part of the tune's name ("Melody-2" beside "Melody-1") has
    // half its name's weight: the first numbered leads. Drums named so are
    // never the tune.
    double score = 0.5 * share + 3.5 * topStarts[v] / mostTop;
    const double named = kind == 2    ? 11.0
                         : kind == 1  ? 6.0
                         : kind == -1 ? -2.5
                         : kind == -2 ? -4.0
                         : kind == -3 ? -8.0
                                      : 0.0;
    score += secondPart[v] ? named / 2 : named;
    // Too few notes for a tune, or held low and seldom on top: a low part
    // that holds most of the top line, where the parts take it in turn,
    // is heard as the tune.
    score += 0.5 * static_cast<double>(voices[v].notes.size()) / static_cast<double>(busiest);
    if (meanKey[v] < 55) score -= 1.0 - static_cast<double>(topStarts[v]) / mostTop;
    if (c.layer > 0) score -= 1.0;
    c.score = score;
    c.reason = kind == 2 || kind == 1 ? TVoiceReason::kNamedMelody
               : kind == -2           ? TVoiceReason::kNamedBass
               : kind == -1 || kind == -3 ? TVoiceReason::kNamedAccompaniment
               : topStarts[v] == mostTop ? TVoiceReason::kHighest
                                         : TVoiceReason::kBusy;
  }
  std::vector<std::size_t> order(voices.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return voices[a].candidate.score > voices[b].candidate.score;
  });
  // Under the melody, a voice counts by how much of the top line and of
  // the notes it holds: a second tune's name says less than a part that is
  // often on top.
  for (std::size_t r = 1; r < order.size(); ++r) {
    const std::size_t v = order[r];
    const int kind = kinds[v];
    voices[v].candidate.score = 2.0 * topStarts[v] / mostTop +
                                static_cast<double>(voices[v].notes.size()) / static_cast<double>(busiest) +
                                (kind > 0 ? 0.5 : kind < 0 ? -0.25 : 0.0) - (voices[v].candidate.layer > 0 ? 0.5 : 0.0);
  }
  if (order.size() > 2) {
    std::stable_sort(order.begin() + 1, order.end(), [&](std::size_t a, std::size_t b) {
      return voices[a].candidate.score > voices[b].candidate.score;
    });
  }
  // Then, of the voices a person would choose from, each next the one that
  // adds the most of the piece's top line to those above it: a line
  // handed from track to track, or a part on top where the melody rests,
  // comes before a busy part under them. The score weighs it first.
  {
    constexpr std::size_t kChosenFrom = 32;
    // The whole top line added weighs as much as four times a voice's
    // being on top most often.
    constexpr double kAddsWeight = 8.0;
    std::vector<bool> covered(topCount, false);
    for (std::size_t t : covers[order[0]]) covered[t] = true;
    const std::size_t end = std::min(order.size(), kChosenFrom);
    for (std::size_t r = 1; r < end; ++r) {
      std::size_t best = r;
      double bestValue = -1e300;
      for (std::size_t q = r; q < end; ++q) {
        std::size_t adds = 0;
        for (std::size_t t : covers[order[q]]) adds += !covered[t];
        // What it adds, with its score (its name, its notes) beside it.
        const double value = kAddsWeight * static_cast<double>(adds) / static_cast<double>(std::max<std::size_t>(topCount, 1)) +
                             voices[order[q]].candidate.score;
        if (value > bestValue) {
          best = q;
          bestValue = value;
        }
      }
      std::rotate(order.begin() + r, order.begin() + best, order.begin() + best + 1);
      for (std::size_t t : covers[order[r]]) covered[t] = true;
      voices[order[r]].candidate.score = bestValue;
    }
  }

  // A voice that starts most of its notes with one ranked above it, and
  // that one most of its notes with it, on the same pitch classes, adds
  // nothing the phone can play: their starts on a grid of a 32nd, by pitch
  // class.
  const int64_t slot = std::max(1, division / 8);
  // Each set sorted, without repeats.
  const auto onsets = [&](std::size_t v) {
    std::vector<std::pair<int64_t, int>> set;
    set.reserve(voices[v].notes.size());
    for (const TMidiNote& n : voices[v].notes) set.push_back({(n.start + slot / 2) / slot, n.key % 12});
    // The notes come by start, so the slots do: only each slot's pitch
    // classes need sorting.
    for (auto run = set.begin(); run != set.end();) {
      auto next = run + 1;
      while (next != set.end() && next->first == run->first) ++next;
      if (next - run > 1) std::sort(run, next);
      run = next;
    }
    set.erase(std::unique(set.begin(), set.end()), set.end());
    return set;
  };
  // Only the voices a person would choose from are compared.
  constexpr std::size_t kCompared = 32;
  std::vector<std::vector<std::pair<int64_t, int>>> sets;
  for (std::size_t r = 0; r < order.size() && r < kCompared; ++r) sets.push_back(onsets(order[r]));
  for (std::size_t r = 1; r < sets.size(); ++r) {
    for (std::size_t above = 0; above < r; ++above) {
      if (voices[order[above]].candidate.doubles != 0 || sets[r].empty()) continue;
      // The starts both have, counted as a set intersection would give them.
      std::size_t together = 0;
      for (auto a = sets[r].begin(), b = sets[above].begin(); a != sets[r].end() && b != sets[above].end();) {
        if (*a < *b) {
          ++a;
        } else if (*b < *a) {
          ++b;
        } else {
          ++together;
          ++a;
          ++b;
        }
      }
      // The same notes both ways: a voice of a few long notes under a tune
      // is a harmony, not a copy.
      if (10 * together >= 6 * std::max(sets[r].size(), sets[above].size())) {
        TVoiceCandidate& c = voices[order[r]].candidate;
        c.doubles = static_cast<int>(order[above]) + 1;
        c.reason = TVoiceReason::kDoubles;
        break;
      }
    }
  }
  for (std::size_t r = 0; r < order.size(); ++r) voices[order[r]].candidate.rank = static_cast<int>(r) + 1;
  if (!order.empty()) voices[order[0]].candidate.role = TVoiceRole::kMelody;
  // The bass: named so, else the lowest voice, well under the melody and
  // under the phone's range.
  std::size_t bass = voices.size();
  for (std::size_t r = 1; r < order.size(); ++r) {
    const std::size_t v = order[r];
    if (voices[v].candidate.doubles != 0 || voices[v].notes.empty()) continue;
    if (kinds[v] == -2) {
      bass = v;
      break;
    }
    if (meanKey[v] < 55 && meanKey[v] + 12 < meanKey[order[0]] &&
        (bass == voices.size() || meanKey[v] < meanKey[bass])) {
      bass = v;
    }
  }
  if (bass < voices.size()) {
    TVoiceCandidate& c = voices[bass].candidate;
    c.role = TVoiceRole::kBass;
    if (c.reason != TVoiceReason::kNamedBass) c.reason = TVoiceReason::kLowest;
  }
}

// Each track and channel's notes; with split, each note in the first layer
// free at its start, the highest of a chord first.
std::vector<TVoiceNotes> Voices(const TMidiFile& file, bool split) {
  // Counted first, so that each voice's notes are copied once.
  // A track's notes mostly keep to one channel: the last voice found is
  // tried before the map.
  std::map<std::pair<int, int>, std::size_t> counts;
  {
    std::size_t* last = nullptr;
    std::pair<int, int> lastWhere;
    for (const TMidiNote& n : file.notes) {
      if (n.channel == kDrumChannel) continue;
      const std::pair<int, int> where{n.track, n.channel};
      if (last == nullptr || where != lastWhere) {
        last = &counts[where];
        lastWhere = where;
      }
      ++*last;
    }
  }
  std::map<std::pair<int, int>, std::vector<TMidiNote>> byChannel;
  for (const auto& [where, count] : counts) byChannel[where].reserve(count);
  {
    std::vector<TMidiNote>* last = nullptr;
    std::pair<int, int> lastWhere;
    for (const TMidiNote& n : file.notes) {
      if (n.channel == kDrumChannel) continue;
      const std::pair<int, int> where{n.track, n.channel};
      if (last == nullptr || where != lastWhere) {
        last = &byChannel[where];
        lastWhere = where;
      }
      last->push_back(n);
    }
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
  RankVoices(voices, file.division);
  return voices;
}

// The file's ticks as ticks at the main tempo: each section kept at its
// own tempo (KeptTempos) stretched to the time it takes, the rest as they
// are. With no such section every tick is itself.
struct TTickMap {
  struct TPiece {
    int64_t tick;    // where the section starts in the file
    int64_t ticks;   // its file ticks
    int64_t length;  // the ticks at the main tempo they become
    int64_t shift;   // what the sections before it added
  };
  std::vector<TPiece> pieces;  // by tick
  int64_t Map(int64_t tick) const {
    if (pieces.empty() || tick <= pieces.front().tick) return tick;
    const auto after = std::upper_bound(pieces.begin(), pieces.end(), tick,
                                        [](int64_t t, const TPiece& p) { return t < p.tick; });
    const TPiece& p = *(after - 1);
    if (tick >= p.tick + p.ticks) return tick + p.shift + p.length - p.ticks;
    const double ratio = static_cast<double>(p.length) / static_cast<double>(p.ticks);
    return p.tick + p.shift + std::llround(static_cast<double>(tick - p.tick) * ratio);
  }
};

// Ticks of the file on the sixteenth grid of scale, the nearest point. The
// grid is counted from the start, so rounding each time on its own carries
// every error forward: no voice drifts from another however long the piece.
// With map, a section kept at its own tempo takes the steps of its time.
struct TGrid {
  int64_t division;
  int64_t scale;
  const TTickMap* map = nullptr;
  // A file tick as a tick at the main tempo.
  int64_t At(int64_t tick) const { return map == nullptr ? tick : map->Map(tick); }
  int64_t Sixteenths(int64_t tick) const {
    const int64_t step = division * kSixteenth;
    return (2 * At(tick) * scale + step) / (2 * step);
  }
  bool OnGrid(int64_t tick) const { return At(tick) * scale % (division * kSixteenth) == 0; }
  // The file ticks from..to as ticks at the main tempo: how long a note
  // sounds, as it is heard.
  int64_t Span(int64_t from, int64_t to) const { return At(to) - At(from); }
};

// One note of a voice's top line, in file ticks.
struct TSegment {
  int key;
  int64_t start;
  int64_t end;
  // Starts where its note does; false for the rest of a note that a higher
  // one sounded over, struck before and not now.
  bool struck = true;
};

// The highest note sounding at each time (the skyline): a lower note held
// under a higher one sounds again when the higher one ends.
std::vector<TSegment> Skyline(const std::vector<TMidiNote>& notes, int& hidden) {
  // The notes sounding: of each key a stack, the later of one key on top
  // (notes start in order, so it was pushed last) and the top one wins;
  // a note that ended stays in its stack until it comes to the top. A bit
  // for each key with a note sounding finds the highest at once.
  constexpr std::size_t kNoNote = static_cast<std::size_t>(-1);
  std::vector<std::size_t> below(notes.size(), kNoNote);
  std::vector<char> sounding(notes.size(), 0);
  std::size_t topOf[256];
  std::fill(std::begin(topOf), std::end(topOf), kNoNote);
  int soundingOf[256] = {};
  uint64_t keys[4] = {};
  // Their ends, the soonest first.
  std::priority_queue<std::pair<int64_t, std::size_t>, std::vector<std::pair<int64_t, std::size_t>>, std::greater<>>
      ending;
  std::vector<bool> heard(notes.size(), false);
  std::vector<TSegment> line;
  std::size_t nextStart = 0;
  std::size_t lastTop = notes.size();
  // The notes come by start; the times where anything changes are their
  // starts and the ends of those sounding, each taken to the next.
  constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
  for (int64_t at = notes.empty() ? 0 : notes[0].start;;) {
    while (!ending.empty() && ending.top().first <= at) {
      const std::size_t i = ending.top().second;
      ending.pop();
      sounding[i] = 0;
      const int key = notes[i].key;
      if (--soundingOf[key] == 0) keys[key >> 6] &= ~(uint64_t{1} << (key & 63));
    }
    while (nextStart < notes.size() && notes[nextStart].start <= at) {
      if (notes[nextStart].end > at) {
        const int key = notes[nextStart].key;
        below[nextStart] = topOf[key];
        topOf[key] = nextStart;
        sounding[nextStart] = 1;
        ++soundingOf[key];
        keys[key >> 6] |= uint64_t{1} << (key & 63);
        ending.push({notes[nextStart].end, nextStart});
      }
      ++nextStart;
    }
    int64_t next = nextStart < notes.size() ? notes[nextStart].start : kNever;
    if (!ending.empty()) next = std::min(next, ending.top().first);
    if (next == kNever) break;
    int word = 3;
    while (word >= 0 && keys[word] == 0) --word;
    if (word < 0) {
      lastTop = notes.size();
      at = next;
      continue;
    }
    const int key = 64 * word + 63 - __builtin_clzll(keys[word]);
    while (!sounding[topOf[key]]) topOf[key] = below[topOf[key]];
    const std::size_t top = topOf[key];
    heard[top] = true;
    if (top == lastTop && !line.empty() && line.back().end == at) {
      line.back().end = next;
    } else {
      line.push_back({notes[top].key, at, next, notes[top].start == at});
    }
    lastTop = top;
    at = next;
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
  bool struck = true;  // see TSegment
};

// The bytes of a name the MML title can hold: printable ASCII but quotes,
// Shift_JIS pairs, half-width kana. A name that is UTF-8 keeps its ASCII.
std::string TitleText(const std::string& name) {
  if (!LooksLikeUtf8(name)) return TitleBytes(name);
  std::string ascii;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x80) ascii += c;
  }
  return TitleBytes(ascii);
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
  std::vector<TVoiceCandidate> candidates;
  for (const TVoiceNotes& v : voices) candidates.push_back(v.candidate);
  std::vector<int> numbers;
  for (std::size_t k : kept) numbers.push_back(static_cast<int>(k) + 1);
  kept.clear();
  for (int number : TrackOrder(candidates, numbers)) kept.push_back(static_cast<std::size_t>(number - 1));
  return true;
}

// Tempos within this ratio of one another are one tempo played freely.
constexpr double kTempoSpread = 1.06;

// The tempo that holds most of the piece, in microseconds a quarter:
// each tempo weighs its share of the time and its share of the notes
// started under it, and tempos near one another count together, so a
// piece played freely around one tempo plays at that tempo. tempos gets
// the one a file plays before its first tempo event; kept, whether each
// tempo is near the one chosen. Only the ticks from..to count: tempos are
// cut to them, the one in force at from starting there.
int MainTempo(const TMidiFile& file, int64_t from, int64_t to, std::vector<TMidiTempo>& tempos,
              std::vector<bool>& kept) {
  std::vector<TMidiTempo> within;
  int micros = kDefaultMicros;
  for (const TMidiTempo& t : tempos) {
    if (t.tick <= from) {
      micros = t.microsPerQuarter;
    } else if (t.tick < to) {
      within.push_back(t);
    }
  }
  within.insert(within.begin(), TMidiTempo{from, micros});
  tempos = std::move(within);
  const int64_t end = std::max<int64_t>(to, from + 1);
  std::vector<double> seconds(tempos.size(), 0);
  std::vector<double> notes(tempos.size(), 0);
  double allSeconds = 0;
  for (std::size_t i = 0; i < tempos.size(); ++i) {
    const int64_t until = i + 1 < tempos.size() ? tempos[i + 1].tick : std::max(end, tempos[i].tick + 1);
    seconds[i] = static_cast<double>(until - tempos[i].tick) * tempos[i].microsPerQuarter;
    allSeconds += seconds[i];
  }
  double allNotes = 0;
  for (const TMidiNote& n : file.notes) {
    if (n.channel == kDrumChannel || n.start < from || n.start >= end) continue;
    const auto after = std::upper_bound(tempos.begin(), tempos.end(), n.start,
                                        [](int64_t tick, const TMidiTempo& t) { return tick < t.tick; });
    notes[static_cast<std::size_t>(std::max<std::ptrdiff_t>(after - tempos.begin() - 1, 0))] += 1;
    allNotes += 1;
  }
  std::vector<double> weight(tempos.size());
  for (std::size_t i = 0; i < tempos.size(); ++i) {
    weight[i] = seconds[i] / std::max(allSeconds, 1.0) + (allNotes > 0 ? notes[i] / allNotes : 0);
  }
  const auto near = [](int a, int b) {
    const double r = static_cast<double>(a) / b;
    return r <= kTempoSpread && r >= 1 / kTempoSpread;
  };
  std::size_t best = 0;
  double bestWeight = -1;
  for (std::size_t i = 0; i < tempos.size(); ++i) {
    double w = 0;
    for (std::size_t j = 0; j < tempos.size(); ++j) w += near(tempos[i].microsPerQuarter, tempos[j].microsPerQuarter) ? weight[j] : 0;
    if (w > bestWeight + 1e-9) {
      bestWeight = w;
      best = i;
    }
  }
  // Their mean, by weight, in the logarithm: a tempo is a ratio.
  double logSum = 0;
  double weights = 0;
  kept.assign(tempos.size(), false);
  for (std::size_t j = 0; j < tempos.size(); ++j) {
    if (!near(tempos[best].microsPerQuarter, tempos[j].microsPerQuarter)) continue;
    kept[j] = true;
    logSum += weight[j] * std::log(static_cast<double>(tempos[j].microsPerQuarter));
    weights += weight[j];
  }
  if (weights <= 0) return tempos[best].microsPerQuarter;
  return static_cast<int>(std::lround(std::exp(logSum / weights)));
}

// A section at another tempo is kept at its speed when it is this much
// faster or slower than the main tempo, its tempos' mean taken, and lasts a
// bar or more. Less is rubato or a passing ritardando, played at the main
// tempo as the rest: the phone's tempos are up to 12.5% off the file's
// already, a section nearer than twice that is heard at much the pace of
// the piece, and stretching it moves its notes off the beats the grid
// gives them; a section shorter than a bar is a fermata or a wobble.
constexpr double kKeptTempoOff = 1.25;
// Tempos one after another this far apart start a section of their own:
// a ritardando's steps are smaller, and its time is kept as one section,
// its notes stretched alike.
constexpr double kTempoJump = 1.2;
// No section is stretched more than this many times either way: past it a
// tempo is a sequencer's trick (a pause of one tick), not a speed to keep.
constexpr double kMostStretch = 16.0;

// The time signature in force at tick: the last at or before it, 4/4
// before any.
TMidiMeter MeterAt(const TMidiFile& file, int64_t tick) {
  TMidiMeter found{0, 4, 4};
  for (const TMidiMeter& meter : file.meters) {
    if (meter.tick <= tick && meter.denominator > 0) found = meter;
  }
  return found;
}

// The sections of tempos (MainTempo's, from the first to end) kept at their
// own speed: each run of tempos not near the main one (nearMain), split at
// a jump, that lasts a bar or more and whose mean is beyond kKeptTempoOff.
// Each is stretched to its time at mainMicros, its length a whole MIDI
// sixteenth, so the main tempo's sections after it stay on the grid (the
// last one, which none follows, its time whole). kept
// says, of each tempo, whether it plays at its own speed.
TTickMap KeptTempos(const TMidiFile& file, const std::vector<TMidiTempo>& tempos, const std::vector<bool>& nearMain,
                    int mainMicros, int64_t end, std::vector<bool>& kept) {
  TTickMap map;
  kept.assign(tempos.size(), false);
  const int64_t unit = std::max(1, file.division / 4);
  const auto until = [&](std::size_t i) {
    return i + 1 < tempos.size() ? tempos[i + 1].tick : std::max(end, tempos[i].tick);
  };
  const auto jump = [](int a, int b) {
    const double r = static_cast<double>(a) / b;
    return r > kTempoJump || r < 1 / kTempoJump;
  };
  int64_t shift = 0;
  for (std::size_t i = 0; i < tempos.size();) {
    if (nearMain[i]) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < tempos.size() && !nearMain[j] && !jump(tempos[j - 1].microsPerQuarter, tempos[j].microsPerQuarter)) ++j;
    const int64_t from = tempos[i].tick;
    const int64_t ticks = until(j - 1) - from;
    double micros = 0;  // the section's time, in microseconds a quarter times ticks
    for (std::size_t k = i; k < j; ++k) {
      micros += static_cast<double>(until(k) - tempos[k].tick) * tempos[k].microsPerQuarter;
    }
    // The bar in force where it starts.
    const TMidiMeter meter = MeterAt(file, from);
    const int64_t bar = 4LL * file.division * meter.numerator / meter.denominator;
    const double mean = ticks > 0 ? micros / static_cast<double>(ticks) / mainMicros : 1;
    const double ratio = std::clamp(mean, 1 / kMostStretch, kMostStretch);
    if (ticks >= std::max<int64_t>(bar, 1) && (ratio > kKeptTempoOff || ratio < 1 / kKeptTempoOff)) {
      // The last section has no main tempo after it to keep on the grid:
      // its time is kept whole, so the piece ends where the file's does.
      const double stretched = static_cast<double>(ticks) * ratio;
      const int64_t length = j == tempos.size()
                                 ? std::max<int64_t>(1, std::llround(stretched))
                                 : std::max<int64_t>(unit, std::llround(stretched / unit) * unit);
      map.pieces.push_back({from, ticks, length, shift});
      shift += length - ticks;
      for (std::size_t k = i; k < j; ++k) kept[k] = true;
    }
    i = j;
  }
  return map;
}

// The file's bars, by its time signatures (4/4 before the first one), as
// the import numbers them.
struct TBars {
  std::vector<int64_t> starts;  // in file ticks, the first 0; the last closes the piece
  int64_t offset = 1;           // bar starts[i] is number i + offset
  std::size_t first = 0;        // the first note's bar: number 1, or 0 for a pickup
  bool pickup = false;
};

// The most bars counted: past them a piece is far longer than the phone holds.
constexpr std::size_t kMostBars = std::size_t{1} << 20;

// Where each bar starts up to end, and one more that closes it. A time
// signature off a bar line cuts the bar before it short; each bar is
// counted from its time signature, so no rounding adds up.
std::vector<int64_t> BarStarts(const TMidiFile& file, int64_t end) {
  std::vector<TMidiMeter> meters = file.meters;
  if (meters.empty() || meters[0].tick > 0) meters.insert(meters.begin(), TMidiMeter{0, 4, 4});
  // A MIDI sixteenth at least, else a bar of a 64th at a large division
  // would count millions.
  const int64_t least = std::max<int64_t>(1, file.division / 4);
  std::vector<int64_t> starts;
  for (std::size_t m = 0; m < meters.size(); ++m) {
    const int64_t from = meters[m].tick;
    const bool lastMeter = m + 1 == meters.size();
    const int64_t until = lastMeter ? std::max(end, from + 1) : meters[m + 1].tick;
    if (until <= from) continue;  // two at one tick: the later holds
    // A bar is 4 * division * numerator / denominator ticks.
    int64_t ticks = 4LL * file.division * meters[m].numerator;
    const int64_t per = meters[m].denominator;
    while (ticks < least * per) ticks *= 2;
    for (int64_t k = 0; starts.size() < kMostBars; ++k) {
      const int64_t at = from + k * ticks / per;
      if (at >= until) {
        if (lastMeter) starts.push_back(at);
        break;
      }
      starts.push_back(at);
    }
  }
  return starts;
}

// The bars of file, numbered from 1 at the bar of its first note (the bars
// of silence before are not the piece's); or, when that note is an upbeat
// (at or past the middle of its bar, or in a first bar shorter than the
// next), from 0 at that bar, the pickup.
TBars Bars(const TMidiFile& file, int64_t firstNote, int64_t end) {
  TBars bars;
  bars.starts = BarStarts(file, std::max(end, firstNote + 1));
  const std::vector<int64_t>& s = bars.starts;
  const auto after = std::upper_bound(s.begin(), s.end(), firstNote);
  const std::size_t b = static_cast<std::size_t>(std::max<std::ptrdiff_t>(after - s.begin() - 1, 0));
  bars.first = b;
  bars.offset = 1 - static_cast<int64_t>(b);
  if (b + 1 >= s.size()) return bars;
  const int64_t length = s[b + 1] - s[b];
  const bool late = 2 * (firstNote - s[b]) >= length;
  const bool short_ = b == 0 && b + 2 < s.size() && length < s[b + 2] - s[b + 1];
  bars.pickup = late || short_;
  if (bars.pickup) bars.offset = -static_cast<int64_t>(b);
  return bars;
}

// Where tick stands as the import numbers bars, and its beat in the bar by
// the time signature in force there (its denominator's notes), counted from 1.
void PlaceInBars(const TMidiFile& file, const TBars& bars, int64_t tick, TImportError& error) {
  const std::vector<int64_t>& s = bars.starts;
  const auto after = std::upper_bound(s.begin(), s.end(), tick);
  const std::size_t b = static_cast<std::size_t>(std::max<std::ptrdiff_t>(after - s.begin() - 1, 0));
  const int64_t beat = std::max<int64_t>(1, 4LL * file.division / MeterAt(file, s[b]).denominator);
  error.bar = static_cast<int64_t>(b) + bars.offset;
  error.beat = static_cast<int>((tick - s[b]) / beat) + 1;
}

// A voice's top line (its Skyline) on the grid, counting what the grid changed. A note
// heard (audibleTicks long or more at the main tempo) that rounds to no time gets the grid
// step it starts on, unless a later note that lasts starts there too; one
// whose step the note before took goes to the next step, when no later
// note starts there and it is no more than a step late; only a note with
// no step left is merged into the one before, or dropped after a rest.
// The rest of a note sounding again after a higher one, when it rounds to
// no time before a rest, is not struck again.
std::vector<TGridNote> GridLine(const std::vector<TSegment>& line, const TGrid& grid, int64_t audibleTicks,
                                TImportCounts& counts) {
  std::vector<int64_t> starts(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) starts[i] = grid.Sixteenths(line[i].start);
  std::vector<TGridNote> notes;
  notes.reserve(line.size());
  int64_t at = 0;  // the first step free
  for (std::size_t i = 0; i < line.size(); ++i) {
    const TSegment& s = line[i];
    const int64_t start = starts[i];
    const int64_t stop = grid.Sixteenths(s.end);
    counts.moved += !grid.OnGrid(s.start) || !grid.OnGrid(s.end);
    // A lower note heard again for a moment too short to hear, when the
    // one above it ends, is no note even where it crosses a step. And the
    // rest of a note that rounds to no time, at the voice's end or before
    // a rest that outlasts a step of it, was heard when the note was
    // struck: a step of its own would strike it again into the silence and
    // carry the voice past where it ends. Before a later note it fills the
    // step between, as legato playing does.
    const bool audible = grid.Span(s.start, s.end) >= audibleTicks;
    const bool endsTail = !s.struck && (i + 1 == line.size() || starts[i + 1] >= start + 2);
    const bool heard = stop > start ? s.struck || audible : audible && !endsTail;
    // The first step, from step on, that a later note starts on.
    const auto laterFrom = [&](int64_t step) {
      for (std::size_t j = i + 1; j < line.size(); ++j) {
        if (starts[j] >= step) return starts[j];
      }
      return std::numeric_limits<int64_t>::max();
    };
    const int64_t want = std::max(start, at);
    // A note of no time of its own (a grace note, a strum's lower note)
    // gives its step to a later note that starts there and lasts: that
    // one would be pushed late, off its beat. Not to a lower note heard
    // again for a moment too short to hear after it: the step would go to
    // a note nobody hears, the one struck lost.
    bool yields = false;
    if (stop <= start) {
      for (std::size_t j = i + 1; j < line.size() && starts[j] <= start; ++j) {
        yields = yields || (grid.Sixteenths(line[j].end) > start &&
                            (line[j].struck || grid.Span(line[j].start, line[j].end) >= audibleTicks));
      }
    }
    // The first step a later note starts on, past its own step; or, for a
    // note moved on, from the one wanted: a step another note starts on is
    // not free, and taking it would push that note, and those after it,
    // late in turn.
    const int64_t limit = want > start ? laterFrom(want) : laterFrom(want + 1);
    if (heard && !yields && want <= start + 1 && want < limit) {
      counts.shifted += want > start;
      notes.push_back({s.key, want, std::max(stop, want + 1), s.start, s.struck});
      at = notes.back().end;
      continue;
    }
    // Its time is already the note's before, when that one reaches it.
    if (!notes.empty() && notes.back().end >= start) {
      ++counts.merged;
    } else {
      ++counts.dropped;
    }
  }
  return notes;
}

// The phone's tempo and scale play a piece no more than this much faster
// or slower than the file unless the user asks: the four tempos at three
// scales leave no gap wider. Playing a fast piece slower to keep its
// shortest notes would keep them at the cost of the whole piece's pace.
constexpr double kMostTempoOff = 1.125;
// What losing every note costs: a tenth of the notes lost outweighs a
// tempo a third slow.
constexpr double kLostCost = 20.0;

// The phone's tempo and the scale that come nearest mainBpm, losing fewest
// notes of the kept voices' top lines to the grid (GridLine: merged or
// dropped, and half for one moved a step late), into result, within
// kMostTempoOff, the sections kept at their own tempo stretched by map. A
// tempo or scale asked, when not 0, is the only one tried, however far.
void ChooseTempo(const TMidiFile& file, const std::vector<std::vector<TSegment>>& voices, double mainBpm,
                 int64_t audibleTicks, const TImportOptions& options, const TTickMap& map, TImport& result) {
  const bool free = options.tempo == 0 && options.scale == 0;
  double bestCost = 1e300;
  for (int scale : kScales) {
    if (options.scale != 0 && scale != options.scale) continue;
    const TGrid grid{file.division, scale, &map};
    TImportCounts counts;
    std::size_t segments = 0;
    for (const auto& voice : voices) segments += GridLine(voice, grid, audibleTicks, counts).size();
    const double lost = counts.merged + counts.dropped + 0.5 * counts.shifted;
    const double notes = std::max(1.0, static_cast<double>(segments + counts.merged + counts.dropped));
    const double off = counts.moved;
    for (const qkt::Tempo& tempo : qkt::kTempos) {
      if (options.tempo != 0 && tempo.value != options.tempo) continue;
      const double bpm = static_cast<double>(tempo.value) * qkt::kQuarterNote / scale;
      const double away = std::fabs(std::log(bpm / mainBpm));
      // Too far off is tried only when nothing nearer can be.
      double cost = 4.0 * away + kLostCost * lost / notes + 0.1 * off / notes;
      if (free && away > std::log(kMostTempoOff)) cost += 100.0;
      if (cost < bestCost) {
        bestCost = cost;
        result.tempo = tempo.value;
        result.scale = scale;
      }
    }
  }
}

// The semitones a voice's notes are moved by to keep most of their
// sounding time in the phone's range, the nearer the better: none when
// the notes struck on top all fit. A lower note heard again when the one
// above it ends is an inner note: moving the tune an octave to spare it a
// fold would take the whole tune off its pitch.
int VoiceShift(const std::vector<std::vector<TGridNote>>& lines) {
  const int low = qkt::kPhoneLowestNote + kMidiNoteOffset;
  const int high = qkt::kPhoneHighestNote + kMidiNoteOffset;
  bool struckFit = true;
  for (const auto& line : lines) {
    for (const TGridNote& n : line) struckFit = struckFit && (!n.struck || (n.key >= low && n.key <= high));
  }
  if (struckFit) return 0;
  // The time each key sounds (a MIDI key, one byte), once; each shift is
  // weighed on it.
  int64_t timeOfKey[256] = {};
  for (const auto& line : lines) {
    for (const TGridNote& n : line) timeOfKey[n.key] += n.end - n.start;
  }
  int shift = 0;
  int64_t bestInside = -1;
  for (int octaves : {0, 1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6, 7, -7, 8, -8}) {
    int64_t inside = 0;
    for (int k = 0; k < 256; ++k) {
      const int key = k + 12 * octaves;
      if (key >= low && key <= high) inside += timeOfKey[k];
    }
    if (inside > bestInside) {
      bestInside = inside;
      shift = 12 * octaves;
    }
  }
  return shift;
}

// The semitones each voice's notes are moved by: forced, the octaves of
// the whole piece, or each voice's own.
std::vector<int> ChooseShifts(const std::vector<std::vector<TGridNote>>& lines, const TImportOptions& options) {
  if (options.transposeSet) return std::vector<int>(lines.size(), options.transpose);
  if (options.fit == TPitchFit::kOctave) return std::vector<int>(lines.size(), VoiceShift(lines));
  std::vector<int> shifts(lines.size(), 0);
  if (options.fit != TPitchFit::kVoice) return shifts;
  for (std::size_t v = 0; v < lines.size(); ++v) shifts[v] = VoiceShift({lines[v]});
  return shifts;
}

// A note of the piece's top line that no kept track starts on its grid
// step, in file ticks, with the octaves its own voice was moved by.
struct TTopNote {
  int key;
  int64_t start;
  int64_t end;
  int shift;
  bool kept;  // of a voice kept: crowded off its step in its own track
};

// The notes of voices (of those the import chose from, by index) that a
// listener hears on top: each the highest sounding at its start, of every
// one of those voices, from..to; a chord's lower notes are not. kept[i]
// gives a voice's place among the kept tracks, or -1; shifts, their
// octaves; fallback, the octaves of a voice not kept.
std::vector<TTopNote> TopNotes(const std::vector<TVoiceNotes>& voices, const std::vector<std::size_t>& pool,
                               const std::vector<int>& place, const std::vector<int>& shifts, int fallback,
                               int64_t from, int64_t to) {
  // Each voice's notes come by start: they are merged, the next of each
  // voice waiting by its start, the earliest first.
  using TNext = std::pair<int64_t, std::size_t>;  // start, index into pool
  std::priority_queue<TNext, std::vector<TNext>, std::greater<>> next;
  std::vector<std::size_t> at(pool.size());
  const auto byStart = [](const TMidiNote& n, int64_t tick) { return n.start < tick; };
  for (std::size_t p = 0; p < pool.size(); ++p) {
    const std::vector<TMidiNote>& notes = voices[pool[p]].notes;
    at[p] = static_cast<std::size_t>(std::lower_bound(notes.begin(), notes.end(), from, byStart) - notes.begin());
    if (at[p] < notes.size() && notes[at[p]].start < to) next.push({notes[at[p]].start, p});
  }
  std::vector<int> shiftOf(pool.size());
  for (std::size_t p = 0; p < pool.size(); ++p) {
    shiftOf[p] = place[pool[p]] >= 0 ? shifts[static_cast<std::size_t>(place[pool[p]])] : fallback;
  }
  std::vector<TTopNote> top;
  // Till when each key sounds, of the notes started so far: a key sounds
  // at a time when one of its notes ends after it.
  int64_t until[128] = {};
  while (!next.empty()) {
    const int64_t start = next.top().first;
    int highest = 127;
    while (highest >= 0 && until[highest] <= start) --highest;
    // The highest of the notes starting here, when nothing higher sounds.
    int bestKey = -1;
    int64_t bestEnd = start;
    std::size_t bestVoice = 0;
    while (!next.empty() && next.top().first == start) {
      const std::size_t p = next.top().second;
      next.pop();
      const std::vector<TMidiNote>& notes = voices[pool[p]].notes;
      const std::size_t count = notes.size();
      std::size_t i = at[p];
      for (; i < count && notes[i].start == start; ++i) {
        const int key = notes[i].key & 0x7F;
        const int64_t end = std::min(notes[i].end, to);
        until[key] = std::max(until[key], std::max(end, start + 1));
        if (key > bestKey) {
          bestKey = key;
          bestEnd = end;
          bestVoice = p;
        } else if (key == bestKey) {
          bestEnd = std::max(bestEnd, end);  // a note of no time doubling one that lasts is that one
        }
      }
      at[p] = i;
      if (i < count && notes[i].start < to) next.push({notes[i].start, p});
    }
    if (bestKey >= highest) top.push_back({bestKey, start, bestEnd, shiftOf[bestVoice], place[pool[bestVoice]] >= 0});
  }
  return top;
}

// Where every track plays at a top note's step, a note of the accompaniment
// (never the first track's, the melody's; with spareBass, not the bass's)
// gives way to it for its length: a note held over the step is cut there
// and struck again after it, one starting there is replaced unless it is
// itself heard on top (onTop). A listener follows the top of the piece; a
// chord tone missing for a step is not missed. The later tracks give way
// first, a held note before one starting. Returns whether the note was put.
bool TakeAccompaniment(int key, int64_t start, int64_t stop, int64_t tick, const std::vector<int>& shifts,
                       const std::vector<int64_t>& over, const std::vector<std::vector<TGridNote>>& put,
                       const std::function<bool(std::size_t, const TGridNote&)>& onTop,
                       const std::vector<bool>& bass, bool spareBass, std::vector<std::vector<TGridNote>>& lines) {
  const auto byEnd = [](const TGridNote& n, int64_t at) { return n.end <= at; };
  for (const bool held : {true, false}) {
    for (std::size_t v = lines.size(); v-- > 1;) {
      if ((spareBass && bass[v]) || start >= over[v] || (!put[v].empty() && put[v].back().end > start)) continue;
      const auto cur = std::lower_bound(lines[v].begin(), lines[v].end(), start, byEnd);
      if (cur == lines[v].end() || cur->start > start || (cur->start < start) != held) continue;
      if (!held && onTop(v, *cur)) continue;
      const int64_t nextStart = cur + 1 == lines[v].end() ? over[v] : (cur + 1)->start;
      const int64_t end = std::min({std::max(stop, start + 1), nextStart, over[v]});
      const TGridNote was = *cur;
      std::vector<TGridNote> in;
      if (held) in.push_back({was.key, was.start, start, was.tick});
      in.push_back({key - shifts[v], start, end, tick});
      // The accompaniment's note sounds on to its own end.
      if (was.end > end) in.push_back({was.key, end, was.end, was.tick});
      const auto at = lines[v].erase(cur);
      lines[v].insert(at, in.begin(), in.end());
      return true;
    }
  }
  return false;
}

// Puts each note of top that the kept lines do not start on its grid step
// (its pitch, in any octave) into the first line silent at that step, the
// melody's first, cut where that line plays again: what a listener hears
// on top of the piece stays, though its voice was left out or a note of
// its own took its step. Where every line plays, a note takes an
// accompaniment's instead (TakeAccompaniment), counted in replaced: one of
// a voice left out any line's but the melody's, one crowded off its step
// an inner voice's. Each line stays one note at a time. Returns the notes
// put where a line rests; keys, as the lines hold them, before their own
// shifts.
int PitchClass(int key) { return (key % 12 + 12) % 12; }

int PlaceTopNotes(const std::vector<TTopNote>& top, const TGrid& grid, int64_t audibleTicks, int64_t first,
                  const std::vector<int>& shifts, const std::vector<bool>& bass, const TImportOptions& options,
                  std::vector<std::vector<TGridNote>>& lines, int& replaced) {
  const int low = qkt::kPhoneLowestNote + kMidiNoteOffset;
  const int high = qkt::kPhoneHighestNote + kMidiNoteOffset;
  // Where each line's own notes end: past it a line is not silent but
  // over, and its voice ends where the file's does.
  std::vector<int64_t> over(lines.size(), 0);
  for (std::size_t v = 0; v < lines.size(); ++v) over[v] = lines[v].empty() ? 0 : lines[v].back().end;
  // But the piece goes on while a voice left out plays: the line that ends
  // last carries its top to the end, so that a song does not stop short.
  if (!lines.empty() && !top.empty()) {
    int64_t end = 0;
    for (const TTopNote& n : top) end = std::max(end, n.end);
    int64_t& last = *std::max_element(over.begin(), over.end());
    last = std::max(last, grid.Sixteenths(end));
  }
  // The notes put, by start as top is: each line's own notes and these
  // are searched, the lines being one note at a time and by start.
  std::vector<std::vector<TGridNote>> put(lines.size());
  const auto byStart = [](const TGridNote& n, int64_t at) { return n.start < at; };
  const auto byEnd = [](const TGridNote& n, int64_t at) { return n.end <= at; };
  // The top notes' steps and pitch classes, in order: a track's note
  // starting on one of them with its pitch is heard on top.
  std::vector<std::pair<int64_t, int>> heard;
  heard.reserve(top.size());
  for (const TTopNote& n : top) heard.push_back({grid.Sixteenths(n.start), PitchClass(n.key + n.shift)});
  std::sort(heard.begin(), heard.end());
  const auto onTop = [&](std::size_t v, const TGridNote& note) {
    return std::binary_search(heard.begin(), heard.end(), std::make_pair(note.start, PitchClass(note.key + shifts[v])));
  };
  int count = 0;
  for (const TTopNote& n : top) {
    const int64_t start = grid.Sixteenths(n.start);
    const int64_t stop = grid.Sixteenths(n.end);
    if (start < first || (stop <= start && grid.Span(n.start, n.end) < audibleTicks)) continue;
    // Its pitch starting on its step, in any line, is the note heard.
    bool there = false;
    for (std::size_t v = 0; v < lines.size() && !there; ++v) {
      for (const std::vector<TGridNote>* notes : {&lines[v], &put[v]}) {
        for (auto it = std::lower_bound(notes->begin(), notes->end(), start, byStart);
             it != notes->end() && it->start == start && !there; ++it) {
          there = PitchClass(it->key + shifts[v]) == PitchClass(n.key + n.shift);
        }
      }
    }
    if (there) continue;
    int key = n.key + n.shift;
    if (key < low || key > high) {
      if (options.fit == TPitchFit::kNone) continue;
      while (key < low) key += 12;
      while (key > high) key -= 12;
    }
    bool placed = false;
    for (std::size_t v = 0; v < lines.size(); ++v) {
      if (start >= over[v] || (!put[v].empty() && put[v].back().end > start)) continue;
      // The line's note sounding at start, or the next after it.
      const auto next = std::lower_bound(lines[v].begin(), lines[v].end(), start, byEnd);
      if (next != lines[v].end() && next->start <= start) continue;
      const int64_t end = std::min({std::max(stop, start + 1), over[v], next == lines[v].end() ? over[v] : next->start});
      put[v].push_back({key - shifts[v], start, end, n.start});
      ++count;
      placed = true;
      break;
    }
    // A crowded note of a kept voice (a strum's lower note, a run faster
    // than the grid) has a note of the top line on its step already, in
    // its own track: it takes an inner voice's note, a chord tone for a
    // chord tone, never the bass's, the harmony's ground.
    if (placed) continue;
    replaced += TakeAccompaniment(key, start, stop, n.start, shifts, over, put, onTop, bass, n.kept, lines);
  }
  for (std::size_t v = 0; v < lines.size(); ++v) {
    if (put[v].empty()) continue;
    std::vector<TGridNote> merged;
    merged.reserve(lines[v].size() + put[v].size());
    std::merge(lines[v].begin(), lines[v].end(), put[v].begin(), put[v].end(), std::back_inserter(merged),
               [](const TGridNote& a, const TGridNote& b) { return a.start < b.start; });
    lines[v] = std::move(merged);
  }
  return count;
}

// The title: the sequence's name (the first track's), another track's, or
// the file's, but names a sequencer gives.
std::string Title(const TMidiFile& file, const std::string& fileName) {
  for (const std::string& name : file.trackNames) {
    if (IsGenericName(name)) continue;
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

bool IsGenericName(const std::string& name) {
  // Lowered, with the number and the blanks, dashes and underscores around
  // it left out.
  std::string word;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isdigit(u) || u == ' ' || u == '-' || u == '_' || u == '#' || u == '.' || u < 0x20) continue;
    word += static_cast<char>(std::tolower(u));
  }
  for (const char* generic : {"", "controltrack", "conductor", "conductortrack", "tempotrack", "untitled", "track",
                              "newtrack", "sequence", "staff", "midi", "tr"}) {
    if (word == generic) return true;
  }
  return false;
}

std::string TitleBytes(const std::string& cp932) {
  std::string out;
  for (std::size_t i = 0; i < cp932.size(); ++i) {
    const auto c = static_cast<unsigned char>(cp932[i]);
    if (c >= 0x20 && c <= 0x7E && c != '"') {
      out += static_cast<char>(c);
    } else if (qkt::IsHalfWidthKana(c) && c != 0xA0) {
      out += static_cast<char>(c);
    } else if (qkt::IsLeadByte(c) && i + 1 < cp932.size()) {
      if (qkt::HasJisCode(c, static_cast<unsigned char>(cp932[i + 1]))) out += cp932.substr(i, 2);
      ++i;
    }
  }
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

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
  std::vector<int> order(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) order[i] = static_cast<int>(i) + 1;
  const auto of = [&](int number) -> const TVoiceCandidate& { return candidates[static_cast<std::size_t>(number - 1)]; };
  // The likeliest melody, the bass, then by score; a voice doubling
  // another only when nothing else is left.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const TVoiceCandidate& x = of(a);
    const TVoiceCandidate& y = of(b);
    if ((x.doubles != 0) != (y.doubles != 0)) return y.doubles != 0;
    const auto place = [](const TVoiceCandidate& c) { return c.role == TVoiceRole::kMelody ? 0 : c.role == TVoiceRole::kBass ? 1 : 2; };
    if (place(x) != place(y)) return place(x) < place(y);
    return x.rank < y.rank;
  });
  std::size_t most = static_cast<std::size_t>(std::clamp(maxVoices, 1, kMaxImportVoices));
  std::size_t plain = 0;
  for (int number : order) plain += of(number).doubles == 0;
  if (plain > 0) most = std::min(most, plain);
  order.resize(std::min(order.size(), most));
  return TrackOrder(candidates, order);
}

std::vector<int> TrackOrder(const std::vector<TVoiceCandidate>& candidates, std::vector<int> numbers) {
  const auto place = [&](int number) {
    const TVoiceRole role = candidates[static_cast<std::size_t>(number - 1)].role;
    return role == TVoiceRole::kMelody ? 0 : role == TVoiceRole::kBass ? 1 : 2;
  };
  std::sort(numbers.begin(), numbers.end());
  std::stable_sort(numbers.begin(), numbers.end(), [&](int a, int b) { return place(a) < place(b); });
  return numbers;
}

std::vector<int> ListedVoices(const std::vector<TVoiceCandidate>& candidates) {
  // The voices the import may keep by itself first, so a list always shows
  // them, then the busiest of the rest up to the cap.
  const auto cap = static_cast<std::size_t>(kMaxListedVoices);
  if (candidates.size() <= cap) return Busiest(candidates, cap);
  std::vector<int> listed = DefaultVoices(candidates, kMaxImportVoices);
  std::sort(listed.begin(), listed.end());
  std::vector<int> rest;
  for (int number : Busiest(candidates, cap)) {
    if (!std::binary_search(listed.begin(), listed.end(), number)) rest.push_back(number);
  }
  rest.resize(std::min(rest.size(), cap - listed.size()));
  listed.insert(listed.end(), rest.begin(), rest.end());
  std::sort(listed.begin(), listed.end());
  return listed;
}

std::vector<int> KeptVoices(const std::vector<TVoiceCandidate>& candidates, const TImportOptions& options) {
  if (options.voices.empty()) return DefaultVoices(candidates, options.maxVoices);
  std::vector<int> kept = options.voices;
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  return TrackOrder(candidates, kept);
}

TImport ImportMidi(const TMidiFile& file, const TImportOptions& options) {
  TImport result;
  if (options.tempo != 0 && std::none_of(std::begin(qkt::kTempos), std::end(qkt::kTempos),
                                         [&](const qkt::Tempo& t) { return t.value == options.tempo; })) {
    result.error.fault = TImportFault::kBadTempo;
    result.error.number = options.tempo;
    return result;
  }
  if (options.scale != 0 && std::find(std::begin(kScales), std::end(kScales), options.scale) == std::end(kScales)) {
    result.error.fault = TImportFault::kBadScale;
    result.error.number = options.scale;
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

  // The bars, and those taken: a part's, or the whole piece from its
  // pickup or from the start.
  // The voices whose top line the tracks carry (PlaceTopNotes): all of
  // them, or those asked for, whose choice no other voice's note may enter.
  std::vector<std::size_t> pool = kept;
  if (options.voices.empty()) {
    pool.clear();
    for (std::size_t v = 0; v < voices.size(); ++v) pool.push_back(v);
  }
  // The piece starts with the first note of those, though its voice is
  // not kept: its bar is the first.
  int64_t firstNote = std::numeric_limits<int64_t>::max();
  int64_t lastEnd = 0;
  for (std::size_t k : kept) {
    for (const TMidiNote& n : voices[k].notes) lastEnd = std::max(lastEnd, n.end);
  }
  for (std::size_t k : pool) {
    if (!voices[k].notes.empty()) firstNote = std::min(firstNote, voices[k].notes.front().start);
  }
  if (firstNote == std::numeric_limits<int64_t>::max()) firstNote = 0;
  // Silence kept, the file's first bar is the piece's.
  const TBars bars = Bars(file, options.keepSilence ? 0 : firstNote, std::max(file.endTick, lastEnd));
  const bool part = options.fromBar != 0 || options.toBar != 0;
  const bool pickup = bars.pickup;
  // Bars by index into bars.starts: the first and last taken.
  const int64_t barCount = static_cast<int64_t>(bars.starts.size()) - 1;
  int64_t first = static_cast<int64_t>(bars.first);
  int64_t last = barCount - 1;
  if (part) {
    if (options.fromBar < 0 || options.toBar < 0 || (options.toBar != 0 && options.toBar < options.fromBar)) {
      result.error.fault = TImportFault::kBadBars;
      result.error.number = static_cast<int>(std::min<int64_t>(options.fromBar, std::numeric_limits<int>::max()));
      result.error.count = static_cast<int>(std::min<int64_t>(options.toBar, std::numeric_limits<int>::max()));
      return result;
    }
    if (options.fromBar != 0) first = std::max<int64_t>(options.fromBar - bars.offset, 0);
    if (first > last) {
      result.error.fault = TImportFault::kBarsPastEnd;
      result.error.number = static_cast<int>(std::min<int64_t>(options.fromBar, std::numeric_limits<int>::max()));
      result.error.count = static_cast<int>(std::min<int64_t>(last + bars.offset, std::numeric_limits<int>::max()));
      return result;
    }
    if (options.toBar != 0) last = std::min(last, options.toBar - bars.offset);
  }
  const int64_t from = bars.starts[static_cast<std::size_t>(first)];
  const int64_t to = part ? bars.starts[static_cast<std::size_t>(last) + 1] : std::numeric_limits<int64_t>::max();
  // What comes before the first note taken is silence to drop, but in the
  // first bar of a whole piece, whose rests are its own, or when asked for.
  const bool dropLead = !options.keepSilence && (part || pickup);
  std::vector<std::vector<TMidiNote>> taken(kept.size());
  for (std::size_t v = 0; v < kept.size(); ++v) {
    taken[v].reserve(voices[kept[v]].notes.size());
    for (const TMidiNote& n : voices[kept[v]].notes) {
      if (n.start < from || n.start >= to) continue;
      taken[v].push_back(n);
      taken[v].back().end = std::min(n.end, to);
    }
  }

  std::vector<TMidiTempo> tempos = file.tempos;
  std::vector<bool> nearMain;
  const int64_t end = part ? to : std::max(file.endTick, from + 1);
  const int mainMicros = MainTempo(file, from, end, tempos, nearMain);
  const double mainBpm = 60000000.0 / mainMicros;
  // A note under 30 ms is not heard as one.
  const int64_t audibleTicks = std::max<int64_t>(1, 30000LL * file.division / mainMicros);
  // Each voice's top line, once: the grid of each scale tried is laid on it.
  TImportCounts counts;
  std::vector<std::vector<TSegment>> skylines;
  for (const auto& notes : taken) {
    int hidden = 0;
    skylines.push_back(Skyline(notes, hidden));
    counts.hidden += hidden;
  }
  std::vector<bool> keptSpeed;
  // A note held past the file's end plays on at the last tempo.
  const TTickMap map = KeptTempos(file, tempos, nearMain, mainMicros, part ? end : std::max(end, lastEnd), keptSpeed);
  ChooseTempo(file, skylines, mainBpm, audibleTicks, options, map, result);
  const TGrid grid{file.division, result.scale, &map};
  if (grid.Sixteenths(std::min(end, file.endTick)) - grid.Sixteenths(from) > kMaxSixteenths) {
    result.error.fault = TImportFault::kTooLong;
    result.error.number = static_cast<int>(kMaxSixteenths / 16);
    result.error.count = result.tempo;
    return result;
  }

  // Each voice's top line on the grid.
  std::vector<std::vector<TGridNote>> lines;
  for (const auto& skyline : skylines) lines.push_back(GridLine(skyline, grid, audibleTicks, counts));
  // Where the MML starts, in sixteenths of the grid.
  int64_t start = grid.Sixteenths(from);
  if (dropLead) {
    int64_t earliest = std::numeric_limits<int64_t>::max();
    for (const auto& line : lines) {
      if (!line.empty()) earliest = std::min(earliest, line.front().start);
    }
    // Or the first note taken of those whose top line the tracks carry.
    for (std::size_t k : pool) {
      const std::vector<TMidiNote>& notes = voices[k].notes;
      const auto n = std::lower_bound(notes.begin(), notes.end(), from,
                                      [](const TMidiNote& a, int64_t tick) { return a.start < tick; });
      if (n != notes.end() && n->start < to) earliest = std::min(earliest, grid.Sixteenths(n->start));
    }
    if (earliest != std::numeric_limits<int64_t>::max()) start = earliest;
  }
  // The bars from the one the MML starts in, in phone ticks from its start,
  // and the bar line that closes the last.
  for (int64_t i = first; i <= last + 1 && i < static_cast<int64_t>(bars.starts.size()); ++i) {
    const long at = static_cast<long>((grid.Sixteenths(bars.starts[static_cast<std::size_t>(i)]) - start) * kSixteenth);
    if (at <= 0 || result.bars.starts.empty()) {
      result.bars.starts.assign(1, 0);
      result.bars.numbers.assign(1, i + bars.offset);
    } else if (at > result.bars.starts.back()) {
      result.bars.starts.push_back(at);
      result.bars.numbers.push_back(i + bars.offset);
    }
  }

  const int low = qkt::kPhoneLowestNote + kMidiNoteOffset;
  const int high = qkt::kPhoneHighestNote + kMidiNoteOffset;
  const std::vector<int> shifts = ChooseShifts(lines, options);
  result.transpose = shifts.empty() ? 0 : shifts[0];
  // With every voice kept and none of their top lines' notes crowded off
  // its step, each note on top of the piece starts on its step already.
  if (pool.size() > kept.size() || counts.merged + counts.dropped + counts.shifted > 0) {
    std::vector<int> place(voices.size(), -1);
    for (std::size_t k = 0; k < kept.size(); ++k) place[kept[k]] = static_cast<int>(k);
    const int fallback = options.transposeSet ? options.transpose : options.fit == TPitchFit::kOctave ? result.transpose : 0;
    std::vector<bool> bass;
    for (std::size_t k : kept) bass.push_back(voices[k].candidate.role == TVoiceRole::kBass);
    counts.lent += PlaceTopNotes(TopNotes(voices, pool, place, shifts, fallback, from, to), grid, audibleTicks, start,
                                 shifts, bass, options, lines, counts.replaced);
  }

  std::vector<bool> written;  // of each kept voice, whether a note of it is
  for (std::size_t v = 0; v < lines.size(); ++v) {
    TVoice voice;
    voice.tempo = result.tempo;
    voice.events.reserve(2 * lines[v].size());
    int64_t at = start;
    for (const TGridNote& n : lines[v]) {
      int key = n.key + shifts[v];
      if (key < low || key > high) {
        if (options.fit == TPitchFit::kNone) {
          result.error.fault = TImportFault::kOutOfRange;
          result.error.key = key;
          result.error.tick = n.tick;
          PlaceInBars(file, bars, n.tick, result.error);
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
  s.part = part;
  s.fromBar = first + bars.offset;
  s.toBar = last + bars.offset;
  for (std::size_t t = 0; t < tempos.size(); ++t) {
    if (!nearMain[t]) (keptSpeed[t] ? s.otherTempos : s.briefTempos).push_back(tempos[t]);
  }
  int track = 0;
  for (std::size_t v = 0; v < kept.size(); ++v) {
    TImportedVoice voice;
    voice.number = static_cast<int>(kept[v]) + 1;
    voice.selector = written[v] ? qkt::Selector(track++) : 0;
    voice.candidate = voices[kept[v]].candidate;
    voice.title = TitleText(voice.candidate.name);
    voice.transpose = shifts[v];
    s.voices.push_back(std::move(voice));
  }
  s.offered = static_cast<int>(voices.size());
  s.counts = counts;
  s.warnings = file.warnings;
  result.ok = true;
  result.mml = ImportMml(result, {});
  return result;
}

std::string ImportMml(const TImport& imported, const std::vector<std::string>& comments,
                      const std::function<std::string(int64_t)>& barComment) {
  std::string mml = "#TITLE \"" + imported.melody.title + "\"\r\n";
  for (const std::string& line : comments) {
    // A comment line holds any bytes but its end.
    std::string text;
    for (char c : line) text += (c == '\r' || c == '\n') ? ' ' : c;
    mml += "; " + text + "\r\n";
  }
  for (std::size_t v = 0; v < imported.melody.voices.size(); ++v) {
    mml += WriteMmlTrack(static_cast<int>(v), v == 0 ? imported.tempo : 0, imported.melody.voices[v].events,
                         imported.bars, barComment);
  }
  return mml;
}
