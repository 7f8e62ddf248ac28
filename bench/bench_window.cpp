// What the window does between a keystroke and what the user sees: the
// live check of the editor's text up to its marks, and the piano roll's
// paint. Runs on the offscreen platform unless another is asked for.
//   kestrune_window_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <map>
#include <string>

#include "uCheckMarks.h"
#include "uCheck.h"
#include "uCp932Text.h"
#include "uFrontEnd.h"
#include "uMmlEditor.h"
#include "uMmlHighlighter.h"
#include "uPianoRoll.h"
#include "uPieceGen.h"

namespace {

// A generated piece of about bytes bytes as the editor holds it; with a
// mistake on its last line, the check runs through the whole piece and
// marks it, as while typing at the end.
QString EditorText(std::size_t bytes, bool mistake) {
  QString text = QString::fromStdString(Cp932ToUtf8(GeneratePiece(bytes))).remove('\r');
  if (mistake) text += "A\tc q";
  return text;
}

// Text to marks: what each pause in typing costs.
void BM_LiveCheck(benchmark::State& state) {
  const bool mistake = state.range(1) != 0;
  TMmlEditor editor;
  editor.setPlainText(EditorText(static_cast<std::size_t>(state.range(0)), mistake));
  TPianoRoll roll;
  for (auto _ : state) {
    const TChecked checked = Check(EncodeCp932(editor.document()->toPlainText()));
    TCheckMarks shown = MarksOfCheck(checked, *editor.document());
    if (mistake == shown.marks.empty()) state.SkipWithError("unexpected marks");
    editor.SetMarks(std::move(shown.marks));
    if (checked.ok) roll.SetPiece(checked);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * state.range(0)));
}

// One block coloured: what a keystroke costs the highlighter.
void BM_HighlightLine(benchmark::State& state) {
  QTextDocument document;
  TMmlHighlighter highlighter(&document);
  document.setPlainText(EditorText(10000, false));
  const QTextBlock block = document.findBlockByNumber(document.blockCount() / 2);
  for (auto _ : state) highlighter.rehighlightBlock(block);
}

// A piece of at least notes notes, compiled.
const TChecked& PieceOfNotes(std::size_t notes) {
  static std::map<std::size_t, TChecked> pieces;
  TChecked& checked = pieces[notes];
  for (std::size_t bytes = notes * 2; checked.events.size() < notes; bytes += bytes / 2) {
    checked = Check(GeneratePiece(bytes));
  }
  return checked;
}

// The roll's paint, the whole piece in sight (range 1 = 1) or at the zoom
// it opens with.
void BM_RollPaint(benchmark::State& state) {
  const TChecked& checked = PieceOfNotes(static_cast<std::size_t>(state.range(0)));
  TPianoRoll roll;
  roll.resize(1200, 300);
  roll.SetPiece(checked);
  long length = 0;
  for (std::size_t i = 0; i < checked.events.size(); ++i) {
    length = std::max(length, checked.starts[i] + checked.events[i].ticks);
  }
  if (state.range(1) != 0) roll.SetZoom(1100.0 / static_cast<double>(length));
  QImage image(roll.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    roll.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["notes"] = static_cast<double>(checked.events.size());
}

BENCHMARK(BM_LiveCheck)
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->ArgNames({"bytes", "mistake"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HighlightLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RollPaint)
    ->ArgsProduct({{10000}, {0, 1}})
    ->ArgNames({"notes", "whole"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
