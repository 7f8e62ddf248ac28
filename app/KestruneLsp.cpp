// kestrune-lsp: the language server, on standard input and output.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "uLspServer.h"

namespace {

bool WriteAll(std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  bytes.clear();
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc > 1) {
    const std::string arg = argv[1];
    if (arg == "--version") {
      std::puts("kestrune-lsp 0.1");
      return 0;
    }
    // --stdio is what clients pass; it is the only way we talk.
    if (arg != "--stdio") {
      std::fputs("Usage: kestrune-lsp [--stdio]\n"
                 "The Kestrune language server: the Language Server Protocol on standard input and output.\n",
                 arg == "--help" ? stdout : stderr);
      return arg == "--help" ? 0 : 2;
    }
  }
  // A client gone away is an end, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  TLspServer server;
  char buffer[65536];
  while (!server.Exited()) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    server.Receive(std::string_view(buffer, static_cast<std::size_t>(n)));
    if (!WriteAll(server.Output())) break;
  }
  return server.Exited() ? server.ExitCode() : 1;
}
