// The piece the editor holds: its text, the file it came from, how that
// file was written (encoding, line ends) and whether it has changed since,
// here or on disk. A file too large to edit is kept by its path alone, so
// that the compile still reads it.
#ifndef KESTRUNE_UI_UDOCUMENT_H_
#define KESTRUNE_UI_UDOCUMENT_H_

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class QFileSystemWatcher;
class QTextDocument;
struct TUncodable;

/// Reads the whole file at path into bytes, as ReadWholeFile does: false
/// with error's errno when it cannot, EFBIG past limit bytes.
using TFileReader = std::function<bool(const std::string& path, std::string& bytes, int* error,
                                       std::size_t limit)>;

/// ReadWholeFile for a plain file (or a folder, EISDIR); EPERM for a pipe
/// or a device, which would keep the window waiting.
bool ReadSourceFile(const std::string& path, std::string& bytes, int* error, std::size_t limit);

/// The most bytes the editor takes: there a 5 MB file takes seconds to
/// open and a 50 MB one a minute and gigabytes, so larger files are
/// compiled from the disk.
constexpr std::size_t kMaxEditorBytes = std::size_t{2} << 20;  // 2 MiB

class TMmlDocument : public QObject {
  Q_OBJECT

 public:
  /// A new document; read reads its files (ReadSourceFile when empty).
  explicit TMmlDocument(QObject* parent = nullptr, TFileReader read = TFileReader());

  /// The text, laid out for a QPlainTextEdit; owned by this object.
  QTextDocument* Text() const { return FText; }
  /// The file the text is saved to; empty for a new document.
  const QString& Path() const { return FPath; }
  /// The name a new document goes by ("" for an empty new one).
  QString Name() const;
  bool IsModified() const;
  /// "Shift_JIS", or "UTF-8" for a file that was read as UTF-8.
  const QString& Encoding() const { return FEncoding; }
  /// What saving ends a new line with: the file's most common line end (of
  /// two as common, the first line's), CR LF for a new piece. A line read
  /// from the file keeps its own.
  const QString& LineEnd() const { return FLineEnd; }

  /// False for a file too large for the editor: the text is empty and
  /// nothing can be saved, but the path is kept for the compile.
  bool InEditor() const { return FInEditor; }

  /// Reads the file at path into the text, unmodified, and watches it. A
  /// file that is not there yet starts an empty text of that name. False,
  /// with error in the window's words, when the file cannot be read: then
  /// the text and the path stay as they were.
  bool Load(const QString& path, QString* error = nullptr);
  /// Reads the document's file again (Load), whatever the edits.
  bool Reload(QString* error = nullptr);
  /// Whether the file on disk is no longer what was last read or saved.
  bool ChangedOnDisk() const;
  /// The file's bytes for the compile, up to the largest source; false with
  /// error's errno. When they are not what the text was read from and the
  /// text has no edits, the text is read from them first, so what compiles
  /// is what the editor shows.
  bool ReadForCompile(std::string& bytes, int& error);
  /// An unsaved document named name holding text (empty: a new one).
  void New(const QString& text = QString(), const QString& name = QString());
  /// Writes the text to path in Shift_JIS, whole or not at all: each line
  /// unchanged since it was read or saved as the bytes it had then, end
  /// included, each edited one in the usual codes; false with
  /// error, in the window's words, when it cannot, and then nothing changes.
  /// uncodable, when given, learns where a character stands that Shift_JIS
  /// cannot hold (line 0 when none did).
  bool SaveAs(const QString& path, QString& error, TUncodable* uncodable = nullptr);

 signals:
  /// Path or Name changed: loaded, new, or saved under another name.
  void pathChanged();
  /// Another piece took the text's place (Load or New), not an edit of it.
  void replaced();
  /// Another program changed the file while the text holds edits: once for
  /// each new state of the file, which ChangedOnDisk reports until the text
  /// is saved or read again. An unedited text is read again instead, and
  /// replaced says so.
  void changedOnDisk();

 private:
  /// The text becomes the file at path that holds bytes (when read).
  void Take(const QString& path, const std::string& bytes, bool read);
  /// What identifies the file's state on disk: a digest of its bytes, or
  /// of its size and time for a file too large to read; empty when absent.
  QByteArray DiskState(const std::string* bytes = nullptr) const;
  /// Watches path and its folder, the folder for a file replaced by a rename.
  void Watch();
  void DiskNotified();

  /// A line as it was read or saved: its text as the editor shows it, and
  /// its bytes and line end in the file ("" for the last line).
  struct TLine {
    QString text;
    std::string bytes;
    std::string end;
  };

  TFileReader FRead;
  QFileSystemWatcher* FWatcher;
  QByteArray FOnDisk;   // DiskState when last read or saved
  QByteArray FIgnored;  // DiskState already announced by changedOnDisk
  bool FInEditor = true;
  QTextDocument* FText;
  QString FPath;
  QString FName;
  QString FEncoding;
  QString FLineEnd;
  std::vector<TLine> FLines;  // as last read or saved
  bool FLinesInShiftJis = false;  // whether FLines' bytes may be written again
};

#endif  // KESTRUNE_UI_UDOCUMENT_H_
