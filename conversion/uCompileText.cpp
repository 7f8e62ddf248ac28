/*
 * Compiles MML held in memory with a fresh TMMLConv for each call, one function returning the
 * whole result and the other only the diagnostics.
 */
#include "uCompileText.h"

#include <utility>

#include "uMMLCnv.h"
#include "uSourceList.h"

TCompiled CompileText(std::string bytes, int8_t transpose, bool withEvents, bool allErrors) {
  TCompiled compiled;
  compiled.source = TSourceList::FromBytes(std::move(bytes));
  TMMLConv conv;
  // The converter reads the lines through this pointer, so the source must be filled before
  // Compile runs.
  conv.FSource = &compiled.source;
  conv.FTranspose = transpose;
  conv.FAllErrors = allErrors;
  if (withEvents) conv.FEvents = &compiled.events;
  compiled.ok = conv.Compile(compiled.melody, compiled.title);
  compiled.diagnostics = conv.GetDiagnostics();
  if (!compiled.ok) {
    // What a failed compile left behind is no melody, and no title of one.
    compiled.melody.clear();
    compiled.title.clear();
    compiled.messages = conv.GetErrors();
  }
  return compiled;
}

std::vector<TDiagnostic> AllErrorsDiagnostics(const TSourceList& source, int8_t transpose) {
  TMMLConv conv;
  conv.FSource = &source;
  conv.FTranspose = transpose;
  conv.FAllErrors = true;
  std::string melody;
  std::string title;
  // The result is ignored, as the diagnostics are returned whether it succeeds or fails.
  conv.Compile(melody, title);
  return conv.GetDiagnostics();
}
