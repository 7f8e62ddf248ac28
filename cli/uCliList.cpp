// --import-midi IN.mid --list: the voices a MIDI file offers, numbered for
// --voices.
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "uCliMode.h"
#include "uMidiFile.h"
#include "uMidiImportText.h"
#include "uMmlWriter.h"
#include "uSourceText.h"

namespace {

// Why a voice ranks where it does, in a few words: what it is to the
// import (melody, bass), then what says so.
std::string Reason(const TVoiceCandidate& v) {
  std::string why = v.role == TVoiceRole::kMelody ? "melody: " : v.role == TVoiceRole::kBass ? "bass: " : "";
  switch (v.reason) {
    case TVoiceReason::kNamedMelody:
    case TVoiceReason::kNamedBass: why += "its name"; break;
    case TVoiceReason::kNamedAccompaniment: why += "named a part"; break;
    case TVoiceReason::kLowest: why += "lowest"; break;
    case TVoiceReason::kDoubles: why += "doubles " + std::to_string(v.doubles); break;
    case TVoiceReason::kHighest:
    case TVoiceReason::kBusy: why += "on top " + std::to_string(v.topShare) + "%"; break;
  }
  return why;
}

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
  out << "voice  track channel  rank  why                   notes  range       at once  name\n";
  const std::vector<TVoiceCandidate> voices = ListVoices(file, options.import.splitChords);
  for (std::size_t i = 0; i < voices.size(); ++i) {
    const TVoiceCandidate& v = voices[i];
    char line[160];
    // The range's en dash is three bytes and one column.
    std::snprintf(line, sizeof line, "%5zu  %5d %7d  %4d  %-20s  %5d  %-12s  %7d  ", i + 1, v.track + 1,
                  v.channel + 1, v.rank, Reason(v).c_str(), v.notes, KeyRangeName(v.lowest, v.highest).c_str(),
                  v.mostAtOnce);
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
