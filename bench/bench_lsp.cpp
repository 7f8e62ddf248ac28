// kestrune-lsp: the time from a didChange to its publishDiagnostics, the
// keystroke-to-mark time of an editor using it, on a piece of 100 KB (and
// on one with an error, whose check goes on past it to list every error).
#include <benchmark/benchmark.h>

#include <string>

#include "uJson.h"
#include "uLspServer.h"
#include "uPieceGen.h"
#include "uSourceText.h"

namespace {

std::string Message(TJson message) {
  message.Set("jsonrpc", "2.0");
  return Frame(message.Write());
}

// A keystroke's change: one character of line 2 typed over, in turn.
std::string Keystroke(int version, const char* text) {
  TJson changes = TJson::Array();
  const TJson start = TJson::Object({{"line", 2}, {"character", 2}});
  const TJson end = TJson::Object({{"line", 2}, {"character", 3}});
  changes.Push(TJson::Object({{"range", TJson::Object({{"start", start}, {"end", end}})}, {"text", text}}));
  return Message(TJson::Object(
      {{"method", "textDocument/didChange"},
       {"params", TJson::Object({{"textDocument", TJson::Object({{"uri", "file:///b.mml"}, {"version", version}})},
                                 {"contentChanges", std::move(changes)}})}}));
}

void ChangeToDiagnostics(benchmark::State& state, const char* typed) {
  const std::string piece = Cp932ToUtf8(GeneratePiece(static_cast<std::size_t>(state.range(0))));
  TLspServer server;
  server.Receive(Message(TJson::Object({{"id", 0}, {"method", "initialize"},
                                        {"params", TJson::Object({{"capabilities", TJson::Object()}})}})));
  server.Receive(Message(TJson::Object(
      {{"method", "textDocument/didOpen"},
       {"params", TJson::Object({{"textDocument", TJson::Object({{"uri", "file:///b.mml"}, {"version", 1},
                                                                  {"text", piece}})}})}})));
  server.Output().clear();
  int version = 1;
  const std::string original(1, piece[piece.find('\n', piece.find('\n') + 1) + 3]);
  for (auto _ : state) {
    // The keystroke and its undo, so every change checks the same text.
    const std::string change = Keystroke(++version, version % 2 == 0 ? typed : original.c_str());
    server.Receive(change);
    if (server.Output().find("publishDiagnostics") == std::string::npos) state.SkipWithError("no diagnostics");
    benchmark::DoNotOptimize(server.Output().data());
    server.Output().clear();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_LspChangeToDiagnostics(benchmark::State& state) { ChangeToDiagnostics(state, "c"); }
void BM_LspChangeToDiagnosticsWithError(benchmark::State& state) { ChangeToDiagnostics(state, "!"); }

}  // namespace

BENCHMARK(BM_LspChangeToDiagnostics)->Arg(10 * 1024)->Arg(100 * 1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LspChangeToDiagnosticsWithError)->Arg(100 * 1024)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
