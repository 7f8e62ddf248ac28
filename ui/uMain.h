// TfrmMain: the main window. The MML editor with its live check, the log
// below it, the piano roll beside it, and the commands: load, save, compile
// the file beside itself, play, export, view a melody file, import a MIDI
// file, the disclaimer
// and the version box. It keeps no conversion state between commands but
// the last check's notes, for the roll and for playing from a note.
#ifndef KESTRUNE_UI_UMAIN_H_
#define KESTRUNE_UI_UMAIN_H_

#include <QMainWindow>
#include <QMessageBox>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "uAudioOutput.h"
#include "uCheckText.h"

class QAction;
class QDialog;
class QCloseEvent;
class QDockWidget;
class QDragEnterEvent;
class QDropEvent;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QTimer;
class QWidget;
class TMmlDocument;
class TMmlEditor;
class TPianoRoll;
struct TExporter;
struct TMelody;

/// Runs the window's modal boxes and dialogs; tests answer them.
class TModalRunner {
 public:
  virtual ~TModalRunner() = default;
  /// Shows box modally; the button the user chose.
  virtual QMessageBox::StandardButton Run(QMessageBox& box);
  /// Shows dialog (open or save) modally; the chosen file's full path, or
  /// empty on cancel.
  virtual QString Run(QFileDialog& dialog);
  /// Shows one of the window's own dialogs modally; QDialog::Accepted when
  /// the user chose OK.
  virtual int Run(QDialog& dialog);
};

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
  /// Opens the file at path in the editor, as a drop or the command line
  /// does; asks first when there are unsaved changes.
  void OpenFile(const QString& path);

 public slots:
  void actLoadExecute();
  void actNewExecute();
  void actSaveExecute();
  void actSaveAsExecute();
  void actViewQktExecute();
  void actImportMidiExecute();
  void actCompileExecute();
  void actPlayExecute();
  void actPlayFromCursorExecute();
  void actStopExecute();
  void actNextMarkExecute();
  void actFindExecute();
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
  void CreateActions();
  void CreateMenus();
  /// Runs a command; what fails for want of memory is reported as the
  /// platform would, and the window goes on.
  void Guarded(const std::function<void()>& command);
  void Compile();
  void Play(bool fromCursor);
  /// Writes the editor's piece as exporter's file, asking where.
  void Export(const TExporter& exporter);
  void ViewQkt();
  /// Asks for a MIDI file and, through the import dialog, puts its MML in
  /// the editor as a new piece.
  void ImportMidiFile();
  void LoadInto(const QString& path);
  /// Saves to the document's file, or asks for one; false when not saved.
  bool Save();
  bool SaveAs();
  /// Saves to path; a character Shift_JIS cannot hold is marked and the
  /// cursor put on it. False after saying why not.
  bool SaveTo(const QString& path);
  /// Asks 保存 / 破棄 / キャンセル about unsaved changes; false to stay.
  bool MaybeSave();
  void UpdateTitle();
  void AddRecent(const QString& path);
  void UpdateRecentMenu();
  /// The editor's text compiled; shows its findings as a check does.
  TChecked CheckEditor();
  /// Compiles the editor's text now (or on a worker for a large piece).
  void RunCheck();
  /// Shows a check's findings: marks, the status bar label, and the roll.
  void ShowCheck(TChecked checked);
  /// The melody of the editor's text; false after showing why not.
  bool EditorMelody(TMelody& melody, std::string& title, TChecked& checked);
  /// Replaces the log by the reader's complaint about a melody file.
  void ShowReaderError(const std::string& error);
  /// Ends the sound, if any.
  void StopPlayback();
  void UpdatePlayhead();
  /// The event whose command the cursor is on, or -1.
  int EventAtCursor(bool orNext) const;
  void FollowCursor();
  void GoToEvent(int index);
  void AppendLog(const QString& line);
  /// The platform's error report: error icon, OK, the application's title.
  void ShowError(const QString& text);

  QWidget* Panel1;
  QLabel* Label1;
  QLabel* lblFileName;
  QPlainTextEdit* Memo1;
  TMmlEditor* edtMml;
  QLineEdit* edtFind;
  QWidget* pnlFind;
  TPianoRoll* rollNotes;
  QDockWidget* dockRoll;
  QLabel* lblCheck;
  QMenuBar* MainMenu1;
  QObject* ActionList1;  // owns the commands
  QAction* actLoad;
  QAction* actNew;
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
  QAction* actCompile;
  QAction* actPlay;
  QAction* actPlayFromCursor;
  QAction* actStop;
  QAction* actAbout;
  QFileDialog* OpenDialog1;
  QMenu* mnuFile;
  QMenu* mnuRecent;
  QMenu* mnuEdit;
  QMenu* mnuView;
  QMenu* mnuHelp;

  std::unique_ptr<TModalRunner> FModal;
  std::unique_ptr<TAudioOutput> FAudio;
  TMmlDocument* FDocument;
  QTimer* FCheckTimer;
  QTimer* FPlayTimer;
  int FCheckGeneration = 0;  // a worker's result for an older text is dropped
  TChecked FChecked;         // the last check that compiled: the roll's notes
  long FPlayStart = 0;       // the tick playing started from
  int FPlayTempo = 0;
};

/// The application's title made from the program file's name: the part
/// before its first dot, upper case first, lower case after ("Kestrune").
QString ApplicationTitle(const QString& programFile);

#endif  // KESTRUNE_UI_UMAIN_H_
