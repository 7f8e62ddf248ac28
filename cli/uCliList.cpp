// --import-midi IN.mid --list: the voices a MIDI file offers, numbered for
// --voices.
#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "uCliMode.h"
#include "uDiagnosticText.h"
#include "uMessages.h"
#include "uMidiFile.h"
#include "uMidiImportText.h"
#include "uMmlWriter.h"
#include "uSourceText.h"

namespace {

// Reads and parses the whole file before the header goes out, so a file that cannot be opened or
// parsed leaves standard output empty.
int ListMidiVoices(const TCliOptions& options, TCliStreams& streams, TCliLog& log) {
  TInput input;
  int reason = 0;
  if (!ReadInput(options.importMidi, streams.in, input, reason)) {
    log.Failure(CannotOpenText(options.importMidi), SystemErrorText(reason));
    return kExitFileError;
  }
  TMidiFile file;
  TMidiReadError error;
  if (!ReadMidi(input.bytes, file, error)) {
    log.Failure(options.importMidi + ": " + MidiReadErrorText(error));
    return kExitFileError;
  }
  std::ostream& out = streams.out;
  out << MessageText(TMessage::kCliListHeader) << '\n';
  // Of the import's options only splitChords reaches the listing.
  const std::vector<TVoiceCandidate> voices = ListVoices(file, options.import.splitChords);
  for (std::size_t i = 0; i < voices.size(); ++i) {
    const TVoiceCandidate& v = voices[i];
    char line[160];
    // Under the header's words, two columns a character. The range's en
    // dash is three bytes and one column.
    const std::string why = VoiceReasonText(v);
    // Padding the reason with %-28s would count bytes, not columns, so blanks are added by hand:
    // 20 columns get 8 more. At 28 or above max gives 0, since printf takes a negative width as
    // left-justified padding. The range, %-12s, does count bytes: "o4c–o6c" is 9 bytes and gets 3
    // blanks.
    std::snprintf(line, sizeof line, "%5zu  %8d  %10d  %4d  %s%*s  %4d  %-12s  %4d  ", i + 1, v.track + 1,
                  v.channel + 1, v.rank, why.c_str(), std::max(0, 28 - TextColumns(why)), "", v.notes,
                  KeyRangeName(v.lowest, v.highest).c_str(), v.mostAtOnce);
    // The name is streamed apart from line, so its length never meets that buffer's limit.
    out << line << VisibleText(TextToUtf8(v.name)) << '\n';
  }
  out.flush();
  return kExitWritten;
}

}  // namespace

int RunList(const TCliOptions& options, TCliStreams& streams, TSink& sink) {
  TCliLog log(sink, streams.out, options.importMidi, false);
  return Guarded(log, [&] { return ListMidiVoices(options, streams, log); });
}
