/*
 * Cuts a byte stream into framed JSON-RPC messages, acts on them and appends the answers to
 * FOutput. Receive gathers bytes in FInput until a whole message is there, HandleBody parses it,
 * and Handle treats it as a request, which gets a result or an error, or as a notification, whose
 * refusals go to the log. Requests are refused before initialize, which also settles the encoding
 * for documents opened later, and after shutdown. Documents live in FDocuments from didOpen to
 * didClose.
 */
#include "uLspServer.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

namespace {

// A header longer than this is no header.
constexpr std::size_t kMaxHeaderBytes = 8192;
constexpr std::string_view kLengthName = "content-length";

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for most negative values, and a char above 0x7F may be negative, so the
    // bytes go in as unsigned.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Where "Content-Length" next starts in text from from on, in any case.
std::size_t FindLengthName(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i + kLengthName.size() <= text.size(); ++i) {
    if (SameLetters(text.substr(i, kLengthName.size()), kLengthName)) return i;
  }
  return std::string_view::npos;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The body length a header block names; false when it names none or names
// one twice, or a field is no "name: value".
bool BodyLength(std::string_view header, std::size_t& length) {
  bool found = false;
  while (!header.empty()) {
    const std::size_t end = header.find('\n');
    std::string_view field = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    field = TrimBlanks(field);
    if (field.empty()) continue;
    const std::size_t colon = field.find(':');
    if (colon == std::string_view::npos) return false;
    if (!SameLetters(TrimBlanks(field.substr(0, colon)), kLengthName)) continue;  // Content-Type and others
    const std::string_view value = TrimBlanks(field.substr(colon + 1));
    // A second length is refused even when it repeats the first. At most 18 digits are read, so
    // the number built below stays under 10 to the 18th and fits 64 bits.
    if (found || value.empty() || value.size() > 18) return false;
    length = 0;
    for (const char c : value) {
      if (c < '0' || c > '9') return false;
      length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    found = true;
  }
  return found;
}

TJson Capabilities(TPositionEncoding encoding) {
  TJson types = TJson::Array();
  // A semantic token names its type by its index in this list, so the legend has to keep the order
  // of kTokenTypes.
  for (std::size_t i = 0; i < kTokenTypeCount; ++i) types.Push(kTokenTypes[i]);
  TJson kinds = TJson::Array();
  kinds.Push("quickfix");
  kinds.Push("source.fixAll");
  return TJson::Object({
      {"positionEncoding", encoding == TPositionEncoding::kUtf8 ? "utf-8" : "utf-16"},
      {"textDocumentSync", TJson::Object({{"openClose", true}, {"change", 2}})},
      {"hoverProvider", true},
      {"documentSymbolProvider", true},
      {"codeActionProvider", TJson::Object({{"codeActionKinds", std::move(kinds)}})},
      {"semanticTokensProvider",
       TJson::Object({{"legend", TJson::Object({{"tokenTypes", std::move(types)}, {"tokenModifiers", TJson::Array()}})},
                      {"full", true}})},
  });
}

}  // namespace

std::string Frame(std::string_view body) {
  std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  framed.append(body);
  return framed;
}

void TLspServer::Receive(std::string_view bytes) {
  // Bytes of a body too large to read are passed over as they come.
  const std::size_t skipped = std::min(FSkip, bytes.size());
  // FSkip is above zero only while FInput is empty, so what is passed over is the head of the new
  // bytes: with 100 left and 30 here, 70 stay to be skipped and nothing is appended.
  FSkip -= skipped;
  bytes.remove_prefix(skipped);
  FInput.append(bytes);
  while (!FExited && !FInput.empty()) {
    // Both views point into FInput, so what is needed from them is worked out before an erase, and
    // the loop makes them anew on each turn.
    const std::string_view input = FInput;
    const std::string_view head = input.substr(0, kMaxHeaderBytes + 4);
    // The header ends at its first empty line.
    std::size_t end = head.find("\r\n\r\n");
    std::size_t bodyAt = end == std::string_view::npos ? end : end + 4;
    // npos is the largest size, so the bare form also wins when the other is not there; when both
    // are, the earlier one ends the header.
    if (const std::size_t bare = head.find("\n\n"); bare != std::string_view::npos && bare < end) {
      end = bare;
      bodyAt = bare + 2;
    }
    if (end == std::string_view::npos) {
      // The rest is still to come, or this is no header. What is passed over
      // then is decided on the same bytes however the stream was cut.
      if (head.size() < kMaxHeaderBytes + 4) return;
      Error(TJson(), kParseError, "no end of the header");
      // The search starts at 1, since a name found at 0 would erase nothing and the loop would not
      // end. Without a find the last 13 bytes are kept, as they may begin a 14-byte name that runs
      // past the window: of 8196 bytes, 8183 go.
      const std::size_t next = FindLengthName(head, 1);
      FInput.erase(0, next == std::string_view::npos ? head.size() - (kLengthName.size() - 1) : next);
      continue;
    }
    std::size_t length = 0;
    if (!BodyLength(input.substr(0, end), length)) {
      Error(TJson(), kParseError, "a header without its Content-Length");
      // A message may start in what was taken for this header.
      const std::size_t next = FindLengthName(input.substr(0, end), 1);
      FInput.erase(0, next == std::string_view::npos ? bodyAt : next);
      continue;
    }
    if (length > kMaxMessageBytes) {
      Error(TJson(), kInvalidRequest, "a message of " + std::to_string(length) + " bytes, more than is read");
      // What is already here is erased, and FSkip holds the rest: for a body of 70000000 bytes
      // with 1000 present, 69999000 are still to pass.
      const std::size_t present = std::min(length, input.size() - bodyAt);
      FSkip = length - present;
      FInput.erase(0, bodyAt + present);
      continue;
    }
    if (input.size() - bodyAt < length) return;
    const std::string body(input.substr(bodyAt, length));
    FInput.erase(0, bodyAt + length);
    // A message cut off takes the start of the next for its rest: that one
    // is read again from its header.
    const std::size_t next = FindLengthName(body, 0);
    // The body is put back from the name on only if it is no JSON, because a good message may hold
    // these words in its text. Its own header is gone by now, so each retry has less input.
    if (!HandleBody(body) && next != std::string::npos) FInput.insert(0, body, next);
  }
}

bool TLspServer::HandleBody(std::string_view body) {
  TJson message;
  std::string error;
  if (!ParseJson(body, message, error)) {
    Error(TJson(), kParseError, error);
    // False is kept for text that does not parse, the sign for Receive to look for a message
    // inside; a readable body returns true even when it is refused.
    return false;
  }
  if (!message.IsObject()) {
    Error(TJson(), kInvalidRequest, "a message is one object");
    return true;
  }
  // An exception ends with this message, so the loop in Receive can go on. Only a request is told
  // of it; a notification gets no answer.
  try {
    Handle(message);
  } catch (const std::exception& e) {
    // Out of memory on a huge document, say: that one message fails.
    if (message.Has("id") && message["method"].IsString()) Error(message["id"], kInternalError, e.what());
  }
  return true;
}

void TLspServer::Handle(const TJson& message) {
  const TJson& method = message["method"];
  const bool hasId = message.Has("id");
  const TJson& id = message["id"];
  if (!method.IsString()) {
    if (hasId && (message.Has("result") || message.Has("error"))) return;  // an answer; we ask nothing
    Error(hasId ? id : TJson(), kInvalidRequest, "a message without its method");
    return;
  }
  if (hasId && !id.IsString() && !id.IsNumber() && !id.IsNull()) {
    Error(TJson(), kInvalidRequest, "an id is a number or a string");
    return;
  }
  const std::string& name = method.String();
  const TJson& params = message["params"];
  if (!hasId) {
    // exit counts in any state, even before initialize, but has to come without an id; with one it
    // is handled as a request.
    if (name == "exit") {
      FExited = true;
    } else if (FInitialized && !FShutdown) {
      // Before initialize and after shutdown a notification is dropped without a log message.
      Notification(name, params);
    }
    return;
  }
  if (!FInitialized && name != "initialize") {
    Error(id, kServerNotInitialized, "initialize comes first");
    return;
  }
  if (FShutdown) {
    Error(id, kInvalidRequest, "the server is shut down");
    return;
  }
  // A null result can be a good answer, as for shutdown or a hover over nothing, so success is
  // told by the code staying 0.
  int code = 0;
  std::string text;
  TJson result = Request(name, params, code, text);
  if (code != 0) {
    Error(id, code, text);
  } else {
    Reply(id, std::move(result));
  }
}

const TLspDocument* TLspServer::Find(const TJson& params, int& errorCode, std::string& errorText) const {
  const TJson& uri = params["textDocument"]["uri"];
  if (!uri.IsString()) {
    errorCode = kInvalidParams;
    errorText = "no textDocument.uri";
    return nullptr;
  }
  const TLspDocument* document = Document(uri.String());
  if (document == nullptr) {
    errorCode = kRequestFailed;
    errorText = "the document is not open: " + uri.String();
  }
  return document;
}

TJson TLspServer::Request(const std::string& method, const TJson& params, int& errorCode, std::string& errorText) {
  if (method == "initialize") {
    if (FInitialized) {
      errorCode = kInvalidRequest;
      errorText = "initialized already";
      return TJson();
    }
    FInitialized = true;
    // utf-8 is taken wherever it stands in the client's list; without it FEncoding stays kUtf16.
    for (const TJson& e : params["capabilities"]["general"]["positionEncodings"].Items()) {
      if (e.IsString() && e.String() == "utf-8") FEncoding = TPositionEncoding::kUtf8;
    }
    return TJson::Object({{"capabilities", Capabilities(FEncoding)},
                          {"serverInfo", TJson::Object({{"name", "kestrune-lsp"}, {"version", "0.1"}})}});
  }
  if (method == "shutdown") {
    FShutdown = true;
    return TJson();
  }
  const bool known = method == "textDocument/hover" || method == "textDocument/documentSymbol" ||
                     method == "textDocument/codeAction" || method == "textDocument/semanticTokens/full";
  // Checked before the document is looked up, so an unknown method is named as such even without a
  // textDocument.
  if (!known) {
    errorCode = kMethodNotFound;
    errorText = "no method " + method;
    return TJson();
  }
  const TLspDocument* document = Find(params, errorCode, errorText);
  if (document == nullptr) return TJson();
  if (method == "textDocument/hover") {
    std::size_t offset = 0;
    // The offset itself is not used: the call tells a malformed position, an error, from a hover
    // with nothing to show, which is null.
    if (!document->Offset(params["position"], offset)) {
      errorCode = kInvalidParams;
      errorText = "no position";
      return TJson();
    }
    return document->Hover(params["position"]);
  }
  if (method == "textDocument/documentSymbol") return document->Symbols();
  if (method == "textDocument/codeAction") {
    std::size_t from = 0;
    std::size_t to = 0;
    if (!document->Offset(params["range"]["start"], from) || !document->Offset(params["range"]["end"], to)) {
      errorCode = kInvalidParams;
      errorText = "no range";
      return TJson();
    }
    return document->CodeActions(params["range"], params["context"]["only"]);
  }
  return document->SemanticTokens();
}

void TLspServer::Notification(const std::string& method, const TJson& params) {
  const TJson& item = params["textDocument"];
  const TJson& uri = item["uri"];
  if (method == "textDocument/didOpen") {
    int64_t version = 0;
    if (!uri.IsString() || !item["text"].IsString()) return Log("didOpen without a uri and a text");
    if (!item["version"].IsNull() && !item["version"].Integer(version)) return Log("didOpen with no version");
    if (item["text"].String().size() > kMaxDocumentBytes) {
      return Log("the document is too large to check: " + uri.String());
    }
    auto document = std::make_unique<TLspDocument>(uri.String(), version, item["text"].String(), FEncoding);
    // Published before the move, after which document is empty. A second didOpen of the same uri
    // replaces the document held.
    Publish(*document);
    FDocuments[uri.String()] = std::move(document);
  } else if (method == "textDocument/didChange") {
    if (!uri.IsString()) return Log("didChange without a uri");
    const auto found = FDocuments.find(uri.String());
    if (found == FDocuments.end()) return Log("didChange of a document that is not open: " + uri.String());
    TLspDocument& document = *found->second;
    // A change with a null version counts as the next one, so it passes the order check.
    int64_t version = document.Version() + 1;
    if (!item["version"].IsNull() && !item["version"].Integer(version)) return Log("didChange with no version");
    // At version 4 a change to 4 or 3 is left out, while 6 is taken: versions may skip but not
    // repeat.
    if (version <= document.Version()) {
      return Log("didChange to version " + std::to_string(version) + " of " + uri.String() + ", which is at " +
                 std::to_string(document.Version()) + ": left out");
    }
    std::string error;
    // A refused change leaves the document as it was, so the diagnostics the client has still fit
    // and none are sent.
    if (!document.Change(version, params["contentChanges"], kMaxDocumentBytes, error)) {
      return Log("didChange of " + uri.String() + " left out: " + error);
    }
    Publish(document);
  } else if (method == "textDocument/didClose") {
    if (!uri.IsString() || FDocuments.erase(uri.String()) == 0) return Log("didClose of a document that is not open");
    // Its marks go with it.
    Send(TJson::Object({{"jsonrpc", "2.0"}, {"method", "textDocument/publishDiagnostics"},
                        {"params", TJson::Object({{"uri", uri.String()}, {"diagnostics", TJson::Array()}})}}));
  }
  // initialized, didSave, $/cancelRequest and the rest ask nothing of us.
}

const TLspDocument* TLspServer::Document(const std::string& uri) const {
  const auto found = FDocuments.find(uri);
  return found == FDocuments.end() ? nullptr : found->second.get();
}

void TLspServer::Send(const TJson& message) { FOutput += Frame(message.Write()); }

void TLspServer::Reply(const TJson& id, TJson result) {
  Send(TJson::Object({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}));
}

// The id is null where the message's own could not be read or was of a wrong type.
void TLspServer::Error(const TJson& id, int code, const std::string& text) {
  Send(TJson::Object({{"jsonrpc", "2.0"}, {"id", id},
                      {"error", TJson::Object({{"code", code}, {"message", text}})}}));
}

void TLspServer::Publish(const TLspDocument& document) {
  Send(TJson::Object({{"jsonrpc", "2.0"}, {"method", "textDocument/publishDiagnostics"},
                      {"params", document.PublishParams()}}));
}

void TLspServer::Log(const std::string& text) {
  // window/logMessage of type Error: a notification has no answer to carry it.
  Send(TJson::Object({{"jsonrpc", "2.0"}, {"method", "window/logMessage"},
                      {"params", TJson::Object({{"type", 1}, {"message", text}})}}));
}
