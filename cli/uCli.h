// kestrune-cli: the compile command of the window, for scripts and batches.
#ifndef KESTRUNE_CLI_UCLI_H_
#define KESTRUNE_CLI_UCLI_H_

#include <iosfwd>
#include <string>
#include <vector>

/// Exit statuses, the highest of all files winning.
enum : int {
  kExitWritten = 0,     // every melody file was written
  kExitNotWritten = 1,  // a conversion failed, or a piece had no title
  kExitFileError = 2,   // a usage error, or a file that could not be read or written
};

/// Runs the command line args (args[0] is the program); in stands for "-"
/// as FILE, out for standard output, err for standard error.
int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
           std::ostream& err);

#endif  // KESTRUNE_CLI_UCLI_H_
