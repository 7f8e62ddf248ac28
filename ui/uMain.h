// TfrmMain: the main window, its commands, the disclaimer and the version
// box. It keeps no conversion state between commands; only the sound that
// is playing lives on, owned by the window until it stops or closes.
#ifndef KESTRUNE_UI_UMAIN_H_
#define KESTRUNE_UI_UMAIN_H_

#include <QMainWindow>
#include <QMessageBox>

#include <memory>
#include <string>

class QAction;
class QAudioSink;
class QBuffer;
class QCloseEvent;
class QFileDialog;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QWidget;
struct TMelody;

/// Runs the window's modal boxes and its open dialog; tests answer them.
class TModalRunner {
 public:
  virtual ~TModalRunner() = default;
  /// Shows box modally; the button the user chose.
  virtual QMessageBox::StandardButton Run(QMessageBox& box);
  /// Shows dialog (open or save) modally; the chosen file's full path, or
  /// empty on cancel.
  virtual QString Run(QFileDialog& dialog);
};

class TfrmMain : public QMainWindow {
  Q_OBJECT

 public:
  /// The window with its components; modal is the default runner when null.
  explicit TfrmMain(std::unique_ptr<TModalRunner> modal = nullptr,
                    QWidget* parent = nullptr);
  ~TfrmMain() override;

  /// The disclaimer, before the window is first shown; false when the user
  /// does not agree, and the program then ends.
  bool FormCreate();

  QWidget* Panel1;
  QLabel* Label1;
  QLabel* lblFileName;
  QPlainTextEdit* Memo1;
  QMenuBar* MainMenu1;
  QObject* ActionList1;  // owns the commands
  QAction* actLoad;
  QAction* actExportWav;
  QAction* actExportMidi;
  QAction* actViewQkt;
  QAction* actExit;
  QAction* actCompile;
  QAction* actPlay;
  QAction* actStop;
  QAction* actAbout;
  QFileDialog* OpenDialog1;
  QMenu* mnuFile;
  QAction* mnuLoad;
  QAction* mnuExportWav;
  QAction* mnuExportMidi;
  QAction* mnuViewQkt;
  QAction* mnuSeparator1;
  QAction* mnuExit;
  QAction* mnuCompile;
  QAction* mnuPlay;
  QAction* mnuStop;
  QMenu* mnuHelp;
  QAction* mnuAbout;

 public slots:
  void actLoadExecute();
  void actExportWavExecute();
  void actExportMidiExecute();
  void actViewQktExecute();
  void actCompileExecute();
  void actPlayExecute();
  void actStopExecute();
  void actAboutExecute();
  void actExitExecute();

 protected:
  /// Silences and frees the sound before the window goes.
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateActions();
  void CreateMenus();
  void Compile();
  void Play();
  enum class TExport { Wav, Midi };
  void Export(TExport kind);
  void ViewQkt();
  /// The chosen file compiled in memory and read back; false after showing
  /// why not (the open error box, or the converter's message in the log).
  bool ChosenMelody(TMelody& melody, std::string& title);
  /// Replaces the log by the reader's complaint about a melody file.
  void ShowReaderError(const std::string& error);
  /// Ends the sound, if any, and frees the sink and its buffer.
  void StopPlayback();
  void AppendLog(const QString& line);
  /// The platform's error report: error icon, OK, the application's title.
  void ShowError(const QString& text);

  std::unique_ptr<TModalRunner> FModal;
  // The sound being played: the sink reads from the buffer, so it is
  // declared after it and destroyed first.
  std::unique_ptr<QBuffer> FBuffer;
  std::unique_ptr<QAudioSink> FSink;
};

/// The application's title made from the program file's name: the part
/// before its first dot, upper case first, lower case after ("Kestrune").
QString ApplicationTitle(const QString& programFile);

#endif  // KESTRUNE_UI_UMAIN_H_
