// TPieceCommands: the commands on the piece as a melody: compile (F9) to
// the melody file, play and stop, export through the exporters' table, a
// melody file's MML, a MIDI file through the import dialog. What they tell
// goes to the log by signals; every box and dialog goes through the
// window's TModalRunner.
#ifndef KESTRUNE_UI_UPIECECOMMANDS_H_
#define KESTRUNE_UI_UPIECECOMMANDS_H_

#include <QObject>
#include <QString>

#include <string>

#include "uCheck.h"

class QWidget;
class TFileCommands;
class TLiveCheck;
class TMmlDocument;
class TModalRunner;
class TPieceNotes;
class TPlayback;
struct TExporter;
struct TMelody;

/// What the commands work with; all outlive them.
struct TPieceParts {
  TMmlDocument* document;
  TFileCommands* files;   // saves before the compile, asks before a new piece
  TLiveCheck* liveCheck;  // compiles the editor's text in memory
  TPlayback* playback;
  TPieceNotes* notes;     // the note at the cursor, for playing from it
};

class TPieceCommands : public QObject {
  Q_OBJECT

 public:
  /// Commands on parts, asking through modal over window, which owns them.
  TPieceCommands(const TPieceParts& parts, TModalRunner& modal, QWidget* window);

  /// Writes the document's file's melody file beside it, saving first.
  void Compile();
  /// Plays the editor's piece, from the note at the cursor when fromCursor.
  void Play(bool fromCursor);
  /// Silences the sound, and says so when there was one.
  void Stop();
  /// Writes the editor's piece as exporter's file, asking where.
  void Export(const TExporter& exporter);
  /// Asks for a melody file and shows its MML.
  void ViewQkt();
  /// A melody file's MML in the editor as a new piece named after it; what
  /// the MML cannot keep goes to the log.
  void ViewMelody(const QString& fileName, const std::string& bytes);
  /// Asks for a MIDI file and imports it.
  void ImportMidiFile();
  /// Through the import dialog, puts a MIDI file's MML in the editor as a
  /// new piece.
  void ImportMidi(const QString& fileName, const std::string& bytes);
  /// mml, CP932 MML made from the file fileName, as a new unsaved piece.
  void NewPiece(const std::string& mml, const QString& fileName);

 signals:
  /// The log is text alone now: a failure's account, or a new piece's.
  void logReplaced(const QString& text);
  /// line goes at the end of the log.
  void logAppended(const QString& line);
  /// The compile's check of the file's text, for the marks and the status.
  void checked(const TChecked& result);

 private:
  /// The melody of the editor's text; false after showing why not.
  bool EditorMelody(TMelody& melody, std::string& title, TChecked& checked);
  /// Replaces the log by the reader's complaint about a melody file.
  void ShowReaderError(const std::string& error);
  /// The file chosen in a dialog, read whole; false after saying why not.
  bool ReadChosen(const QString& fileName, std::string& bytes);
  void ShowError(const QString& text);

  TPieceParts FParts;
  TModalRunner& FModal;
  QWidget* FWindow;
};

#endif  // KESTRUNE_UI_UPIECECOMMANDS_H_
