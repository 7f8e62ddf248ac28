// TfrmMain: the main window. It builds the editor, the log below it, the
// piano roll, the menus and their actions, and wires them to the document
// (TMmlDocument), the live check (TLiveCheck), the sound (TPlayback) and
// the commands: the file commands (TFileCommands) and the melody commands
// (TPieceCommands). The converter and the shared layer decide, the window
// shows. The last check's notes, for the roll and for playing from a note,
// are TPieceNotes'.
#ifndef KESTRUNE_UI_UMAIN_H_
#define KESTRUNE_UI_UMAIN_H_

#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "uAudioOutput.h"
#include "uCheck.h"
#include "uModalRunner.h"

class QAction;
class QCloseEvent;
class QDockWidget;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QWidget;
class TFileCommands;
class TFindBar;
class THelpViewer;
class TLiveCheck;
class TMmlDocument;
class TMmlEditor;
class TPianoRoll;
class TPieceCommands;
class TPieceNotes;
class TPlayback;
class TRecentFiles;

class TfrmMain : public QMainWindow {
  Q_OBJECT

 public:
  /// The window with its components; modal and audio are the system's when
  /// null.
  explicit TfrmMain(std::unique_ptr<TModalRunner> modal = nullptr,
                    std::unique_ptr<TAudioOutput> audio = nullptr, QWidget* parent = nullptr);
  ~TfrmMain() override;

  /// The disclaimer, before the window is first shown; false when the user
  /// does not agree, and the program then ends.
  bool FormCreate();
  /// Opens the file at path, as a drop, a recent file or the command line
  /// does: MML in the editor (asking first about unsaved changes), a MIDI
  /// file through the import, a melody file as its MML; its bytes decide.
  void OpenFile(const QString& path);

 public slots:
  void actLoadExecute();
  void actNewExecute();
  void actNewTemplateExecute();
  void actSaveExecute();
  void actSaveAsExecute();
  void actViewQktExecute();
  void actImportMidiExecute();
  void actCompileExecute();
  void actPlayExecute();
  void actPlayFromCursorExecute();
  void actStopExecute();
  void actNextMarkExecute();
  void actChooseFixExecute();
  void actApplySafeFixesExecute();
  void actFindExecute();
  void actGuideExecute();
  void actAboutExecute();
  void actExitExecute();

 protected:
  /// Asks about unsaved changes, then silences the sound and keeps the
  /// window's size for next time.
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  /// A click on the status bar's finding goes to it.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  /// The guide's piece name as a new unsaved piece, asking first about
  /// unsaved changes.
  void OpenGuidePiece(const QString& name);
  void CreateActions();
  void CreateMenus();
  /// Runs a command; what fails for want of memory is reported as the
  /// platform would, and the window goes on.
  void Guarded(const std::function<void()>& command);
  /// The title bar and the label show the document's name and path.
  void UpdateTitle();
  /// Another piece is in the editor: silence, nothing drawn, a check now.
  void PieceReplaced();
  /// Shows a check's findings: marks, the status bar label, and the roll.
  void ShowCheck(const TChecked& checked);
  /// Marks the character at line and column that could not be saved, and
  /// puts the cursor on it.
  void MarkUncodable(int line, int column, const QString& message);

  QWidget* Panel1;
  QLabel* Label1;
  QLabel* lblFileName;
  QPlainTextEdit* Memo1;
  TMmlEditor* edtMml;
  TFindBar* pnlFind;
  TPianoRoll* rollNotes;
  QDockWidget* dockRoll;
  QLabel* lblCheck;
  QMenuBar* MainMenu1;
  QObject* ActionList1;  // owns the commands
  QAction* actLoad;
  QAction* actNew;
  QAction* actNewTemplate;
  QAction* actSave;
  QAction* actSaveAs;
  std::vector<QAction*> actExports;  // "actExportWav"...: the exporters' table's commands
  QAction* actViewQkt;
  QAction* actImportMidi;
  QAction* actExit;
  QAction* actUndo;
  QAction* actRedo;
  QAction* actCut;
  QAction* actCopy;
  QAction* actPaste;
  QAction* actSelectAll;
  QAction* actFind;
  QAction* actNextMark;
  QAction* actChooseFix;
  QAction* actApplySafeFixes;
  QAction* actCompile;
  QAction* actPlay;
  QAction* actPlayFromCursor;
  QAction* actStop;
  QAction* actGuide;
  QAction* actAbout;
  QMenu* mnuFile;
  QMenu* mnuRecent;
  QMenu* mnuEdit;
  QMenu* mnuView;
  QMenu* mnuHelp;

  std::unique_ptr<TModalRunner> FModal;
  TMmlDocument* FDocument;  // the text and the one place its path is kept
  TLiveCheck* FLiveCheck;
  TPlayback* FPlayback;
  TRecentFiles* FRecent;
  THelpViewer* frmGuide = nullptr;  // made when first asked for, then kept
  TPieceNotes* FNotes;  // the last check of this piece that compiled
  TFileCommands* FFiles;
  TPieceCommands* FPieces;
};

#endif  // KESTRUNE_UI_UMAIN_H_
