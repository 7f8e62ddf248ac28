#include "uFrontEnd.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include "uSourceList.h"

QString FromCp932(std::string_view bytes) {
  // Qt reaches CP932 through ICU under its Windows name.
  QStringDecoder decoder("windows-31j");
  return decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

QString CannotOpenText(const QString& fileName) {
  return QStringLiteral("ファイル %1 は開けません").arg(fileName);
}

QString CannotCreateText(const QString& fileName) {
  return QStringLiteral("ファイル %1 を作成できません").arg(fileName);
}

bool ReadWholeFile(const QString& path, std::string& bytes) {
  if (path.isEmpty()) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray data = file.readAll();
  if (file.error() != QFileDevice::NoError) return false;
  bytes.assign(data.constData(), static_cast<std::size_t>(data.size()));
  return true;
}

bool SaveWholeFile(const QString& path, const std::string& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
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
