// The language server: messages of the Language Server Protocol, JSON-RPC
// framed by a Content-Length header, read from bytes as they come and
// answered into an output buffer; main moves both to and from the pipes.
//
//   message -> header+ "\r\n" body       (a bare "\n" is taken for "\r\n")
//   header  -> name ':' value "\r\n"     Content-Length: the body's bytes
//
// Whatever arrives, the server answers and goes on: a header it cannot
// read, a body that is no JSON, a message too large, an unknown method, a
// request for a document that is not open or a change out of order each
// get the protocol's error (a notification, which has no answer, a log
// message), and reading starts again at the next header.
#ifndef KESTRUNE_LSP_ULSPSERVER_H_
#define KESTRUNE_LSP_ULSPSERVER_H_

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "uJson.h"
#include "uLspDocument.h"

/// JSON-RPC's and the protocol's error codes.
enum : int {
  kParseError = -32700,
  kInvalidRequest = -32600,
  kMethodNotFound = -32601,
  kInvalidParams = -32602,
  kInternalError = -32603,
  kServerNotInitialized = -32002,
  kRequestFailed = -32803,
};

/// The largest message body read; a larger one is passed over unread.
constexpr std::size_t kMaxMessageBytes = 64u << 20;
/// The largest document kept, in UTF-8 bytes.
constexpr std::size_t kMaxDocumentBytes = 32u << 20;

class TLspServer {
 public:
  /// Takes the next bytes from the client; what they answer is appended to
  /// Output().
  void Receive(std::string_view bytes);
  /// Handles one message's body, as Receive does once it is framed; false
  /// when it is no JSON.
  bool HandleBody(std::string_view body);

  /// Framed messages for the client, appended in order; the caller takes
  /// them away (clear()).
  std::string& Output() { return FOutput; }
  /// Whether "exit" came, and the process's status then: 0 after a shutdown.
  bool Exited() const { return FExited; }
  int ExitCode() const { return FShutdown ? 0 : 1; }

  /// An open document, or nullptr.
  const TLspDocument* Document(const std::string& uri) const;

 private:
  void Handle(const TJson& message);
  TJson Request(const std::string& method, const TJson& params, int& errorCode, std::string& errorText);
  void Notification(const std::string& method, const TJson& params);
  const TLspDocument* Find(const TJson& params, int& errorCode, std::string& errorText) const;
  void Send(const TJson& message);
  void Reply(const TJson& id, TJson result);
  void Error(const TJson& id, int code, const std::string& text);
  void Publish(const TLspDocument& document);
  void Log(const std::string& text);

  std::string FInput;   // bytes not yet read into a message
  std::size_t FSkip = 0;  // bytes of a body too large still to pass over
  std::string FOutput;
  bool FInitialized = false;
  bool FShutdown = false;
  bool FExited = false;
  TPositionEncoding FEncoding = TPositionEncoding::kUtf16;
  std::map<std::string, std::unique_ptr<TLspDocument>> FDocuments;
};

/// body framed as one message: its Content-Length header, then it.
std::string Frame(std::string_view body);

#endif  // KESTRUNE_LSP_ULSPSERVER_H_
