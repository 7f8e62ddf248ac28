#include "uCheckText.h"

#include <algorithm>
#include <utility>

#include "uSourceList.h"

TChecked CheckText(std::string bytes) {
  const TSourceList source = TSourceList::FromBytes(std::move(bytes));
  TMMLConv conv;
  conv.FSource = &source;
  TChecked checked;
  conv.FEvents = &checked.events;
  checked.ok = conv.Compile(checked.melody, checked.title);
  checked.diagnostics = conv.GetDiagnostics();
  // The one error goes first, whatever was found before it.
  std::stable_partition(checked.diagnostics.begin(), checked.diagnostics.end(),
                        [](const TDiagnostic& d) { return d.severity == TSeverity::kError; });
  if (!checked.ok) {
    checked.melody.clear();
    checked.title.clear();
    checked.events.clear();
    checked.messages = conv.GetErrors();
    return checked;
  }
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
