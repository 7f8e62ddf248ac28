#include "uCheck.h"

#include <algorithm>
#include <utility>

#include "uCompileText.h"
#include "uDiagnosticText.h"
#include "uQktFormat.h"
#include "uSourceText.h"

namespace {

// The UTF-16 units of places in the source's lines, one line's map at a
// time: the notes of a track come line by line, so each line is walked once
// however many notes it holds. Without a map of the text's units every
// character is one unit: CP932 holds none beyond the Basic Multilingual
// Plane.
class TUnitColumns {
 public:
  TUnitColumns(const TSourceList& source, const std::vector<int>* unitOf) : FSource(source), FUnitOf(unitOf) {}

  int At(int line, std::size_t offset) {
    const std::string_view text = FSource[static_cast<std::size_t>(line)];
    offset = std::min(offset, text.size());
    if (FUnitOf != nullptr) {
      const std::size_t start = FSource.Offset(static_cast<std::size_t>(line));
      return (*FUnitOf)[start + offset] - (*FUnitOf)[start];
    }
    if (line != FLine) {
      FLine = line;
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
  const TSourceList& FSource;
  const std::vector<int>* FUnitOf;
  int FLine = -1;
  std::vector<int> FCharacterOf;  // of the line FLine
};

TChecked CheckBytes(std::string bytes, int8_t transpose, bool withEvents, const std::vector<int>* unitOf,
                    bool allErrors) {
  TCompiled compiled = CompileText(std::move(bytes), transpose, withEvents);
  // Only a failure has more to list; its first diagnostics are Compile's own.
  if (allErrors && !compiled.ok) compiled.diagnostics = AllErrorsDiagnostics(compiled.source, transpose);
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

  for (const TDiagnostic& d : checked.diagnostics) {
    TPlace place;
    if (placed(d.line)) {
      const std::string_view line = source[static_cast<std::size_t>(d.line)];
      auto columnAt = [&](std::size_t offset) {
        TColumn column;
        column.byte = std::min(offset, line.size());
        column.character = CharacterColumn(line, column.byte) - 1;
        column.unit = units.At(d.line, column.byte);
        return column;
      };
      place.line = d.line;
      place.column = columnAt(d.offset);
      place.end = columnAt(d.offset + d.length);
    }
    checked.places.push_back(place);
    checked.texts.push_back(Cp932ToUtf8(DiagnosticText(d)));
    if (d.code == kTransposeHint || d.code == kPieceTooWide) {
      checked.hint = Cp932ToUtf8(FindingLine(d));
      if (d.code == kTransposeHint) checked.hintTranspose = d.argument;
    }
  }
  if (!checked.ok) return checked;  // no melody, so no notes to show
  checked.events = std::move(compiled.events);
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

TChecked Check(std::string bytes, int8_t transpose, bool withEvents) {
  return CheckBytes(std::move(bytes), transpose, withEvents, nullptr, false);
}

TChecked CheckEditorText(std::string_view utf8, int8_t transpose, bool allErrors) {
  std::vector<int> unitOf;
  std::string bytes = Utf8ToCp932(utf8, nullptr, &unitOf);
  return CheckBytes(std::move(bytes), transpose, true, &unitOf, allErrors);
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
