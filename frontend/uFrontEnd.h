// What the Qt front ends share around the converter: CP932 for display,
// reading a whole source file, and saving a melody file whole or not at all.
#ifndef KESTRUNE_FRONTEND_UFRONTEND_H_
#define KESTRUNE_FRONTEND_UFRONTEND_H_

#include <QString>

#include <string>
#include <string_view>

/// CP932 bytes (titles, messages, log lines) as text for the screen.
QString FromCp932(std::string_view bytes);

/// "ファイル %s は開けません" with the name filled in.
QString CannotOpenText(const QString& fileName);
/// "ファイル %s を作成できません" with the name filled in.
QString CannotCreateText(const QString& fileName);

/// What the platform reports when memory runs out.
QString OutOfMemoryText();

/// Reads the whole file at path into bytes; false when it cannot be read.
bool ReadWholeFile(const QString& path, std::string& bytes);

/// Replaces the file at path by bytes through a temporary file in the same
/// folder, so an old file survives any failure; false when it fails.
bool SaveWholeFile(const QString& path, const std::string& bytes);

/// The melody file's name for a source file's name.
QString QktFileName(const QString& path);

#endif  // KESTRUNE_FRONTEND_UFRONTEND_H_
