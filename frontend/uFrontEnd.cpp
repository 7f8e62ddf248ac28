#include "uFrontEnd.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include "uSourceList.h"

namespace {

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Whether the text ends in a lead byte with no trail byte after it.
bool EndsInLoneLeadByte(std::string_view bytes) {
  bool lone = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    lone = IsLeadByte(static_cast<unsigned char>(bytes[i]));
    if (lone && i + 1 < bytes.size()) {
      ++i;
      lone = false;
    }
  }
  return lone;
}

}  // namespace

QString FromCp932(std::string_view bytes) {
  // A decoder keeps a lone lead byte at the end back, waiting for a trail
  // byte that never comes; show it as a replacement character instead.
  const bool lone = EndsInLoneLeadByte(bytes);
  if (lone) bytes.remove_suffix(1);
  // Qt reaches CP932 through ICU under its Windows name.
  QStringDecoder decoder("windows-31j");
  QString text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (lone) text += QChar::ReplacementCharacter;
  return text;
}

QString CannotOpenText(const QString& fileName) {
  return QStringLiteral("ファイル %1 は開けません").arg(fileName);
}

QString CannotCreateText(const QString& fileName) {
  return QStringLiteral("ファイル %1 を作成できません").arg(fileName);
}

QString OutOfMemoryText() { return QStringLiteral("メモリが不足しています。"); }

bool ReadWholeFile(const QString& path, std::string& bytes) {
  if (path.isEmpty()) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return false;
  // Straight into the caller's buffer, so a large file is held once, not twice.
  bytes.clear();
  if (!file.isSequential()) bytes.reserve(static_cast<std::size_t>(file.size()));
  char chunk[1 << 16];
  for (;;) {
    const qint64 got = file.read(chunk, sizeof chunk);
    if (got < 0) return false;
    if (got == 0) return file.error() == QFileDevice::NoError;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
}

bool SaveWholeFile(const QString& path, const std::string& bytes) {
  QSaveFile file(path);
  // Unbuffered: a buffered write that the disk takes only in part can still
  // commit as a success, leaving a cut-off file in place of the old one.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
  const auto size = static_cast<qint64>(bytes.size());
  if (file.write(bytes.data(), size) != size) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

QString QktFileName(const QString& path) {
  return QString::fromStdString(QktFileName(path.toStdString()));
}
