#include "uCheck.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "uCompileText.h"
#include "uDiagnosticText.h"
#include "uMessages.h"
#include "uQktFormat.h"
#include "uSourceText.h"

namespace {

// The UTF-16 units of places in the source's lines, one line's map at a
// time: the notes of a track come line by line, so each line is walked once
// however many notes it holds. Without a map of the text's units every
// character is one unit: CP932 holds none beyond the Basic Multilingual
// Plane.
//
// The lines of the events are found in one reading of the source in order
// (Find): the events come a track at a time, each track's lines far apart,
// and a line found by itself is counted from the last line the source
// marks before it.
class TUnitColumns {
 public:
  TUnitColumns(const TSourceList& source, const std::vector<int>* unitOf) : FSource(source), FUnitOf(unitOf) {}

  // Finds the lines of events, for At.
  void Find(const std::vector<TPlacedEvent>& events) {
    std::vector<bool> wanted(FSource.size());
    bool any = false;
    for (const TPlacedEvent& e : events) {
      if (e.line >= 0 && static_cast<std::size_t>(e.line) < FSource.size()) {
        wanted[static_cast<std::size_t>(e.line)] = true;
        any = true;
      }
    }
    if (!any) return;
    for (std::size_t k = 0; k < FSource.size(); ++k) {
      if (!wanted[k]) continue;
      const std::string_view text = FSource[k];
      FFound.push_back({static_cast<int>(k), text, FSource.Offset(k)});
    }
  }

  int At(int line, std::size_t offset) {
    if (line != FLine.index) FLine = LineOf(line);
    const std::string_view text = FLine.text;
    offset = std::min(offset, text.size());
    if (FUnitOf != nullptr) return (*FUnitOf)[FLine.start + offset] - (*FUnitOf)[FLine.start];
    if (FMapped != line) {
      FMapped = line;
      FCharacterOf.assign(text.size() + 1, 0);
      int character = 0;
      for (std::size_t i = 0; i < text.size(); ++character) {
        const bool pair = qkt::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() &&
                          qkt::IsTrailByte(static_cast<unsigned char>(text[i + 1]));
        FCharacterOf[i] = character;
        if (pair) FCharacterOf[i + 1] = character + 1;  // the place past the pair, as CharacterColumn
        i += pair ? 2 : 1;
      }
      FCharacterOf[text.size()] = character;
    }
    return FCharacterOf[offset];
  }

 private:
  struct TLine {
    int index = -1;
    std::string_view text;
    std::size_t start = 0;  // among the source's bytes
  };

  TLine LineOf(int line) const {
    const auto found = std::lower_bound(FFound.begin(), FFound.end(), line,
                                        [](const TLine& l, int index) { return l.index < index; });
    if (found != FFound.end() && found->index == line) return *found;
    const auto k = static_cast<std::size_t>(line);
    const std::string_view text = FSource[k];
    return {line, text, FSource.Offset(k)};
  }

  const TSourceList& FSource;
  const std::vector<int>* FUnitOf;
  std::vector<TLine> FFound;  // the events' lines, in file order
  TLine FLine;                // the line asked of last
  int FMapped = -1;
  std::vector<int> FCharacterOf;  // of the line FMapped
};

TChecked CheckBytes(std::string bytes, int8_t transpose, bool withEvents, bool allErrors,
                    const std::vector<int>* unitOf) {
  TCompiled compiled = CompileText(std::move(bytes), transpose, withEvents, allErrors);
  TChecked checked;
  checked.ok = compiled.ok;
  checked.melody = std::move(compiled.melody);
  checked.title = std::move(compiled.title);
  checked.messages = std::move(compiled.messages);
  checked.diagnostics = std::move(compiled.diagnostics);
  checked.source = std::move(compiled.source);
  const TSourceList& source = checked.source;
  CompleteShiftJisFix(source, checked.diagnostics);
  // The text's map, which counts the bytes the source's lines stand in.
  TUnitColumns units(source, unitOf != nullptr && unitOf->size() > source.TextSize() ? unitOf : nullptr);
  auto placed = [&](int line) { return line >= 0 && static_cast<std::size_t>(line) < source.size(); };
  // Where bytes [offset, offset + length) of a line stand; no place for a
  // line the source does not have.
  auto placeOf = [&](int lineIndex, std::size_t offset, std::size_t length) {
    TPlace place;
    if (!placed(lineIndex)) return place;
    const std::string_view line = source[static_cast<std::size_t>(lineIndex)];
    auto columnAt = [&](std::size_t at) {
      TColumn column;
      column.byte = std::min(at, line.size());
      column.character = CharacterColumn(line, column.byte) - 1;
      column.unit = units.At(lineIndex, column.byte);
      return column;
    };
    place.line = lineIndex;
    place.column = columnAt(offset);
    place.end = columnAt(offset + length);
    return place;
  };

  const std::size_t count = checked.diagnostics.size();
  checked.places.reserve(count);
  checked.texts.reserve(count);
  checked.related.resize(count);
  checked.fixes.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const TDiagnostic& d = checked.diagnostics[i];
    checked.places.push_back(placeOf(d.line, d.offset, d.length));
    checked.texts.push_back(Cp932ToUtf8(DiagnosticText(d)));
    for (const TDiagnostic::TRelated& r : d.related) {
      TDiagnostic said;
      said.code = r.code;
      TRelatedPlace related{placeOf(r.line, r.offset, r.length), Cp932ToUtf8(DiagnosticText(said))};
      if (related.place.line >= 0) checked.related[i].push_back(std::move(related));
    }
    for (const TFix& fix : d.fixes) {
      TPlacedFix shown{fix.kind, Cp932ToUtf8(FixText(fix)), {}};
      for (const TEdit& e : fix.edits) shown.edits.push_back({placeOf(e.line, e.offset, e.length), Cp932ToUtf8(e.text)});
      // A fix that would edit where the text has no line is not offered.
      const bool whole = !shown.edits.empty() && std::all_of(shown.edits.begin(), shown.edits.end(),
                                                            [](const TPlacedEdit& e) { return e.place.line >= 0; });
      if (whole) checked.fixes[i].push_back(std::move(shown));
    }
    if (d.code == kTransposeHint || d.code == kPieceTooWide) {
      checked.hint = Cp932ToUtf8(FindingLine(d));
      if (d.code == kTransposeHint) checked.hintTranspose = d.argument;
    }
  }
  if (!checked.ok) return checked;  // no melody, so no notes to show
  checked.events = std::move(compiled.events);
  units.Find(checked.events);
  checked.eventUnits.reserve(checked.events.size());
  checked.starts.reserve(checked.events.size());
  // Events come a track at a time; each starts at time 0.
  long time = 0;
  for (std::size_t i = 0; i < checked.events.size(); ++i) {
    const TPlacedEvent& e = checked.events[i];
    if (i > 0 && e.track != checked.events[i - 1].track) time = 0;
    checked.starts.push_back(time);
    time += e.ticks;
    TUnitSpan span;
    if (placed(e.line)) span = {units.At(e.line, e.offset), units.At(e.line, e.offset + e.length)};
    checked.eventUnits.push_back(span);
  }
  return checked;
}

}  // namespace

TChecked Check(std::string bytes, int8_t transpose, bool withEvents, bool allErrors) {
  return CheckBytes(std::move(bytes), transpose, withEvents, allErrors, nullptr);
}

TChecked CheckEditorText(std::string_view utf8, int8_t transpose, bool allErrors) {
  std::vector<int> unitOf;
  std::string bytes = Utf8ToCp932(utf8, nullptr, &unitOf);
  return CheckBytes(std::move(bytes), transpose, true, allErrors, &unitOf);
}

void CompleteShiftJisFix(const TSourceList& source, std::vector<TDiagnostic>& diagnostics) {
  for (TDiagnostic& d : diagnostics) {
    const auto fix = std::find_if(d.fixes.begin(), d.fixes.end(),
                                  [](const TFix& f) { return f.code == kFixShiftJis && f.edits.empty(); });
    if (fix == d.fixes.end()) continue;
    for (std::size_t k = 0; k < source.size(); ++k) {
      const std::string_view line = source[k];
      if (std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        continue;
      }
      const std::string_view text = k == 0 && line.substr(0, 3) == "\xEF\xBB\xBF" ? line.substr(3) : line;
      TUncodable uncodable;
      std::string bytes = Utf8ToCp932(text, &uncodable);
      if (uncodable.line != 0) {  // a character would be lost: no safe fix
        d.fixes.erase(fix);
        break;
      }
      fix->edits.push_back({static_cast<int>(k), 0, line.size(), std::move(bytes)});
    }
  }
}

int FailureIndex(const TChecked& checked) {
  for (std::size_t i = 0; i < checked.diagnostics.size(); ++i) {
    if (checked.diagnostics[i].severity == TSeverity::kError) return static_cast<int>(i);
  }
  return -1;
}

std::vector<std::string> FindingNotes(const TChecked& checked, std::size_t index) {
  std::vector<std::string> lines;
  const std::string lead = MessageText(TMessage::kNoteLead);
  if (index < checked.related.size()) {
    for (const TRelatedPlace& r : checked.related[index]) {
      lines.push_back(std::to_string(r.place.line + 1) + ":" + std::to_string(r.place.column.character + 1) +
                      " " + lead + r.text);
    }
  }
  for (std::size_t i = index + 1;
       i < checked.diagnostics.size() && checked.diagnostics[i].severity == TSeverity::kNote; ++i) {
    lines.push_back(lead + checked.texts[i]);
  }
  return lines;
}

std::vector<TPlacedEdit> SafeFixEdits(const TChecked& checked) {
  // Each edit as the bytes it covers in file order; an insertion covers its
  // place, so two at one place, or one inside another's bytes, clash.
  struct TSpan {
    int line;
    std::size_t from;
    std::size_t to;
  };
  auto spanOf = [](const TPlacedEdit& e) { return TSpan{e.place.line, e.place.column.byte, e.place.end.byte}; };
  auto clash = [](const TSpan& a, const TSpan& b) {
    if (a.line != b.line) return false;
    if (a.from == a.to || b.from == b.to) return a.from == b.from || (a.from > b.from && a.from < b.to) ||
                                                 (b.from > a.from && b.from < a.to);
    return a.from < b.to && b.from < a.to;
  };
  std::vector<TPlacedEdit> edits;
  std::vector<TSpan> taken;
  for (std::size_t i = 0; i < checked.fixes.size(); ++i) {
    if (checked.diagnostics[i].severity == TSeverity::kNote) continue;
    const auto safe = std::find_if(checked.fixes[i].begin(), checked.fixes[i].end(),
                                   [](const TPlacedFix& f) { return f.kind == TFixKind::kSafe; });
    if (safe == checked.fixes[i].end()) continue;
    std::vector<TSpan> spans;
    for (const TPlacedEdit& e : safe->edits) spans.push_back(spanOf(e));
    const bool free = std::none_of(spans.begin(), spans.end(), [&](const TSpan& s) {
      return std::any_of(taken.begin(), taken.end(), [&](const TSpan& t) { return clash(s, t); });
    });
    if (!free) continue;
    taken.insert(taken.end(), spans.begin(), spans.end());
    edits.insert(edits.end(), safe->edits.begin(), safe->edits.end());
  }
  std::stable_sort(edits.begin(), edits.end(), [](const TPlacedEdit& a, const TPlacedEdit& b) {
    if (a.place.line != b.place.line) return a.place.line < b.place.line;
    return a.place.column.byte < b.place.column.byte;
  });
  return edits;
}
