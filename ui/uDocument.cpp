#include "uDocument.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPlainTextDocumentLayout>
#include <QTextDocument>

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <utility>

#include "uCp932Text.h"
#include "uFrontEnd.h"
#include "uMessages.h"

namespace {

const char* const kShiftJis = EncodingName(TSourceEncoding::kShiftJis);
const char kCrLf[] = "\r\n";
const char kNotInEditorText[] = "%1 はエディタに読み込んでいないので保存できません。";

std::string NativeName(const QString& path) { return QFile::encodeName(path).toStdString(); }

QByteArray Digest(const std::string& bytes) {
  return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                  QCryptographicHash::Sha256);
}

}  // namespace

bool ReadSourceFile(const std::string& path, std::string& bytes, int* error, std::size_t limit) {
  // A named pipe would freeze the window until some other program writes
  // to it, and a device may never end.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    if (error != nullptr) *error = EPERM;
    return false;
  }
  return ReadWholeFile(path, bytes, error, limit);
}

TMmlDocument::TMmlDocument(QObject* parent, TFileReader read)
    : QObject(parent),
      FRead(read ? std::move(read) : TFileReader(ReadSourceFile)),
      FWatcher(new QFileSystemWatcher(this)),
      FText(new QTextDocument(this)),
      FEncoding(kShiftJis),
      FLineEnd(kCrLf) {
  FText->setDocumentLayout(new QPlainTextDocumentLayout(FText));
  connect(FWatcher, &QFileSystemWatcher::fileChanged, this, &TMmlDocument::DiskNotified);
  connect(FWatcher, &QFileSystemWatcher::directoryChanged, this, &TMmlDocument::DiskNotified);
}

QString TMmlDocument::Name() const {
  return FPath.isEmpty() ? FName : QFileInfo(FPath).fileName();
}

bool TMmlDocument::IsModified() const { return FText->isModified(); }

bool TMmlDocument::Load(const QString& path, QString* error) {
  std::string bytes;
  int reason = 0;
  const bool read = FRead(NativeName(path), bytes, &reason, kMaxEditorBytes);
  // Too large for the editor, not for the compile: kept by its path.
  const bool large = !read && reason == EFBIG &&
                     static_cast<unsigned long long>(QFileInfo(path).size()) <= kMaxSourceBytes;
  // A name with no file yet is a new piece that saving will create.
  if (!read && !large && reason != ENOENT) {
    if (error != nullptr) {
      *error = QString::fromStdString(CannotOpenText(path.toStdString()) + '\n' +
                                      ReadErrorText(reason));
    }
    return false;
  }
  FInEditor = !large;
  Take(path, bytes, read);
  FOnDisk = read ? Digest(bytes) : DiskState();
  FIgnored.clear();
  Watch();
  emit pathChanged();
  emit replaced();
  return true;
}

bool TMmlDocument::Reload(QString* error) { return Load(FPath, error); }

void TMmlDocument::Take(const QString& path, const std::string& bytes, bool read) {
  FPath = path;
  FName.clear();
  FEncoding = kShiftJis;
  FLineEnd = kCrLf;
  QString text;
  if (read) {
    const std::size_t lf = bytes.find('\n');
    if (lf != std::string::npos && (lf == 0 || bytes[lf - 1] != '\r')) FLineEnd = "\n";
    const TSourceText source = DecodeSource(bytes);
    FEncoding = EncodingName(source.encoding);
    text = QString::fromStdString(source.text);
    text.replace("\r\n", "\n").replace('\r', '\n');
  }
  FText->setPlainText(text);
  FText->setModified(false);
}

QByteArray TMmlDocument::DiskState(const std::string* bytes) const {
  if (bytes != nullptr) return Digest(*bytes);
  const QFileInfo info(FPath);
  if (FPath.isEmpty() || !info.exists()) return QByteArray();
  if (FInEditor) {
    std::string read;
    int error = 0;
    if (FRead(NativeName(FPath), read, &error, kMaxEditorBytes)) return Digest(read);
    if (error != EFBIG) return QByteArray("unreadable");
  }
  // A large file is known by its size, time and inode: reading it on
  // every change would cost the time the editor saves.
  struct stat disk {};
  if (::stat(NativeName(FPath).c_str(), &disk) != 0) return QByteArray();
  return QByteArray::number(static_cast<qlonglong>(disk.st_size)) + ' ' +
         QByteArray::number(static_cast<qlonglong>(disk.st_mtim.tv_sec)) + '.' +
         QByteArray::number(static_cast<qlonglong>(disk.st_mtim.tv_nsec)) + ' ' +
         QByteArray::number(static_cast<qulonglong>(disk.st_ino));
}

bool TMmlDocument::ChangedOnDisk() const {
  const QByteArray now = DiskState();
  return !now.isEmpty() && now != FOnDisk;
}

void TMmlDocument::Watch() {
  if (!FWatcher->files().isEmpty()) FWatcher->removePaths(FWatcher->files());
  if (!FWatcher->directories().isEmpty()) FWatcher->removePaths(FWatcher->directories());
  if (FPath.isEmpty()) return;
  const QFileInfo info(FPath);
  if (info.exists()) FWatcher->addPath(FPath);
  if (info.absoluteDir().exists()) FWatcher->addPath(info.absolutePath());
}

void TMmlDocument::DiskNotified() {
  // A file replaced by a rename is no longer the one watched.
  if (!FWatcher->files().contains(FPath) && QFileInfo::exists(FPath)) FWatcher->addPath(FPath);
  const QByteArray now = DiskState();
  // Gone, or as last read or saved (this document's own save).
  if (now.isEmpty() || now == FOnDisk || now == FIgnored) return;
  if (!FText->isModified()) {
    if (!Reload()) FOnDisk = now;  // unreadable for now: the next change tries again
    return;
  }
  FIgnored = now;  // asked once for each state of the file
  emit changedOnDisk();
}

bool TMmlDocument::ReadForCompile(std::string& bytes, int& error) {
  error = 0;
  if (!FRead(NativeName(FPath), bytes, &error, kMaxSourceBytes)) return false;
  if (!FInEditor || FText->isModified() || Digest(bytes) == FOnDisk) return true;
  if (bytes.size() > kMaxEditorBytes) return Reload();
  Take(FPath, bytes, true);
  FOnDisk = Digest(bytes);
  FIgnored.clear();
  emit replaced();
  return true;
}

void TMmlDocument::New(const QString& text, const QString& name) {
  FPath.clear();
  FName = name;
  FInEditor = true;
  FOnDisk.clear();
  FIgnored.clear();
  Watch();
  FEncoding = kShiftJis;
  FLineEnd = kCrLf;
  FText->setPlainText(text);
  FText->setModified(!text.isEmpty());
  emit pathChanged();
  emit replaced();
}

bool TMmlDocument::SaveAs(const QString& path, QString& error, TUncodable* where) {
  if (!FInEditor) {
    error = QString(kNotInEditorText).arg(Name());
    return false;
  }
  QString text = FText->toPlainText();
  if (FLineEnd != "\n") text.replace('\n', FLineEnd);
  TUncodable uncodable;
  const std::string bytes = EncodeCp932(text, &uncodable);
  if (where != nullptr) *where = uncodable;
  if (uncodable.line != 0) {
    error = QString::fromStdString(MessageOf(TMessage::kCannotSaveCharacter,
                                             {std::to_string(uncodable.line), std::to_string(uncodable.column)}));
    return false;
  }
  int reason = 0;
  if (!SaveWholeFile(QFile::encodeName(path).toStdString(), bytes, &reason)) {
    // The system's reason under the message, as kestrune-cli prints it.
    error = QString::fromStdString(CannotCreateText(path.toStdString()) +
                                   (reason == 0 ? std::string() : '\n' + SystemErrorText(reason)));
    return false;
  }
  FPath = path;
  FName.clear();
  FEncoding = kShiftJis;
  FOnDisk = Digest(bytes);  // this save's own notice from the watcher asks nothing
  FIgnored.clear();
  Watch();
  FText->setModified(false);
  emit pathChanged();
  return true;
}
