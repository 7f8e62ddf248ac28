#include "uMMLFixes.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "uMMLLines.h"
#include "uMMLScanner.h"
#include "uQktFormat.h"

namespace {

constexpr std::size_t kTitleWord = 6;  // "#TITLE"

// The lengths the phone plays, notes and rests alike, longest first.
struct TPlayedLength {
  int ticks;
  const char* text;  // as a length is written after its letter
};
constexpr TPlayedLength kPlayedLengths[] = {
    {192, "1"}, {144, "2."}, {96, "2"}, {72, "4."}, {48, "4"}, {36, "8."}, {24, "8"}, {12, "16"},
};

// The nearest the phone plays, the longer of two as near.
const TPlayedLength& NearestLength(int ticks) {
  const TPlayedLength* nearest = &kPlayedLengths[0];
  for (const TPlayedLength& length : kPlayedLengths) {
    if (std::abs(length.ticks - ticks) < std::abs(nearest->ticks - ticks)) nearest = &length;
  }
  return *nearest;
}

// What an unknown character likely meant, as ASCII: a full-width letter,
// digit or sign its half-width one, an upper-case command letter its lower
// case, "q" the "Q" it lacks; 0 when nothing.
char LikelyMeant(std::string_view character) {
  char c = 0;
  if (character.size() == 1) {
    c = character[0];
  } else if (character.size() == 2) {
    const auto lead = static_cast<unsigned char>(character[0]);
    const auto trail = static_cast<unsigned char>(character[1]);
    if (lead == 0x82 && trail >= 0x4F && trail <= 0x58) c = static_cast<char>('0' + trail - 0x4F);  // ０-９
    if (lead == 0x82 && trail >= 0x60 && trail <= 0x79) c = static_cast<char>('A' + trail - 0x60);  // Ａ-Ｚ
    if (lead == 0x82 && trail >= 0x81 && trail <= 0x9A) c = static_cast<char>('a' + trail - 0x81);  // ａ-ｚ
    struct TWide {
      unsigned char trail;
      char ascii;
    };
    constexpr TWide kSigns[] = {{0x40, ' '}, {0x44, '.'}, {0x7B, '+'}, {0x7C, '-'}, {0x95, '&'},
                                {0x83, '<'}, {0x84, '>'}, {0x47, ';'}, {0x97, '@'}};
    for (const TWide& sign : kSigns) {
      if (lead == 0x81 && trail == sign.trail) c = sign.ascii;
    }
  }
  if (c == 'q') return 'Q';
  if (c >= 'A' && c <= 'Z' && c != 'Q') {
    const char lower = static_cast<char>(c - 'A' + 'a');
    return CommandKindOf(static_cast<unsigned char>(lower)) != TCommandKind::kUnknown ? lower : 0;
  }
  const bool digit = c >= '0' && c <= '9';
  const bool sign = c == '.' || c == '+' || c == '-' || c == '&' || c == ' ';
  return c != 0 && (digit || sign || CommandKindOf(static_cast<unsigned char>(c)) != TCommandKind::kUnknown) ? c : 0;
}

TFix Fix(TFixKind kind, int code, std::vector<TEdit> edits, int argument = 0) {
  TFix fix;
  fix.kind = kind;
  fix.code = code;
  fix.edits = std::move(edits);
  fix.argument = argument;
  return fix;
}

std::string_view LineOf(const TSourceList& source, int line) {
  return line >= 0 && static_cast<std::size_t>(line) < source.size() ? source[static_cast<std::size_t>(line)]
                                                                      : std::string_view();
}

// A text inserted at a track line's start, with a blank after it unless
// one follows: so that the command after it reads as it did ("t94" before
// "4c" would be "t944c") and apart.
std::string Inserted(std::string text, std::string_view line, std::size_t at) {
  if (at < line.size() && static_cast<unsigned char>(line[at]) > 0x20) text += ' ';
  return text;
}

// The commands of a track line's text, up to a comment.
template <typename Visit>
void ForEachCommand(std::string_view text, Visit visit) {
  for (std::size_t cursor = 0;;) {
    const TCommand c = ScanCommand(text, cursor);
    if (c.kind == TCommandKind::kEnd || c.kind == TCommandKind::kComment) return;
    visit(c);
    cursor += c.length;
  }
}

// A blank where the TAB after the track names belongs: the blanks become
// one TAB.
void SeparatorFix(const TSourceList& source, TDiagnostic& d) {
  if (d.length == 0 || LineOf(source, d.line).size() < d.offset + d.length) return;
  d.fixes.push_back(Fix(TFixKind::kSafe, kFixSeparator, {{d.line, d.offset, d.length, "\t"}}));
}

void UpperCaseFix(const TSourceList& source, TDiagnostic& d) {
  const std::string_view line = LineOf(source, d.line);
  if (d.length == 0 || line.size() < d.offset + d.length) return;
  std::string head(line.substr(d.offset, d.length));
  for (char& c : head) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  d.fixes.push_back(Fix(TFixKind::kSafe, kFixUpperCaseTracks, {{d.line, d.offset, d.length, head}}));
}

void UnindentFix(TDiagnostic& d) {
  if (d.offset == 0) return;
  d.fixes.push_back(Fix(TFixKind::kSafe, kFixUnindentTitle, {{d.line, 0, d.offset, ""}}));
}

// "#TITLE name" -> "#TITLE "name""; "#TITLE "name" -> "#TITLE "name"".
// A title line with nothing after its word (or its one quote) has no
// title to quote.
void QuoteFix(const TSourceList& source, TDiagnostic& d) {
  const std::string_view line = LineOf(source, d.line);
  if (line.size() < kTitleWord) return;
  const std::string_view rest = Trim(line.substr(kTitleWord));
  if (rest.empty() || rest == "\"") return;
  const auto begin = static_cast<std::size_t>(rest.data() - line.data());
  const std::size_t end = begin + rest.size();
  std::vector<TEdit> edits;
  if (rest.find('"') == std::string_view::npos) edits.push_back({d.line, begin, 0, "\""});
  edits.push_back({d.line, end, 0, "\""});
  d.fixes.push_back(Fix(TFixKind::kSafe, kFixQuoteTitle, std::move(edits)));
}

// An unknown run with a likely meaning: that meaning, for the whole run.
void MeantFix(const TSourceList& source, TDiagnostic& d) {
  const std::string_view line = LineOf(source, d.line);
  const TTrackLine track = ClassifyLine(line);
  if (track.selectors == 0 || d.offset < track.offset || d.offset >= line.size()) return;
  const std::string_view text = line.substr(track.offset, track.length);
  const std::size_t start = d.offset - track.offset;
  const TUnknownRun run = ReadUnknownRun(text, start);
  if (run.meant.empty()) return;
  d.fixes.push_back(Fix(TFixKind::kSafe, kFixMeant, {{d.line, d.offset, run.end - start, run.meant}}));
}

// The "l" whose default length the note at d's place takes, in every track
// its line names; false when there is none, or the tracks disagree.
bool DefaultLengthPlace(const TSourceList& source, const TDiagnostic& d, TEdit& where) {
  const uint32_t named = ClassifyLine(LineOf(source, d.line)).selectors;
  std::array<TEdit, qkt::kTracks> last;  // line -1 for none yet
  for (std::size_t k = 0; k <= static_cast<std::size_t>(d.line); ++k) {
    const std::string_view line = source[k];
    const TTrackLine track = ClassifyLine(line);
    const uint32_t tracks = track.selectors & named;
    if (tracks == 0) continue;
    ForEachCommand(line.substr(track.offset, track.length), [&](const TCommand& c) {
      const std::size_t at = track.offset + c.offset;
      if (static_cast<int>(k) == d.line && at >= d.offset) return;
      const int ticks = c.number > 0 ? qkt::kWholeNote / c.number : 0;
      if (c.kind != TCommandKind::kDefault || ticks < 1) return;  // a refused "l" sets nothing
      for (int s = 0; s < qkt::kTracks; ++s) {
        if ((tracks >> s & 1) != 0) last[static_cast<std::size_t>(s)] = {static_cast<int>(k), at, c.length, ""};
      }
    });
  }
  bool found = false;
  for (int s = 0; s < qkt::kTracks; ++s) {
    if ((named >> s & 1) == 0) continue;
    const TEdit& l = last[static_cast<std::size_t>(s)];
    if (l.line < 0 || (found && (l.line != where.line || l.offset != where.offset))) return false;
    where = l;
    found = true;
  }
  return found;
}

// The ticks a note's or an "l"'s length part names, its dot included; 0
// for none it can name.
int LengthTicks(const TCommand& c, int defaultTicks) {
  if (c.digits > 0 && c.number <= 0) return 0;
  const int ticks = c.digits > 0 ? qkt::kWholeNote / c.number : defaultTicks;
  return ticks + (c.dot ? ticks / 2 : 0);
}

// A length the phone does not play: the nearest it does, written into the
// note itself, or into the "l" whose default it took when the note names
// no length of its own.
void LengthFix(const TSourceList& source, TDiagnostic& d) {
  const std::string_view line = LineOf(source, d.line);
  if (d.offset >= line.size()) return;
  const TCommand note = ScanCommand(line, d.offset);
  if (note.kind != TCommandKind::kNote && note.kind != TCommandKind::kRest) return;
  // The "l" of the default, when the note takes it.
  TEdit l;
  TCommand lCommand;
  if (note.digits == 0) {
    bool found = false;
    for (const TDiagnostic::TRelated& r : d.related) {
      if (r.code == kLengthSetHere) {
        l = {r.line, r.offset, r.length, ""};
        found = true;
      }
    }
    if (!found && !DefaultLengthPlace(source, d, l)) return;
    const std::string_view lLine = LineOf(source, l.line);
    if (l.offset >= lLine.size()) return;
    lCommand = ScanCommand(lLine, l.offset);
    if (lCommand.kind != TCommandKind::kDefault || lCommand.number <= 0) return;
  }
  // A dotted note of the default gets a length of its own; else the "l"
  // changes, for every note that takes it.
  const bool ownLength = note.digits > 0 || note.dot;
  const TCommand& length = ownLength ? note : lCommand;
  const int ticks = ownLength ? LengthTicks(note, LengthTicks(lCommand, 0)) : LengthTicks(lCommand, 0);
  if (ticks <= 0) return;
  const TPlayedLength& nearest = NearestLength(ticks);
  // The length part after the letter and a note's sign: its digits and dot.
  const std::size_t at = (ownLength ? d.offset : l.offset) + 1 + (length.sign != 0 ? 1 : 0);
  d.fixes.push_back(Fix(TFixKind::kSuggested, kFixLength,
                        {{ownLength ? d.line : l.line, at, length.digits + (length.dot ? 1 : 0), nearest.text}}));
}

// Every "t" of the piece made tempo; where no "t" was read before the
// track whose first line is insertLine, a "t" put at its start.
std::vector<TEdit> TempoEdits(const TSourceList& source, int tempo, int insertLine) {
  std::vector<TEdit> edits;
  const std::string t = "t" + std::to_string(tempo);
  for (std::size_t k = 0; k < source.size(); ++k) {
    const std::string_view line = source[k];
    const TTrackLine track = ClassifyLine(line);
    if (track.selectors == 0) continue;
    if (static_cast<int>(k) == insertLine) {
      edits.push_back({insertLine, track.offset + 1, 0, Inserted(t, line, track.offset + 1)});
    }
    ForEachCommand(line.substr(track.offset, track.length), [&](const TCommand& c) {
      if (c.kind == TCommandKind::kTempo && c.number != tempo) {
        edits.push_back({static_cast<int>(k), track.offset + c.offset, c.length, t});
      }
    });
  }
  return edits;
}

// The whole piece moved by octaves: each "o" given octaves more, and an
// "o" put at the start of each track whose first line sets none before its
// first note, "<" or ">". None when an octave
// would leave 1..8, when a "<" or ">" would stop at an end of that range
// before or after, or when a line starts one track in the middle of another.
std::vector<TEdit> OctaveEdits(const TSourceList& source, int octaves) {
  std::vector<TEdit> edits;
  std::array<int32_t, qkt::kTracks> octave;
  octave.fill(kTrackOctave);
  uint32_t started = 0;
  const auto InRange = [](int o) { return o >= qkt::kLowestOctave && o <= qkt::kHighestOctave; };
  for (std::size_t k = 0; k < source.size(); ++k) {
    const std::string_view line = source[k];
    const TTrackLine track = ClassifyLine(line);
    if (track.selectors == 0) continue;
    const std::string_view text = line.substr(track.offset, track.length);
    const auto index = static_cast<int>(k);
    if ((track.selectors & ~started) != 0) {
      if ((track.selectors & started) != 0) return {};
      started |= track.selectors;
      // The first command the octave matters to, or that sets it.
      TCommand first;
      ForEachCommand(text, [&](const TCommand& c) {
        const bool octave = c.kind == TCommandKind::kOctave && InRange(c.number);
        const bool uses = c.kind == TCommandKind::kNote || c.kind == TCommandKind::kOctaveDown ||
                          c.kind == TCommandKind::kOctaveUp;
        if (first.kind == TCommandKind::kEnd && (octave || uses)) first = c;
      });
      if (first.kind != TCommandKind::kOctave) {
        const std::size_t at = track.offset + 1;
        edits.push_back({index, at, 0, Inserted("o" + std::to_string(kTrackOctave + octaves), line, at)});
      }
    }
    bool fits = true;
    ForEachCommand(text, [&](const TCommand& c) {
      const bool down = c.kind == TCommandKind::kOctaveDown;
      if (c.kind == TCommandKind::kOctave && InRange(c.number)) {
        if (!InRange(c.number + octaves)) fits = false;
        edits.push_back({index, track.offset + c.offset + 1, c.digits, std::to_string(c.number + octaves)});
      }
      for (int s = 0; s < qkt::kTracks; ++s) {
        if ((track.selectors >> s & 1) == 0) continue;
        int32_t& o = octave[static_cast<std::size_t>(s)];
        if (c.kind == TCommandKind::kOctave && InRange(c.number)) o = c.number;
        if (down || c.kind == TCommandKind::kOctaveUp) {
          const int next = o + (down ? -1 : 1);
          if (!InRange(next) || !InRange(next + octaves)) fits = false;
          o = std::clamp(next, qkt::kLowestOctave, qkt::kHighestOctave);
        }
      }
    });
    if (!fits) return {};
  }
  return edits;
}

}  // namespace

TUnknownRun ReadUnknownRun(std::string_view text, std::size_t start) {
  TUnknownRun run;
  std::size_t cursor = start;
  while (cursor < text.size()) {
    const TCommand next = ScanCommand(text, cursor);
    if (next.kind != TCommandKind::kUnknown) break;
    cursor += next.length;
  }
  run.end = cursor;
  std::string meant;
  for (std::size_t i = start; i < cursor;) {
    const std::size_t length = ScanCommand(text, i).length;
    const std::string_view character = text.substr(i, length);
    char ascii = LikelyMeant(character);
    // "c#": the sharp is "+", right after a note letter.
    if (character == "#" && i == start && i > 0 &&
        CommandKindOf(static_cast<unsigned char>(text[i - 1])) == TCommandKind::kNote) {
      ascii = '+';
    }
    if (ascii == 0) return run;
    meant += ascii;
    i += length;
  }
  if (meant != text.substr(start, cursor - start)) run.meant = std::move(meant);
  return run;
}

int NearestTempo(int tempo) {
  int nearest = qkt::kTempos[0].value;
  for (const qkt::Tempo& t : qkt::kTempos) {
    if (std::abs(t.value - tempo) < std::abs(nearest - tempo)) nearest = t.value;
  }
  return nearest;
}

void AddFixes(const TSourceList& source, std::vector<TDiagnostic>& diagnostics, std::size_t from,
              int8_t transpose, int fileTempo) {
  // A piece's tempo fixes are the same for each of its tempo errors: made once.
  std::map<std::pair<int, int>, std::vector<TEdit>> tempoEdits;
  const auto TempoFix = [&](TDiagnostic& d, int tempo, int insertLine) {
    std::vector<TEdit>& edits = tempoEdits[{tempo, insertLine}];
    if (edits.empty()) edits = TempoEdits(source, tempo, insertLine);
    if (!edits.empty()) d.fixes.push_back(Fix(TFixKind::kSuggested, kFixTempo, edits, tempo));
  };
  const auto TempoAt = [&](int line, std::size_t offset) {
    const std::string_view text = LineOf(source, line);
    if (offset >= text.size()) return -1;
    const TCommand c = ScanCommand(text, offset);
    return c.kind == TCommandKind::kTempo ? c.number : -1;
  };
  for (std::size_t i = from; i < diagnostics.size(); ++i) {
    TDiagnostic& d = diagnostics[i];
    switch (d.code) {
      case kNoSeparator:
        SeparatorFix(source, d);
        break;
      case kLowerCaseTracks:
        UpperCaseFix(source, d);
        break;
      case kIndentedTitle:
        UnindentFix(d);
        break;
      case kUnclosedTitle:
        QuoteFix(source, d);
        break;
      case kLooksLikeUtf8:
        d.fixes.push_back(Fix(TFixKind::kSafe, kFixShiftJis, {}));  // its edits: see TFix
        break;
      case kUnknownCommand:
        MeantFix(source, d);
        break;
      case kLengthNotSupported:
      case kTripletNotSupported:
      case kRestNotReproducible:
      case kNoteNotReproducible:
        LengthFix(source, d);
        break;
      case kTempoNotAllowed: {
        const int tempo = d.length > 0 ? TempoAt(d.line, d.offset) : 0;
        if (tempo < 0 || d.line < 0) break;
        TempoFix(d, NearestTempo(tempo), d.length > 0 ? -1 : d.line);
        break;
      }
      case kTempoDiffers: {
        int tempo = fileTempo;
        for (const TDiagnostic::TRelated& r : d.related) {
          if (r.code == kFileTempoSetHere) tempo = TempoAt(r.line, r.offset);
        }
        if (qkt::TempoCode(tempo) != nullptr && tempo > 0) TempoFix(d, tempo, -1);
        break;
      }
      case kTransposeHint: {
        // The hint follows the failure it is about; a -t given already
        // stands beside the text, so the text is left to it.
        const int octaves = d.argument / qkt::kOctaveSemitones;
        if (transpose != 0 || octaves == 0 || d.argument % qkt::kOctaveSemitones != 0 || i == 0) break;
        TDiagnostic& failure = diagnostics[i - 1];
        if (failure.severity != TSeverity::kError) break;
        std::vector<TEdit> edits = OctaveEdits(source, octaves);
        if (edits.empty()) break;
        failure.fixes.push_back(
            Fix(TFixKind::kSuggested, octaves > 0 ? kFixOctavesUp : kFixOctavesDown, std::move(edits), std::abs(octaves)));
        break;
      }
      default:
        break;
    }
  }
}

std::string ApplyFixes(std::string_view bytes, const TSourceList& source, const std::vector<TFix>& fixes,
                       std::vector<std::size_t>* applied) {
  struct TSpot {
    std::size_t begin;
    std::size_t end;
    const TEdit* edit;
  };
  // Each fix's edits at their places among the bytes; a fix with an edit
  // outside its line is no fix.
  std::vector<std::pair<std::size_t, std::vector<TSpot>>> order;
  for (std::size_t f = 0; f < fixes.size(); ++f) {
    std::vector<TSpot> spots;
    bool inside = !fixes[f].edits.empty();
    for (const TEdit& e : fixes[f].edits) {
      const std::string_view line = LineOf(source, e.line);
      if (e.line < 0 || e.offset > line.size() || line.size() - e.offset < e.length) {
        inside = false;
        break;
      }
      const std::size_t begin = source.Offset(static_cast<std::size_t>(e.line)) + e.offset;
      spots.push_back({begin, begin + e.length, &e});
    }
    if (!inside) continue;
    std::sort(spots.begin(), spots.end(), [](const TSpot& a, const TSpot& b) { return a.begin < b.begin; });
    order.emplace_back(f, std::move(spots));
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.second.front().begin < b.second.front().begin; });
  std::vector<TSpot> taken;
  // Two edits clash when they share a byte, or insert at one place.
  const auto Clash = [](const TSpot& a, const TSpot& b) {
    return (a.begin < b.end && b.begin < a.end) || a.begin == b.begin;
  };
  const auto Same = [](const TSpot& a, const TSpot& b) {
    return a.begin == b.begin && a.end == b.end && a.edit->text == b.edit->text;
  };
  for (const auto& [f, spots] : order) {
    std::vector<TSpot> added;
    bool clash = false;
    for (const TSpot& s : spots) {
      bool same = false;
      for (const TSpot& t : taken) {
        if (Same(s, t)) {
          same = true;
        } else if (Clash(s, t)) {
          clash = true;
        }
      }
      for (const TSpot& t : added) clash = clash || Clash(s, t);
      if (!same) added.push_back(s);
    }
    if (clash) continue;
    taken.insert(taken.end(), added.begin(), added.end());
    if (applied != nullptr) applied->push_back(f);
  }
  std::sort(taken.begin(), taken.end(), [](const TSpot& a, const TSpot& b) { return a.begin < b.begin; });
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  for (const TSpot& s : taken) {
    out.append(bytes.substr(at, s.begin - at));
    out += s.edit->text;
    at = s.end;
  }
  out.append(bytes.substr(at));
  if (applied != nullptr) std::sort(applied->begin(), applied->end());
  return out;
}
