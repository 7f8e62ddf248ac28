// The files a melody is exported as, one row a format: what the command
// line's options, the window's export menu and the page's download buttons
// are made from. Each row gives the bytes (the page's downloads) and saves
// files whole or not at all, as melody files are saved.
#ifndef KESTRUNE_FRONTEND_UEXPORTFILE_H_
#define KESTRUNE_FRONTEND_UEXPORTFILE_H_

#include <string>
#include <string_view>
#include <vector>

#include "uQktReader.h"
#include "uRtttl.h"

/// What an exporter writes from: the melody file's bytes, them read back,
/// and the choices of the formats that have any.
struct TExportInput {
  std::string_view qkt;
  const TMelody& melody;
  TRtttlOptions rtttl;  // the voice, and the file's name for the tune's name
};

/// One format. Texts are UTF-8.
struct TExporter {
  const char* id;         // "wav": the command line's option, the page's button
  const char* name;       // "WAV", as the format is called
  const char* extension;  // "wav", without the dot
  const char* filter;     // "WAVファイル(*.wav)", for file dialogs
  const char* mime;       // the page's download type
  /// The window's export command ("WAVファイルに書き出す"), also its save
  /// dialog's title; nullptr for the files other commands write (the
  /// melody file by the compile, the MML by the save).
  const char* command;
  char accelerator;       // the command's letter in the menu
  const char* written;    // the log's line once the file is written
  /// The file's bytes; false with error set (why the melody makes no
  /// such file).
  bool (*bytes)(const TExportInput& input, std::string& bytes, std::string& error);
  /// The file written to fd a block at a time, for files too large to hold
  /// at once; nullptr where bytes are saved whole.
  bool (*write)(int fd, const TExportInput& input, std::string& error);
  /// Why the melody makes no such file, told before any file is touched;
  /// nullptr where bytes says it.
  std::string (*refusal)(const TExportInput& input);
  /// The tracks, 0-based, one of which the file holds (input.rtttl.voice
  /// picks it), for a front end to offer; nullptr where every track is
  /// written.
  std::vector<int> (*voices)(const TExportInput& input);
  /// What the file leaves out of the piece, told beside it as a warning
  /// (UTF-8, without the warning's lead); empty when nothing; nullptr
  /// where nothing is ever left out.
  std::string (*note)(const TExportInput& input);
};

/// Every format, in the order the front ends offer them: qkt, wav, midi,
/// mml, rtttl.
extern const TExporter kExporters[];
extern const std::size_t kExporterCount;

/// The row of id; nullptr for none.
const TExporter* FindExporter(std::string_view id);

/// Why input makes no file of exporter (a sound too long for WAV, a piece
/// RTTTL cannot hold...), so a front end can say it before asking where the
/// file goes; empty when it makes one.
std::string ExportRefusal(const TExporter& exporter, const TExportInput& input);

/// The tracks input's piece offers to pick from for exporter's file: empty
/// when the format writes every track.
std::vector<int> ExportVoices(const TExporter& exporter, const TExportInput& input);

/// What exporter's file of input leaves out (UTF-8), for the front ends'
/// warning beside it; empty when nothing.
std::string ExportNote(const TExporter& exporter, const TExportInput& input);

/// input as exporter's file at path through TSafeSave; false with reason,
/// the system's (errno's text) or why the melody makes no such file, and
/// then an old file at path is as it was.
bool SaveExport(const TExporter& exporter, const std::string& path, const TExportInput& input,
                std::string& reason);

/// The sound of melody as a WAV file at path: SaveExport of the "wav" row.
bool SaveWavFile(const std::string& path, const TMelody& melody, std::string& reason);

/// melody as a Standard MIDI File at path: SaveExport of the "midi" row.
bool SaveMidiFile(const std::string& path, const TMelody& melody, std::string& reason);

#endif  // KESTRUNE_FRONTEND_UEXPORTFILE_H_
