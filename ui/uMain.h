// TfrmMain: the main window, its four commands, the disclaimer and the
// version box. It keeps no conversion state between commands.
#ifndef KESTRUNE_UI_UMAIN_H_
#define KESTRUNE_UI_UMAIN_H_

#include <QMainWindow>
#include <QMessageBox>

#include <memory>

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QWidget;

/// Runs the window's modal boxes and its open dialog; tests answer them.
class TModalRunner {
 public:
  virtual ~TModalRunner() = default;
  /// Shows box modally; the button the user chose.
  virtual QMessageBox::StandardButton Run(QMessageBox& box);
  /// Shows dialog modally; the chosen file's full path, or empty on cancel.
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
  QObject* ActionList1;  // owns the four commands
  QAction* actLoad;
  QAction* actExit;
  QAction* actCompile;
  QAction* actAbout;
  QFileDialog* OpenDialog1;
  QMenu* mnuFile;
  QAction* mnuLoad;
  QAction* mnuSeparator1;
  QAction* mnuExit;
  QAction* mnuCompile;
  QMenu* mnuHelp;
  QAction* mnuAbout;

 public slots:
  void actLoadExecute();
  void actCompileExecute();
  void actAboutExecute();
  void actExitExecute();

 private:
  void CreateActions();
  void CreateMenus();
  void Compile();
  void AppendLog(const QString& line);
  /// The platform's error report: error icon, OK, the application's title.
  void ShowError(const QString& text);

  std::unique_ptr<TModalRunner> FModal;
};

/// The application's title made from the program file's name: the part
/// before its first dot, upper case first, lower case after ("Kestrune").
QString ApplicationTitle(const QString& programFile);

#endif  // KESTRUNE_UI_UMAIN_H_
