/*
 * Feeds TLspServer byte strings as a client would send them and checks what it writes back, with
 * no process or pipe in between. Small builders wrap one another: Message adds the protocol
 * version and the frame, Request and Notice build on it, and Open, Change and Hover on those. On
 * the way back, Messages splits the output into JSON values and Summary shortens them to a word
 * each, so that whole sessions fit in a table. Tests that need positions or texts index the parsed
 * messages instead, where the answer to initialize comes first.
 */
#include "uLspServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes its argument by value, so setting the member changes this copy and not the caller's.
// Bodies that must stay malformed go to Frame directly.
std::string Message(TJson message) {
  message.Set("jsonrpc", "2.0");
  return Frame(message.Write());
}

std::string Request(int id, const char* method, TJson params = TJson::Object()) {
  return Message(TJson::Object({{"id", id}, {"method", method}, {"params", std::move(params)}}));
}

// A notice has no id and so gets no answer; what a summary shows of it is the diagnostics or the
// log message it causes.
std::string Notice(const char* method, TJson params = TJson::Object()) {
  return Message(TJson::Object({{"method", method}, {"params", std::move(params)}}));
}

// The least a request on a document needs; callers add "position", "range" or "context" with Set.
TJson Item(const char* uri) { return TJson::Object({{"textDocument", TJson::Object({{"uri", uri}})}}); }

std::string Open(const char* uri, const std::string& text, int version = 1) {
  return Notice("textDocument/didOpen",
                TJson::Object({{"textDocument", TJson::Object({{"uri", uri}, {"languageId", "mml"},
                                                               {"version", version}, {"text", text}})}}));
}

// A change without a "range" replaces the whole text. The version is the caller's to choose, so a
// case can repeat a number, go back or skip some.
std::string Change(const char* uri, int version, const std::string& text) {
  TJson changes = TJson::Array();
  changes.Push(TJson::Object({{"text", text}}));
  return Notice("textDocument/didChange",
                TJson::Object({{"textDocument", TJson::Object({{"uri", uri}, {"version", version}})},
                               {"contentChanges", std::move(changes)}}));
}

// A message framed with LF alone, as a person typing it might.
std::string BareFrame(const std::string& body) {
  // Content-Length counts bytes, as size() does, not characters.
  return "Content-Length: " + std::to_string(body.size()) + "\n\n" + body;
}

std::string Hover(int id, const char* uri) {
  TJson params = Item(uri);
  params.Set("position", TJson::Object({{"line", 0}, {"character", 2}}));
  return Request(id, "textDocument/hover", std::move(params));
}

// Its request has id 0, so a session that starts with it has "#0" as its first word. It offers no
// position encodings, which leaves the server at UTF-16. It must stay above kProtocolCases:
// globals of one file are built in order, and the table copies this string.
const std::string kInit = Request(0, "initialize", TJson::Object({{"capabilities", TJson::Object()}})) +
                          Notice("initialized");

// The framed messages of output, each read back as JSON; a message that is
// not framed or no JSON fails the test.
std::vector<TJson> Messages(const std::string& output) {
  std::vector<TJson> messages;
  std::size_t at = 0;
  while (at < output.size()) {
    const std::size_t end = output.find("\r\n\r\n", at);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has one
    // to return. The header name with its colon and blank is 16 bytes long.
    EXPECT_EQ(0u, output.compare(at, 16, "Content-Length: "));
    // Going on would compute npos + 4, which wraps round to 3.
    if (end == std::string::npos) break;
    const std::size_t length = std::stoul(output.substr(at + 16, end - at - 16));
    TJson message;
    std::string error;
    EXPECT_TRUE(ParseJson(output.substr(end + 4, length), message, error)) << error;
    messages.push_back(message);
    // For "Content-Length: 2", CR LF twice and "{}", end is 17, the number is the one byte at 16,
    // the body starts at 21 and the next message at 23.
    at = end + 4 + length;
  }
  return messages;
}

// What the server said, one word a message: "#ID" for a result, "#ID:CODE"
// for an error, "diag:N@V" for N diagnostics of version V, "log".
std::string Summary(const std::string& output) {
  std::string summary;
  for (const TJson& m : Messages(output)) {
    if (!summary.empty()) summary += ' ';
    // Answers are told from notifications by their id, so this test comes first. Write keeps JSON
    // spelling: a string id shows its quotes, as #"x", and an error for a message whose id could
    // not be read shows #null.
    if (m.Has("id")) {
      summary += "#" + m["id"].Write();
      if (m.Has("error")) summary += ":" + m["error"]["code"].Write();
    } else if (m["method"].String() == "textDocument/publishDiagnostics") {
      summary += "diag:" + std::to_string(m["params"]["diagnostics"].Items().size()) + "@" +
                 m["params"]["version"].Write();
    } else if (m["method"].String() == "window/logMessage") {
      summary += "log";
    } else {
      summary += m["method"].String();
    }
  }
  return summary;
}

// One session with a server of its own. The inputs are split where Receive is called, which need
// not be where a message ends.
struct ProtocolCase {
  const char* name;
  std::vector<std::string> inputs;  // given one after the other
  const char* said;
};

// Both the error and the note count as diagnostics, so opening this text at version 1 gives
// "diag:2@1".
const std::string kPiece = "A\tt125 c4 d9";  // one error and its note

// The codes are those of JSON-RPC and LSP: -32700 no JSON, -32600 invalid request, -32601 unknown
// method, -32602 bad params, -32002 not initialized, -32803 request failed. Versions may skip, 2
// to 5, but must rise: after opening at 3, changes numbered 3 and 2 are only logged and 4 is
// taken. In "cut off" the body has 8 of its promised 30 bytes, so the other 22 are exactly the
// next header, which must be found again for "#2" to appear.
const ProtocolCase kProtocolCases[] = {
    {"initialize first", {Request(1, "textDocument/hover"), kInit, Request(2, "shutdown")}, "#1:-32002 #0 #2"},
    {"unknown method", {kInit + Request(1, "textDocument/rename", Item("file:///a")) + Request(2, "shutdown")},
     "#0 #1:-32601 #2"},
    {"unknown notification is passed over", {kInit + Notice("workspace/didRenameFiles") + Request(1, "shutdown")},
     "#0 #1"},
    {"closed document", {kInit + Open("file:///a", kPiece) + Hover(1, "file:///b") + Notice("textDocument/didClose", Item("file:///a")) +
                         Hover(2, "file:///a")},
     "#0 diag:2@1 #1:-32803 diag:0@null #2:-32803"},
    {"no params", {kInit + Request(1, "textDocument/hover", TJson()) +
                   Open("file:///a", kPiece) + Request(2, "textDocument/hover", Item("file:///a"))},
     "#0 #1:-32602 diag:2@1 #2:-32602"},
    {"string ids kept", {kInit + Message(TJson::Object({{"id", "x"}, {"method", "shutdown"}}))}, "#0 #\"x\""},
    {"bad id", {kInit + Message(TJson::Object({{"id", TJson::Array()}, {"method", "shutdown"}}))}, "#0 #null:-32600"},
    {"no JSON", {kInit + Frame("{\"id\":1,") + Request(2, "shutdown")}, "#0 #null:-32700 #2"},
    {"no object", {kInit + Frame("[1,2]") + Frame("{\"id\":3}") + Request(2, "shutdown")},
     "#0 #null:-32600 #3:-32600 #2"},
    // With no length the body is taken for junk before the next header.
    {"no Content-Length", {kInit + "Content-Type: x\r\n\r\n{}" + Request(2, "shutdown")},
     "#0 #null:-32700 #null:-32700 #2"},
    {"a bad Content-Length", {kInit + "Content-Length: 1x\r\n\r\n" + Request(2, "shutdown")}, "#0 #null:-32700 #2"},
    // A body cut short takes the next message's start, which is read again.
    {"cut off", {kInit + "Content-Length: 30\r\n\r\n{\"id\":1," + Request(2, "shutdown")}, "#0 #null:-32700 #2"},
    {"junk before a header", {kInit + "garbage" + Request(2, "shutdown")}, "#0 #null:-32700 #2"},
    {"bare line ends", {BareFrame(R"({"id":1,"method":"initialize","params":{}})")}, "#1"},
    {"in pieces", {kInit.substr(0, 5), kInit.substr(5, 20), kInit.substr(25), Request(2, "shutdown")}, "#0 #2"},
    {"initialize twice", {kInit + kInit}, "#0 #0:-32600"},
    {"after shutdown", {kInit + Request(1, "shutdown") + Hover(2, "file:///a")}, "#0 #1 #2:-32600"},
    {"changes in order", {kInit + Open("file:///a", kPiece) + Change("file:///a", 2, "A\tt125 c4") + Change("file:///a", 5, "A\tt125 !")},
     "#0 diag:2@1 diag:0@2 diag:1@5"},
    {"changes out of order", {kInit + Open("file:///a", kPiece, 3) + Change("file:///a", 3, "A\tt125 c4") +
                              Change("file:///a", 2, "A\tt125 c4") + Change("file:///a", 4, "A\tt125 c4")},
     "#0 diag:2@3 log log diag:0@4"},
    {"change of a closed document", {kInit + Change("file:///a", 2, "A\tc4")}, "#0 log"},
    {"a change without its text", {kInit + Open("file:///a", kPiece) +
                                   Notice("textDocument/didChange",
                                          TJson::Object({{"textDocument", TJson::Object({{"uri", "file:///a"}, {"version", 2}})},
                                                         {"contentChanges", TJson::Array()}})) +
                                   Change("file:///a", 3, "A\tt125 c")},
     "#0 diag:2@1 diag:2@2 diag:0@3"},
};

TEST(LspServer, AnswersEveryMessageAndGoesOn) {
  for (const ProtocolCase& c : kProtocolCases) {
    SCOPED_TRACE(c.name);
    TLspServer server;
    for (const std::string& input : c.inputs) server.Receive(input);
    EXPECT_EQ(c.said, Summary(server.Output()));
  }
}

// The server must refuse the message once, with a null id as its body is never parsed, then skip
// exactly the announced bytes and answer what follows.
TEST(LspServer, PassesOverAMessageTooLargeToRead) {
  TLspServer server;
  server.Receive(kInit);
  server.Receive("Content-Length: " + std::to_string(kMaxMessageBytes + 1) + "\r\n\r\n");
  const std::string chunk(1 << 20, 'x');
  // Sends kMaxMessageBytes + 1 bytes in all, the last chunk trimmed to fit. If the limit were N
  // whole chunks, N full ones would go out and then a single byte. One byte too many would stand
  // as junk before the shutdown request and add a "#null:-32700".
  for (std::size_t sent = 0; sent <= kMaxMessageBytes; sent += chunk.size()) {
    server.Receive(std::string_view(chunk).substr(0, std::min(chunk.size(), kMaxMessageBytes + 1 - sent)));
  }
  server.Receive(Request(2, "shutdown"));
  EXPECT_EQ("#0 #null:-32600 #2", Summary(server.Output()));
}

TEST(LspServer, EndsOnExitWithTheStatusOfAShutdown) {
  TLspServer polite;
  // One Receive holds the exit and a request after it, so the server has to stop in the middle of
  // its input.
  polite.Receive(kInit + Request(1, "shutdown") + Notice("exit") + Request(2, "shutdown"));
  EXPECT_TRUE(polite.Exited());
  EXPECT_EQ(0, polite.ExitCode());
  EXPECT_EQ("#0 #1", Summary(polite.Output()));  // nothing is read after exit

  TLspServer abrupt;
  // Exit is obeyed even before initialize; without a shutdown the status is 1.
  abrupt.Receive(Notice("exit"));
  EXPECT_TRUE(abrupt.Exited());
  EXPECT_EQ(1, abrupt.ExitCode());
}

TEST(LspServer, CountsInUtf8WhenTheClientOffersIt) {
  TJson encodings = TJson::Array();
  // UTF-16 is offered first, yet UTF-8 must be chosen: the client's order does not decide.
  encodings.Push("utf-16");
  encodings.Push("utf-8");
  TJson capabilities = TJson::Object({{"general", TJson::Object({{"positionEncodings", std::move(encodings)}})}});
  TLspServer server;
  server.Receive(Request(0, "initialize", TJson::Object({{"capabilities", std::move(capabilities)}})) +
                 Open("file:///a", "A\t\xE3\x81\x82 c9"));
  const std::vector<TJson> said = Messages(server.Output());
  // Stops here if a message is missing, as the lines below index both.
  ASSERT_EQ(2u, said.size());
  EXPECT_EQ("\"utf-8\"", said[0]["result"]["capabilities"]["positionEncoding"].Write());
  // あ is three bytes.
  EXPECT_EQ(R"({"line":0,"character":5})", said[1]["params"]["diagnostics"].Items()[0]["range"]["end"].Write());

  // The same text without the offer. The marked あ starts at character 2 after "A" and the TAB; it
  // ends at 2 + 3 = 5 in UTF-8 bytes but at 2 + 1 = 3 in UTF-16 units.
  TLspServer plain;
  plain.Receive(kInit + Open("file:///a", "A\t\xE3\x81\x82 c9"));
  EXPECT_EQ("\"utf-16\"", Messages(plain.Output())[0]["result"]["capabilities"]["positionEncoding"].Write());
  // Output is called a second time and must still hold both messages, so reading it may not empty
  // it.
  EXPECT_EQ(R"({"line":0,"character":3})",
            Messages(plain.Output())[1]["params"]["diagnostics"].Items()[0]["range"]["end"].Write());
}

TEST(LspServer, AppliesIncrementalChangesAndPublishesEachTime) {
  TLspServer server;
  server.Receive(kInit + Open("file:///a", "A\tt125 c4 d9"));
  TJson change = TJson::Array();
  // Characters 11 to 12 are the "9" of "d9": "A" is 0, the TAB 1, "t125" 2 to 5, "c4" 7 and 8, "d"
  // 10. The end is exclusive.
  change.Push(TJson::Object({{"range", TJson::Object({{"start", TJson::Object({{"line", 0}, {"character", 11}})},
                                                      {"end", TJson::Object({{"line", 0}, {"character", 12}})}})},
                             {"text", "8"}}));
  server.Receive(Notice("textDocument/didChange",
                        TJson::Object({{"textDocument", TJson::Object({{"uri", "file:///a"}, {"version", 2}})},
                                       {"contentChanges", std::move(change)}})));
  EXPECT_EQ("#0 diag:2@1 diag:0@2", Summary(server.Output()));
  // Document gives a pointer that may be null, so it is checked before the text is read through
  // it.
  ASSERT_NE(nullptr, server.Document("file:///a"));
  EXPECT_EQ("A\tt125 c4 d8", server.Document("file:///a")->Text());
}

TEST(LspServer, AnswersTheDocumentsRequests) {
  TLspServer server;
  TJson range = TJson::Object({{"start", TJson::Object({{"line", 0}, {"character", 0}})},
                               {"end", TJson::Object({{"line", 0}, {"character", 9}})}});
  TJson actions = Item("file:///a");
  actions.Set("range", std::move(range));
  actions.Set("context", TJson::Object({{"diagnostics", TJson::Array()}}));
  server.Receive(kInit + Open("file:///a", "#TITLE \"x\"\nA\tt125 c4 d8") + Hover(1, "file:///a") +
                 Request(2, "textDocument/documentSymbol", Item("file:///a")) +
                 Request(3, "textDocument/semanticTokens/full", Item("file:///a")) +
                 Request(4, "textDocument/codeAction", std::move(actions)));
  const std::vector<TJson> said = Messages(server.Output());
  // The answer to initialize, the diagnostics of the opened text, then the four answers in the
  // order asked, from index 2 on.
  ASSERT_EQ(6u, said.size());
  EXPECT_EQ("\"曲のタイトル\"", said[2]["result"]["contents"]["value"].Write());
  EXPECT_EQ(2u, said[3]["result"].Items().size());
  // LSP packs each semantic token into five numbers. An empty list would pass this too, hence the
  // next check.
  EXPECT_EQ(0u, said[4]["result"]["data"].Items().size() % 5);
  EXPECT_FALSE(said[4]["result"]["data"].Items().empty());
  EXPECT_TRUE(said[5]["result"].IsArray());
}

// "A c4", a blank where the TAB should be, has a safe fix: source.fixAll
// gives it as one edit.
TEST(LspServer, FixesAllFromTheConvertersFixes) {
  TLspServer server;
  TJson range = TJson::Object({{"start", TJson::Object({{"line", 0}, {"character", 0}})},
                               {"end", TJson::Object({{"line", 0}, {"character", 4}})}});
  // "only" limits the answer to this kind, so exactly one action is expected below.
  TJson only = TJson::Array();
  only.Push("source.fixAll");
  TJson actions = Item("file:///a");
  actions.Set("range", std::move(range));
  actions.Set("context", TJson::Object({{"diagnostics", TJson::Array()}, {"only", std::move(only)}}));
  server.Receive(kInit + Open("file:///a", "A c4") + Request(1, "textDocument/codeAction", std::move(actions)));
  const std::vector<TJson> said = Messages(server.Output());
  ASSERT_EQ(3u, said.size());
  ASSERT_EQ(1u, said[2]["result"].Items().size());
  const TJson& action = said[2]["result"].Items()[0];
  EXPECT_EQ("\"source.fixAll\"", action["kind"].Write());
  const TJson& edits = action["edit"]["changes"]["file:///a"];
  ASSERT_EQ(1u, edits.Items().size());
  // Write gives the TAB in its JSON spelling, a backslash and a t within quotes, so the expected
  // string is escaped twice.
  EXPECT_EQ("\"\\t\"", edits.Items()[0]["newText"].Write());
}

}  // namespace
