// kestrune-cli: compiles MML files into melody files from the command line.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "uCli.h"

int main(int argc, char* argv[]) {
#ifdef SIGXFSZ
  // Past a file size limit a write should fail and be reported, not kill us.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv, argv + argc);
  return RunCli(args, std::cin, std::cout, std::cerr);
}
