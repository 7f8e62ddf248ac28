#include "uExportFile.h"

#include <cerrno>

#include "uExport.h"
#include "uFrontEnd.h"
#include "uMidiFile.h"
#include "uRender.h"

bool SaveWavFile(const std::string& path, const TMelody& melody, std::string& reason) {
  // Too long a sound is refused before any file is touched.
  if (RenderedSamples(melody) > kMaxWavSamples) return WriteWav(-1, melody, kSampleRate, reason);
  TSafeSave save;
  int error = 0;
  if (!save.Open(path, &error)) {
    reason = SystemErrorText(error);
    return false;
  }
  if (!WriteWav(save.Fd(), melody, kSampleRate, reason)) return false;
  if (!save.Commit(&error)) {
    reason = SystemErrorText(error);
    return false;
  }
  return true;
}

bool SaveMidiFile(const std::string& path, const TMelody& melody, std::string& reason) {
  std::string bytes;
  if (!MidiFileBytes(melody, bytes, reason)) return false;
  int error = 0;
  if (!SaveWholeFile(path, bytes, &error)) {
    reason = SystemErrorText(error);
    return false;
  }
  return true;
}
