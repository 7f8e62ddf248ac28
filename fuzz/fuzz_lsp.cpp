// The language server on any bytes, twice over: as the client's stream
// itself (framing and dispatch), and as the text of a document that is
// opened, changed and asked about. Whatever comes, every answer is one
// framed message of JSON, and the answers do not depend on how the stream
// was cut into reads.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "uJson.h"
#include "uLspServer.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_lsp: %s\n", what);
  std::abort();
}

// Every message of output is framed and holds one JSON object.
void CheckFramed(const std::string& output) {
  std::size_t at = 0;
  while (at < output.size()) {
    Check(output.compare(at, 16, "Content-Length: ") == 0, "an answer without its header");
    const std::size_t end = output.find("\r\n\r\n", at);
    Check(end != std::string::npos, "a header without its end");
    const std::size_t length = std::strtoul(output.c_str() + at + 16, nullptr, 10);
    Check(end + 4 + length <= output.size(), "an answer cut short");
    TJson message;
    std::string error;
    Check(ParseJson(std::string_view(output).substr(end + 4, length), message, error), "an answer that is no JSON");
    Check(message.IsObject() && message["jsonrpc"].String() == "2.0", "an answer that is no JSON-RPC message");
    at = end + 4 + length;
  }
}

std::string Message(TJson message) {
  message.Set("jsonrpc", "2.0");
  return Frame(message.Write());
}

TJson Place(int line, int character) { return TJson::Object({{"line", line}, {"character", character}}); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // The stream in one read, and cut in two where its first byte says.
  TLspServer whole;
  whole.Receive(bytes);
  CheckFramed(whole.Output());
  TLspServer cut;
  const std::size_t at = size == 0 ? 0 : data[0] % (size + 1);
  cut.Receive(bytes.substr(0, at));
  cut.Receive(bytes.substr(at));
  Check(cut.Output() == whole.Output(), "the answers depend on where the stream was cut");

  // The bytes as a document, in both encodings.
  for (const char* encoding : {"utf-16", "utf-8"}) {
    TJson encodings = TJson::Array();
    encodings.Push(encoding);
    const TJson capabilities = TJson::Object({{"general", TJson::Object({{"positionEncodings", encodings}})}});
    const TJson item = TJson::Object({{"uri", "file:///f.mml"}, {"version", 1}, {"text", std::string(bytes)}});
    const TJson document = TJson::Object({{"uri", "file:///f.mml"}});
    std::string stream = Message(TJson::Object({{"id", 0}, {"method", "initialize"},
                                                {"params", TJson::Object({{"capabilities", capabilities}})}})) +
                         Message(TJson::Object({{"method", "textDocument/didOpen"},
                                                {"params", TJson::Object({{"textDocument", item}})}}));
    int id = 1;
    for (int line = 0; line < 3; ++line) {
      for (int character : {0, 1, 2, 5, 9, 40}) {
        stream += Message(TJson::Object({{"id", id++}, {"method", "textDocument/hover"},
                                         {"params", TJson::Object({{"textDocument", document},
                                                                   {"position", Place(line, character)}})}}));
      }
    }
    for (const char* method : {"textDocument/documentSymbol", "textDocument/semanticTokens/full"}) {
      stream += Message(TJson::Object({{"id", id++}, {"method", method},
                                       {"params", TJson::Object({{"textDocument", document}})}}));
    }
    const TJson range = TJson::Object({{"start", Place(0, 0)}, {"end", Place(99, 0)}});
    stream += Message(TJson::Object({{"id", id++}, {"method", "textDocument/codeAction"},
                                     {"params", TJson::Object({{"textDocument", document}, {"range", range},
                                                               {"context", TJson::Object()}})}}));
    // A change where the first bytes say, inserting the bytes again.
    TJson changes = TJson::Array();
    const int line = size > 1 ? data[1] % 4 : 0;
    const int character = size > 2 ? data[2] % 16 : 0;
    changes.Push(TJson::Object({{"range", TJson::Object({{"start", Place(line, character)},
                                                         {"end", Place(line + 1, 0)}})},
                                {"text", std::string(bytes.substr(0, 64))}}));
    stream += Message(TJson::Object(
        {{"method", "textDocument/didChange"},
         {"params", TJson::Object({{"textDocument", TJson::Object({{"uri", "file:///f.mml"}, {"version", 2}})},
                                   {"contentChanges", changes}})}}));
    TLspServer server;
    server.Receive(stream);
    CheckFramed(server.Output());
    Check(server.Document("file:///f.mml") != nullptr, "the document did not open");
  }
  return 0;
}
