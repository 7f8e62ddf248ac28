// What both front ends do around the converter, in plain C++ and POSIX so
// that kestrune-cli starts fast: CP932 for display, the platform's error
// texts, reading a whole source file, and saving a melody file whole or not
// at all. Paths are bytes, as the system gives them.
#ifndef KESTRUNE_FRONTEND_UFRONTEND_H_
#define KESTRUNE_FRONTEND_UFRONTEND_H_

#include <string>
#include <string_view>

/// CP932 bytes (titles, messages, log lines) as UTF-8 for the screen; a byte
/// that starts no character becomes U+FFFD.
std::string Cp932ToUtf8(std::string_view bytes);

/// "ファイル %s は開けません" with the name filled in, UTF-8.
std::string CannotOpenText(const std::string& fileName);
/// "ファイル %s を作成できません" with the name filled in, UTF-8.
std::string CannotCreateText(const std::string& fileName);
/// What the platform reports when memory runs out, UTF-8.
std::string OutOfMemoryText();
/// The system's reason for errno value error ("No such file or directory"
/// in the C locale); empty for 0, a failure with no reason known.
std::string SystemErrorText(int error);

/// Reads the whole file at path into bytes; false when it cannot be read,
/// and then error, when given, gets the errno of the failure (EISDIR for a
/// folder).
bool ReadWholeFile(const std::string& path, std::string& bytes, int* error = nullptr);

/// Replaces the file at path by bytes through a temporary file in the same
/// folder renamed over it, so an old file survives any failure; false when
/// it fails, and then no temporary file is left and error, when given, gets
/// the errno of the failure (EISDIR for a folder in path's place, EPERM for
/// a device or pipe, which no rename should replace).
bool SaveWholeFile(const std::string& path, std::string_view bytes, int* error = nullptr);

#endif  // KESTRUNE_FRONTEND_UFRONTEND_H_
