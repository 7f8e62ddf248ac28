#include "uCli.h"

#include <QCommandLineParser>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "uFrontEnd.h"
#include "uMMLCnv.h"
#include "uSourceList.h"

namespace {

const char kUsage[] =
    "Usage: kestrune-cli [OPTIONS] FILE...\n"
    "Compiles each MML FILE (Shift_JIS text) into a melody file beside it,\n"
    "with the extension replaced by \".qkt\". \"-\" as FILE reads standard input.\n"
    "\n"
    "Options:\n"
    "  -o, --output PATH    write the melody file to PATH (one FILE only);\n"
    "                       \"-\" writes it to standard output\n"
    "  -t, --transpose N    add N semitones to every note (-128 to 127; default 0)\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Exit status: 0 when every melody file was written, 1 when a piece failed to\n"
    "convert or had no title, 2 for a usage error or a file that could not be\n"
    "read or written.\n";

const char kVersion[] = "kestrune-cli 0.1\n";

struct Options {
  QStringList files;
  QString output;  // empty: beside each FILE
  int8_t transpose = 0;
};

// Where one file's lines go; "FILE: " leads each line when several are given.
class Log {
 public:
  Log(std::ostream& info, std::ostream& error, QString prefix)
      : info_(info), error_(error), prefix_(std::move(prefix)) {}

  void Info(const QString& line) { Write(info_, line); }
  void Error(const QString& line) { Write(error_, line); }

 private:
  void Write(std::ostream& stream, const QString& line) {
    stream << (prefix_ + line).toStdString() << '\n';
    stream.flush();
  }

  std::ostream& info_;
  std::ostream& error_;
  QString prefix_;
};

int UsageError(std::ostream& err, const QString& why) {
  err << "kestrune-cli: " << why.toStdString() << '\n'
      << "Try 'kestrune-cli --help' for more information.\n";
  return kExitFileError;
}

bool ReadInput(const QString& file, std::istream& in, std::string& bytes) {
  if (file != QLatin1String("-")) return ReadWholeFile(file, bytes);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The window's compile command, on one file.
int CompileFile(const QString& file, const Options& options, std::istream& in,
                std::ostream& out, Log& log) {
  std::string bytes;
  if (!ReadInput(file, in, bytes)) {
    log.Error(CannotOpenText(file));
    return kExitFileError;
  }
  const std::vector<std::string> source = SplitSourceLines(bytes);
  bytes = std::string();  // the lines hold it all now

  TMMLConv conv;
  conv.FSource = &source;
  conv.FTranspose = options.transpose;
  std::string output;
  std::string title;
  if (!conv.Compile(output, title)) {
    for (const std::string& message : conv.GetErrors()) log.Error(FromCp932(message));
    log.Error(FromCp932(kLogFailed));
    return kExitNotWritten;
  }
  if (title.empty()) {
    log.Error(FromCp932(kLogNoTitle));
    return kExitNotWritten;
  }

  log.Info(FromCp932(kLogTitle + title));
  log.Info(FromCp932(SizeLine(output.size())));
  const QString target = options.output.isEmpty() ? QktFileName(file) : options.output;
  if (target == QLatin1String("-")) {
    out.write(output.data(), static_cast<std::streamsize>(output.size()));
    out.flush();
    if (!out) {
      log.Error(CannotCreateText(target));
      return kExitFileError;
    }
  } else if (!SaveWholeFile(target, output)) {
    log.Error(CannotCreateText(target));
    return kExitFileError;
  }
  log.Info(FromCp932(kLogWritten));
  return kExitWritten;
}

}  // namespace

int RunCli(const QStringList& args, std::istream& in, std::ostream& out, std::ostream& err) {
  QCommandLineParser parser;
  const QCommandLineOption outputOption({"o", "output"}, "", "PATH");
  const QCommandLineOption transposeOption({"t", "transpose"}, "", "N");
  const QCommandLineOption helpOption({"h", "help"}, "");
  const QCommandLineOption versionOption("version", "");
  parser.addOptions({outputOption, transposeOption, helpOption, versionOption});
  parser.addPositionalArgument("FILE", "");

  if (!parser.parse(args)) return UsageError(err, parser.errorText());
  if (parser.isSet(helpOption)) {
    out << kUsage;
    return kExitWritten;
  }
  if (parser.isSet(versionOption)) {
    out << kVersion;
    return kExitWritten;
  }

  Options options;
  options.files = parser.positionalArguments();
  options.output = parser.value(outputOption);
  if (parser.isSet(transposeOption)) {
    bool ok = false;
    const int n = parser.value(transposeOption).toInt(&ok);
    if (!ok || n < -128 || n > 127) {
      return UsageError(err, "--transpose takes a whole number from -128 to 127");
    }
    options.transpose = static_cast<int8_t>(n);
  }
  if (options.files.isEmpty()) return UsageError(err, "no FILE given");
  if (parser.isSet(outputOption) && options.output.isEmpty()) {
    return UsageError(err, "--output takes a PATH");
  }
  if (!options.output.isEmpty() && options.files.size() > 1) {
    return UsageError(err, "--output goes with one FILE only");
  }
  if (options.files.contains(QLatin1String("-")) && options.output.isEmpty()) {
    return UsageError(err, "reading standard input needs --output");
  }

  // Melody bytes on standard output push every log line to standard error.
  std::ostream& info = options.output == QLatin1String("-") ? err : out;
  const bool several = options.files.size() > 1;
  int status = kExitWritten;
  for (const QString& file : options.files) {
    Log log(info, err, several ? file + QLatin1String(": ") : QString());
    int fileStatus;
    try {
      fileStatus = CompileFile(file, options, in, out, log);
    } catch (const std::bad_alloc&) {
      // Nothing was written; the next file may well fit.
      log.Error(OutOfMemoryText());
      fileStatus = kExitFileError;
    }
    status = std::max(status, fileStatus);
  }
  return status;
}
