// The piece the editor holds: its text, the file it came from, how that
// file was written (encoding, line ends) and whether it has changed since.
#ifndef KESTRUNE_UI_UDOCUMENT_H_
#define KESTRUNE_UI_UDOCUMENT_H_

#include <QObject>
#include <QString>

class QTextDocument;
struct TUncodable;

class TMmlDocument : public QObject {
  Q_OBJECT

 public:
  explicit TMmlDocument(QObject* parent = nullptr);

  /// The text, laid out for a QPlainTextEdit; owned by this object.
  QTextDocument* Text() const { return FText; }
  /// The file the text is saved to; empty for a new document.
  const QString& Path() const { return FPath; }
  /// The name a new document goes by ("" for an empty new one).
  QString Name() const;
  bool IsModified() const;
  /// "Shift_JIS", or "UTF-8" for a file that was read as UTF-8.
  const QString& Encoding() const { return FEncoding; }
  /// What saving ends lines with: the file's own, CR LF for new ones.
  const QString& LineEnd() const { return FLineEnd; }

  /// Reads the file at path into the text; a file that cannot be read
  /// leaves the text empty and returns false. Either way path is the
  /// document's file afterwards, unmodified.
  bool Load(const QString& path);
  /// An unsaved document named name holding text (empty: a new one).
  void New(const QString& text = QString(), const QString& name = QString());
  /// Writes the text to path in Shift_JIS, whole or not at all; false with
  /// error, in the window's words, when it cannot, and then nothing changes.
  /// uncodable, when given, learns where a character stands that Shift_JIS
  /// cannot hold (line 0 when none did).
  bool SaveAs(const QString& path, QString& error, TUncodable* uncodable = nullptr);

 signals:
  /// Path or Name changed: loaded, new, or saved under another name.
  void pathChanged();
  /// Another piece took the text's place (Load or New), not an edit of it.
  void replaced();

 private:
  QTextDocument* FText;
  QString FPath;
  QString FName;
  QString FEncoding;
  QString FLineEnd;
};

#endif  // KESTRUNE_UI_UDOCUMENT_H_
