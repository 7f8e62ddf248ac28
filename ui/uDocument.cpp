#include "uDocument.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPlainTextDocumentLayout>
#include <QTextDocument>

#include <sys/stat.h>

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// A line of a file and the line end after it ("" for the last line).
struct TPiece {
  std::string_view text;
  std::string_view end;
};

// s cut at each CR LF, LF and CR: always one piece more than line ends.
std::vector<TPiece> SplitLines(std::string_view s) {
  std::vector<TPiece> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\r' && s[i] != '\n') continue;
    const std::size_t length = s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1;
    pieces.push_back({s.substr(start, i - start), s.substr(i, length)});
    i += length - 1;
    start = i + 1;
  }
  pieces.push_back({s.substr(start), std::string_view()});
  return pieces;
}

// Past this many lines added or removed between two saves, a diff would
// cost seconds: the lines from the first change to the last are then all
// written anew.
constexpr int kMaxEdits = 1000;

// Pairs (i, j) of equal lines a[i] == b[j], in order, as many as there can
// be (Myers' diff); none when a and b differ by more than kMaxEdits lines.
std::vector<std::pair<int, int>> CommonLines(const std::vector<int>& a, const std::vector<int>& b) {
  const int n = static_cast<int>(a.size());
  const int m = static_cast<int>(b.size());
  const int limit = std::min(n + m, kMaxEdits);
  const int offset = limit + 1;
  std::vector<int> v(static_cast<std::size_t>(2 * limit + 3), 0);  // furthest x on each diagonal k = x - y
  std::vector<std::vector<int>> trace;  // v before each step
  const auto down = [&](const std::vector<int>& w, int k, int d) {
    return k == -d || (k != d && w[k - 1 + offset] < w[k + 1 + offset]);
  };
  for (int d = 0; d <= limit; ++d) {
    trace.push_back(v);
    for (int k = -d; k <= d; k += 2) {
      int x = down(v, k, d) ? v[k + 1 + offset] : v[k - 1 + offset] + 1;
      int y = x - k;
      while (x < n && y < m && a[x] == b[y]) ++x, ++y;
      v[k + offset] = x;
      if (x < n || y < m) continue;
      std::vector<std::pair<int, int>> pairs;
      for (int e = d; e >= 0; --e) {
        const std::vector<int>& w = trace[static_cast<std::size_t>(e)];
        const int kx = x - y;
        const int previousK = e == 0 ? 0 : (down(w, kx, e) ? kx + 1 : kx - 1);
        const int previousX = e == 0 ? 0 : w[previousK + offset];
        const int previousY = previousX - previousK;
        while (x > previousX && y > previousY) pairs.emplace_back(--x, --y);
        x = previousX;
        y = previousY;
      }
      std::reverse(pairs.begin(), pairs.end());
      return pairs;
    }
  }
  return {};
}

// For each line of after, the line of before it is (same) or, edited,
// takes the place of (slot); -1 for none.
struct TMatch {
  std::vector<int> same;
  std::vector<int> slot;
};

TMatch MatchLines(const std::vector<QString>& before, const QStringList& after) {
  const int n = static_cast<int>(before.size());
  const int m = static_cast<int>(after.size());
  TMatch match{std::vector<int>(static_cast<std::size_t>(m), -1), std::vector<int>(static_cast<std::size_t>(m), -1)};
  // Most saves change a few lines in one place: the same start and end
  // need no diff.
  int head = 0;
  while (head < n && head < m && before[head] == after[head]) ++head;
  int tail = 0;
  while (tail < n - head && tail < m - head && before[n - 1 - tail] == after[m - 1 - tail]) ++tail;
  // Each distinct line of before an id, and each of after the same id.
  QHash<QString, int> ids;
  std::vector<int> a;
  for (int i = head; i < n - tail; ++i) {
    auto found = ids.constFind(before[i]);
    if (found == ids.constEnd()) found = ids.insert(before[i], static_cast<int>(ids.size()));
    a.push_back(found.value());
  }
  std::vector<int> b;
  for (int i = head; i < m - tail; ++i) {
    const auto found = ids.constFind(after[i]);
    b.push_back(found == ids.constEnd() ? -1 - i : found.value());  // a line of its own matches none
  }
  std::vector<std::pair<int, int>> pairs;
  for (int i = 0; i < head; ++i) pairs.emplace_back(i, i);
  for (const auto& [i, j] : CommonLines(a, b)) pairs.emplace_back(head + i, head + j);
  for (int t = tail; t > 0; --t) pairs.emplace_back(n - t, m - t);
  pairs.emplace_back(n, m);  // the end, closing the last gap
  int i0 = 0;
  int j0 = 0;
  for (const auto& [i, j] : pairs) {
    for (int k = 0; j0 + k < j; ++k) {
      if (i0 + k < i) match.slot[static_cast<std::size_t>(j0 + k)] = i0 + k;
    }
    if (j < m) match.same[static_cast<std::size_t>(j)] = match.slot[static_cast<std::size_t>(j)] = i;
    i0 = i + 1;
    j0 = j + 1;
  }
  return match;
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
  FLines.clear();
  FLinesInShiftJis = false;
  QString text;
  if (read) {
    const TSourceText source = DecodeSource(bytes);
    FEncoding = EncodingName(source.encoding);
    FLinesInShiftJis = source.encoding == TSourceEncoding::kShiftJis;
    // CP932 and UTF-8 decode CR and LF as themselves, each alone: the
    // text's lines are the bytes' lines.
    const std::vector<TPiece> lines = SplitLines(source.text);
    std::vector<TPiece> own = FLinesInShiftJis ? SplitLines(bytes) : std::vector<TPiece>();
    if (own.size() != lines.size()) own.clear(), FLinesInShiftJis = false;  // never, but bytes stay bytes
    // A new line ends as most lines do; of two as common, as the first line.
    const char* const ends[] = {kCrLf, "\n", "\r"};
    int counts[3] = {};
    int kind = -1;
    QStringList shown;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      QString line = QString::fromUtf8(lines[i].text.data(), static_cast<qsizetype>(lines[i].text.size()));
      line.replace(QChar(0), QChar(kShownZero));
      const std::string_view end = lines[i].end;
      if (!end.empty()) {
        const int k = end == kCrLf ? 0 : end == "\n" ? 1 : 2;
        if (kind < 0) kind = k;
        ++counts[k];
      }
      FLines.push_back({line, own.empty() ? std::string() : std::string(own[i].text), std::string(end)});
      shown.push_back(line);
    }
    for (int k = 0; k < 3 && kind >= 0; ++k) {
      if (counts[k] > counts[kind]) kind = k;
    }
    if (kind >= 0) FLineEnd = ends[kind];
    text = shown.join('\n');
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
  FLines.clear();
  FLinesInShiftJis = false;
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
  const QStringList lines = FText->toPlainText().split('\n');
  std::vector<QString> before;
  before.reserve(FLines.size());
  for (const TLine& line : FLines) before.push_back(line.text);
  const TMatch match = MatchLines(before, lines);
  const std::string newEnd = FLineEnd.toStdString();
  std::vector<TLine> saved;
  saved.reserve(static_cast<std::size_t>(lines.size()));
  std::string bytes;
  TUncodable uncodable;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const int same = match.same[static_cast<std::size_t>(i)];
    const int slot = match.slot[static_cast<std::size_t>(i)];
    TLine line{lines[i], std::string(), std::string()};
    if (same >= 0 && FLinesInShiftJis) {
      line.bytes = FLines[static_cast<std::size_t>(same)].bytes;
    } else {
      TUncodable lacking;
      line.bytes = EncodeCp932(lines[i], &lacking);
      if (lacking.line != 0 && uncodable.line == 0) uncodable = {static_cast<int>(i) + 1, lacking.column};
    }
    if (i + 1 < lines.size()) {
      line.end = slot >= 0 ? FLines[static_cast<std::size_t>(slot)].end : std::string();
      if (line.end.empty()) line.end = newEnd;  // a new line, or the old last one
    }
    bytes += line.bytes;
    bytes += line.end;
    saved.push_back(std::move(line));
  }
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
  FLines = std::move(saved);
  FLinesInShiftJis = true;
  FOnDisk = Digest(bytes);  // this save's own notice from the watcher asks nothing
  FIgnored.clear();
  Watch();
  FText->setModified(false);
  emit pathChanged();
  return true;
}
