// TFileCommands: the file commands around the document: open (the file's
// bytes say which command takes it), new, save, save as, and the questions
// they ask: unsaved changes, a file changed on disk, a file too large for
// the editor. Every box and dialog goes through the window's TModalRunner.
#ifndef KESTRUNE_UI_UFILECOMMANDS_H_
#define KESTRUNE_UI_UFILECOMMANDS_H_

#include <QObject>
#include <QString>

#include <string>

class QFileDialog;
class QWidget;
class TMmlDocument;
class TModalRunner;

class TFileCommands : public QObject {
  Q_OBJECT

 public:
  /// Commands on document, asking through modal over window; all three
  /// outlive this object, which window owns.
  TFileCommands(TMmlDocument* document, TModalRunner& modal, QWidget* window);

  /// Asks for a file in the open dialog ("OpenDialog1") and opens it.
  void Load();
  /// Opens the file at path as its bytes say: MML in the editor (asking
  /// first about unsaved changes); a MIDI or a melody file is handed on.
  void Open(const QString& path);
  /// A new piece holding text (empty by default), once unsaved changes
  /// are answered.
  void New(const QString& text = QString());
  /// Saves to the document's file, or asks for one; false when not saved.
  bool Save();
  bool SaveAs();
  /// Asks 保存 / 破棄 / キャンセル about unsaved changes; false to stay.
  bool MaybeSave();

 signals:
  /// path, read whole into bytes, is a MIDI file: for the import.
  void midiOpened(const QString& path, const std::string& bytes);
  /// path, read whole into bytes, is a melody file: for its MML.
  void melodyOpened(const QString& path, const std::string& bytes);
  /// The file at absolutePath was opened or saved: for the recent files.
  void used(const QString& absolutePath);
  /// Saving stopped at the character at line and column (0-based, UTF-16)
  /// that Shift_JIS cannot hold; message says so.
  void uncodable(int line, int column, const QString& message);

 private:
  /// Opens path in the editor; a file that cannot be read is said and not
  /// taken, and one too large for the editor is said and kept for F9.
  void LoadInto(const QString& path);
  /// Another program changed the file under unsaved edits: 再読み込み / 無視.
  void ChangedOnDisk();
  /// Saves to path, asking first when that overwrites another program's
  /// change. False after saying why not.
  bool SaveTo(const QString& path);

  TMmlDocument* FDocument;
  TModalRunner& FModal;
  QWidget* FWindow;
  QFileDialog* OpenDialog1;
  bool FAskingAboutDisk = false;
};

#endif  // KESTRUNE_UI_UFILECOMMANDS_H_
