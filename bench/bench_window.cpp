// What the window does between a keystroke and what the user sees: the
// live check of the editor's text up to its marks, and the piano roll's
// paint; and the import dialog opened on a MIDI file of 65,535 tracks (to
// answer within a second). Runs on the offscreen platform unless another is asked for.
//   kestrune_window_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "uAudioOutput.h"
#include "uCheckMarks.h"
#include "uCheck.h"
#include "uCp932Text.h"
#include "uFrontEnd.h"
#include "uMain.h"
#include "uMmlEditor.h"
#include "uMidiFixture.h"
#include "uMidiImportDialog.h"
#include "uMmlHighlighter.h"
#include "uPianoRoll.h"
#include "uPieceGen.h"
#include "uSilentAudio.h"

namespace {

// A generated piece of about bytes bytes as the editor holds it; with a
// mistake on its last line, the check runs through the whole piece and
// marks it, as while typing at the end.
QString EditorText(std::size_t bytes, bool mistake) {
  QString text = QString::fromStdString(Cp932ToUtf8(GeneratePiece(bytes))).remove('\r');
  if (mistake) text += "A\tc q";
  return text;
}

// Text to marks: what each pause in typing costs, checked as the live check
// checks it (the editor's text, every mistake: every = 1), or up to the
// first mistake alone, as it did before it marked them all.
void BM_LiveCheck(benchmark::State& state) {
  const bool mistake = state.range(1) != 0;
  const bool every = state.range(2) != 0;
  TMmlEditor editor;
  editor.setPlainText(EditorText(static_cast<std::size_t>(state.range(0)), mistake));
  TPianoRoll roll;
  for (auto _ : state) {
    const TChecked checked = CheckEditorText(editor.document()->toPlainText().toStdString(), 0, every);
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

// Answers every box at once, as a user who clicks OK would.
class TAnswerOk : public TModalRunner {
 public:
  QMessageBox::StandardButton Run(QMessageBox&) override { return QMessageBox::Ok; }
};

// A file of about bytes bytes opened in the window, up to the first check
// of what it shows: how long the window does not answer.
void BM_OpenFile(benchmark::State& state) {
  const std::string path = "/tmp/kestrune_bench_open.mml";
  {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) return state.SkipWithError("cannot write the piece");
    file.write(QByteArray::fromStdString(GeneratePiece(static_cast<std::size_t>(state.range(0)))));
  }
  for (auto _ : state) {
    TfrmMain window(std::make_unique<TAnswerOk>());
    window.OpenFile(QString::fromStdString(path));
    QApplication::processEvents();
  }
  QFile::remove(QString::fromStdString(path));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * state.range(0)));
}

// The import dialog built and shown for a file of 65,535 voices, as it
// opens: its list, the import of the voices checked first, its summary.
void BM_MidiImportDialogOfManyTracks(benchmark::State& state) {
  TMidiFile file;
  TMidiReadError error;
  if (!ReadMidi(MidiOfTracks(65535), file, error)) state.SkipWithError("the file does not read");
  TSilentAudio audio;
  for (auto _ : state) {
    TfrmMidiImport dialog(file, "many.mid", audio);
    dialog.show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(dialog.Imported().ok);
  }
}

BENCHMARK(BM_MidiImportDialogOfManyTracks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveCheck)
    ->ArgsProduct({{10000, 100000}, {0, 1}, {1, 0}})
    ->ArgNames({"bytes", "mistake", "every"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HighlightLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenFile)
    ->Arg(100000)->Arg(2000000)->Arg(5000000)->Arg(50000000)
    ->ArgName("bytes")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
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
