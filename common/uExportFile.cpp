/*
 * Turns a melody into the bytes or the saved file of each export format through a table of
 * function pointers. A caller finds a row by its id, may ask for its refusal, voices and note, and
 * then hands the row to SaveExport. A row leaves an optional pointer null where it has nothing
 * special to do, and the functions below test for that before calling. Saving goes one of two
 * ways: bytes made whole and then saved, or written straight into the descriptor of a TSafeSave.
 */
#include "uExportFile.h"

#include "uDecompile.h"
#include "uFrontEnd.h"
#include "uMelodyText.h"
#include "uMidiFile.h"
#include "uRender.h"
#include "uWavFile.h"

namespace {

bool QktBytes(const TExportInput& input, std::string& bytes, std::string&) {
  bytes = std::string(input.qkt);
  return true;
}

std::string WavFileRefusal(const TExportInput& input) { return WavRefusalText(input.melody, kSampleRate); }

bool WavFileBytes(const TExportInput& input, std::string& bytes, std::string& error) {
  // The refusal lands in error itself, so a melody that passes leaves error empty.
  if (error = WavFileRefusal(input); !error.empty()) return false;
  return WavBytes(input.melody, kSampleRate, bytes, error);
}

bool WavFileWrite(int fd, const TExportInput& input, std::string& error) {
  if (error = WavFileRefusal(input); !error.empty()) return false;
  return WriteWav(fd, input.melody, kSampleRate, error);
}

bool MidiBytes(const TExportInput& input, std::string& bytes, std::string& error) {
  TMidiWriteError fault;
  if (MidiFileBytes(input.melody, bytes, fault)) return true;
  error = MidiWriteErrorText(fault);
  return false;
}

bool MmlBytes(const TExportInput& input, std::string& bytes, std::string&) {
  // This row has no way to fail, so its error parameter stays unnamed.
  bytes = DecompileFile(input.qkt, input.melody).mml;
  return true;
}

bool RtttlBytes(const TExportInput& input, std::string& bytes, std::string& error) {
  TRtttlRefusal refusal;
  if (RtttlText(input.melody, input.rtttl, bytes, refusal)) return true;
  error = RtttlRefusalText(refusal);
  return false;
}

std::vector<int> RtttlVoicesOf(const TExportInput& input) { return RtttlVoices(input.melody); }

std::string RtttlNote(const TExportInput& input) { return RtttlLeftOutText(RtttlLeftOut(input.melody, input.rtttl)); }

}  // namespace

// Rows are filled by position: after bytes come write, refusal, voices and note, so a field added
// mid-struct shifts every row.
const TExporter kExporters[] = {
    {"qkt", "QKT", "qkt", "QKTファイル(*.qkt)", "application/octet-stream", nullptr, 0, nullptr, QktBytes,
     nullptr, nullptr, nullptr, nullptr},
    {"wav", "WAV", "wav", "WAVファイル(*.wav)", "audio/wav", "WAVファイルに書き出す", 'W',
     "WAVファイルの書き出しが終わりました。", WavFileBytes, WavFileWrite, WavFileRefusal, nullptr, nullptr},
    {"midi", "MIDI", "mid", "MIDIファイル(*.mid)", "audio/midi", "MIDIファイルに書き出す", 'M',
     "MIDIファイルの書き出しが終わりました。", MidiBytes, nullptr, nullptr, nullptr, nullptr},
    {"mml", "MML", "mml", "MMLファイル(*.mml)", "text/plain", nullptr, 0, nullptr, MmlBytes, nullptr, nullptr, nullptr, nullptr},
    {"rtttl", "RTTTL", "rtttl", "RTTTLファイル(*.rtttl)", "text/plain", "RTTTLファイルに書き出す", 'T',
     "RTTTLファイルの書き出しが終わりました。", RtttlBytes, nullptr, nullptr, RtttlVoicesOf, RtttlNote},
};
// Counted here because the header declares the array without a size, and sizeof needs the full
// type.
const std::size_t kExporterCount = sizeof kExporters / sizeof kExporters[0];

const TExporter* FindExporter(std::string_view id) {
  for (std::size_t i = 0; i < kExporterCount; ++i) {
    // id is a string_view, so this compares characters, not pointers.
    if (id == kExporters[i].id) return &kExporters[i];
  }
  return nullptr;
}

std::string ExportRefusal(const TExporter& exporter, const TExportInput& input) {
  if (exporter.refusal != nullptr) return exporter.refusal(input);
  std::string bytes;
  std::string error;
  // Without a refusal function the whole file is made and thrown away just to learn the answer. A
  // failing bytes must set error, since an empty text means the file can be made.
  return exporter.bytes(input, bytes, error) ? std::string() : error;
}

std::vector<int> ExportVoices(const TExporter& exporter, const TExportInput& input) {
  return exporter.voices == nullptr ? std::vector<int>() : exporter.voices(input);
}

std::string ExportNote(const TExporter& exporter, const TExportInput& input) {
  return exporter.note == nullptr ? std::string() : exporter.note(input);
}

bool SaveExport(const TExporter& exporter, const std::string& path, const TExportInput& input,
                std::string& reason) {
  int error = 0;
  if (exporter.write == nullptr) {
    // Made whole first: a melody the format refuses touches no file.
    std::string bytes;
    if (!exporter.bytes(input, bytes, reason)) return false;
    if (!SaveWholeFile(path, bytes, &error)) {
      reason = SystemErrorText(error);
      return false;
    }
    return true;
  }
  if (exporter.refusal != nullptr) {
    // Asked before Open, so a refused melody creates no temporary file.
    if (reason = exporter.refusal(input); !reason.empty()) return false;
  }
  TSafeSave save;
  if (!save.Open(path, &error)) {
    reason = SystemErrorText(error);
    return false;
  }
  // On failure the destructor of save discards the unfinished file; the target changes only in
  // Commit.
  if (!exporter.write(save.Fd(), input, reason)) return false;
  if (!save.Commit(&error)) {
    reason = SystemErrorText(error);
    return false;
  }
  return true;
}

bool SaveWavFile(const std::string& path, const TMelody& melody, std::string& reason) {
  // The result of FindExporter is not tested, so the table must keep a "wav" row. The empty qkt
  // view is enough because that row reads only melody.
  return SaveExport(*FindExporter("wav"), path, TExportInput{std::string_view(), melody, {}}, reason);
}

bool SaveMidiFile(const std::string& path, const TMelody& melody, std::string& reason) {
  return SaveExport(*FindExporter("midi"), path, TExportInput{std::string_view(), melody, {}}, reason);
}
