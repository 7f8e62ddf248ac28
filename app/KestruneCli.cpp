// kestrune-cli: compiles MML files into melody files from the command line.
#include <QCoreApplication>

#include <csignal>
#include <iostream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "uCli.h"

int main(int argc, char* argv[]) {
#ifdef SIGXFSZ
  // Past a file size limit a write should fail and be reported, not kill us.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  QCoreApplication app(argc, argv);
#ifdef _WIN32
  // Melody bytes may go to standard output; no newline translation.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  return RunCli(QCoreApplication::arguments(), std::cin, std::cout, std::cerr);
}
