#include "uFixText.h"

#include <algorithm>
#include <utility>

#include "uCheck.h"
#include "uCompileText.h"
#include "uMMLFixes.h"
#include "uSourceList.h"
#include "uSourceText.h"

namespace {

constexpr std::size_t kContext = 3;  // lines of context around a change, as diff -u

// Every finding of source with its fixes, the Shift_JIS one's edits too.
std::vector<TDiagnostic> Findings(const TSourceList& source) {
  std::vector<TDiagnostic> found = AllErrorsDiagnostics(source, 0);
  CompleteShiftJisFix(source, found);
  return found;
}

bool SameEdits(const TFix& a, const TFix& b) {
  if (a.code != b.code || a.argument != b.argument || a.edits.size() != b.edits.size()) return false;
  for (std::size_t i = 0; i < a.edits.size(); ++i) {
    const TEdit& x = a.edits[i];
    const TEdit& y = b.edits[i];
    if (x.line != y.line || x.offset != y.offset || x.length != y.length || x.text != y.text) return false;
  }
  return true;
}

// A text's lines without their breaks; a last break adds no line.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

}  // namespace

std::size_t ErrorCount(const std::vector<TDiagnostic>& diagnostics) {
  std::size_t errors = 0;
  for (const TDiagnostic& d : diagnostics) {
    if (d.severity == TSeverity::kError) ++errors;
    if (d.code == kMoreErrors) errors += static_cast<std::size_t>(d.argument);
  }
  return errors;
}

TFixedText FixText(std::string_view bytes, bool suggested) {
  TFixedText result;
  result.bytes = std::string(bytes);
  TSourceList source = TSourceList::FromBytes(result.bytes);
  std::vector<TDiagnostic> found = Findings(source);
  std::size_t errors = ErrorCount(found);
  result.errorsBefore = errors;
  for (int round = 0; round < kMaxFixRounds; ++round) {
    std::vector<TFix> fixes;
    std::vector<const TDiagnostic*> of;  // the finding of each fix
    for (const TDiagnostic& d : found) {
      for (const TFix& fix : d.fixes) {
        if (fix.edits.empty() || (fix.kind == TFixKind::kSuggested && !suggested)) continue;
        fixes.push_back(fix);
        of.push_back(&d);
      }
    }
    if (fixes.empty()) break;
    std::vector<std::size_t> applied;
    std::string next = ApplyFixes(result.bytes, source, fixes, &applied);
    if (next == result.bytes) break;
    TSourceList nextSource = TSourceList::FromBytes(next);
    std::vector<TDiagnostic> nextFound = Findings(nextSource);
    const std::size_t nextErrors = ErrorCount(nextFound);
    if (nextErrors > errors) {
      result.undone = true;
      break;
    }
    // A fix that several findings share (one tempo for the whole piece) is
    // told once.
    std::vector<const TFix*> told;
    for (const std::size_t i : applied) {
      if (std::any_of(told.begin(), told.end(), [&](const TFix* t) { return SameEdits(*t, fixes[i]); })) continue;
      told.push_back(&fixes[i]);
      const TDiagnostic& d = *of[i];
      TMadeFix made;
      made.kind = fixes[i].kind;
      if (d.line >= 0 && static_cast<std::size_t>(d.line) < source.size()) {
        made.line = d.line + 1;
        made.column = CharacterColumn(source[static_cast<std::size_t>(d.line)], d.offset);
      }
      made.text = Cp932ToUtf8(::FixText(fixes[i]));
      result.made.push_back(std::move(made));
    }
    result.bytes = std::move(next);
    source = std::move(nextSource);
    found = std::move(nextFound);
    errors = nextErrors;
    ++result.rounds;
  }
  result.errorsAfter = errors;
  return result;
}

std::string UnifiedDiff(const std::string& name, std::string_view before, std::string_view after) {
  const std::vector<std::string_view> a = Lines(before);
  const std::vector<std::string_view> b = Lines(after);
  // The lines as pairs: those the same, and the changed ones between. A fix
  // makes no line and takes none away, so texts of as many lines are
  // compared line by line; else the lines between a common start and end
  // are all changed.
  struct TOp {
    char kind;  // ' ', '-' or '+'
    std::string_view line;
  };
  std::vector<TOp> ops;
  if (a.size() == b.size()) {
    for (std::size_t i = 0; i < a.size();) {
      if (a[i] == b[i]) {
        ops.push_back({' ', a[i++]});
        continue;
      }
      std::size_t end = i;
      while (end < a.size() && a[end] != b[end]) ++end;
      for (std::size_t k = i; k < end; ++k) ops.push_back({'-', a[k]});
      for (std::size_t k = i; k < end; ++k) ops.push_back({'+', b[k]});
      i = end;
    }
  } else {
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
      ++tail;
    }
    for (std::size_t k = 0; k < head; ++k) ops.push_back({' ', a[k]});
    for (std::size_t k = head; k < a.size() - tail; ++k) ops.push_back({'-', a[k]});
    for (std::size_t k = head; k < b.size() - tail; ++k) ops.push_back({'+', b[k]});
    for (std::size_t k = a.size() - tail; k < a.size(); ++k) ops.push_back({' ', a[k]});
  }

  std::string diff;
  std::size_t aLine = 0;  // lines of each side before ops[i]
  std::size_t bLine = 0;
  for (std::size_t i = 0; i < ops.size();) {
    if (ops[i].kind == ' ') {
      ++aLine;
      ++bLine;
      ++i;
      continue;
    }
    // A hunk: context before, changes joined while fewer than twice the
    // context of same lines stand between them, context after.
    const std::size_t lead = std::min(kContext, i);
    std::size_t end = i;
    for (std::size_t same = 0, k = i; k < ops.size(); ++k) {
      if (ops[k].kind != ' ') {
        same = 0;
        end = k + 1;
      } else if (++same > 2 * kContext) {
        break;
      }
    }
    const std::size_t stop = std::min(ops.size(), end + kContext);
    std::size_t aCount = 0;
    std::size_t bCount = 0;
    for (std::size_t k = i - lead; k < stop; ++k) {
      aCount += ops[k].kind != '+';
      bCount += ops[k].kind != '-';
    }
    const std::size_t aStart = aLine - lead;
    const std::size_t bStart = bLine - lead;
    if (diff.empty()) diff = "--- " + name + "\n+++ " + name + "\n";
    // diff -u names an empty side by the line before it.
    diff += "@@ -" + std::to_string(aCount == 0 ? aStart : aStart + 1) + "," + std::to_string(aCount) + " +" +
            std::to_string(bCount == 0 ? bStart : bStart + 1) + "," + std::to_string(bCount) + " @@\n";
    for (std::size_t k = i - lead; k < stop; ++k) {
      diff += ops[k].kind;
      diff.append(ops[k].line);
      diff += '\n';
    }
    for (std::size_t k = i; k < stop; ++k) {
      aLine += ops[k].kind != '+';
      bLine += ops[k].kind != '-';
    }
    i = stop;
  }
  return diff;
}
