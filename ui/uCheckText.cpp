#include "uCheckText.h"

#include <algorithm>
#include <utility>

#include "uCompileText.h"

TChecked CheckText(std::string bytes) {
  TCompiled compiled = CompileText(std::move(bytes), 0, true);
  TChecked checked;
  checked.ok = compiled.ok;
  checked.melody = std::move(compiled.melody);
  checked.title = std::move(compiled.title);
  checked.messages = std::move(compiled.messages);
  checked.diagnostics = std::move(compiled.diagnostics);
  // The one error goes first, whatever was found before it.
  std::stable_partition(checked.diagnostics.begin(), checked.diagnostics.end(),
                        [](const TDiagnostic& d) { return d.severity == TSeverity::kError; });
  if (!checked.ok) return checked;  // no melody, so no notes to show
  checked.events = std::move(compiled.events);
  // Events come a block at a time; each block starts at time 0.
  checked.starts.reserve(checked.events.size());
  long time = 0;
  for (std::size_t i = 0; i < checked.events.size(); ++i) {
    if (i > 0 && checked.events[i].track != checked.events[i - 1].track) time = 0;
    checked.starts.push_back(time);
    time += checked.events[i].ticks;
  }
  return checked;
}
