#include "uDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QPlainTextDocumentLayout>
#include <QTextDocument>

#include <string>

#include "uCp932Text.h"
#include "uFrontEnd.h"

namespace {

const char kShiftJis[] = "Shift_JIS";
const char kUtf8[] = "UTF-8";
const char kCrLf[] = "\r\n";

// Bytes that are valid UTF-8 and hold more than ASCII were written as
// UTF-8; CP932 text is almost never both.
bool LooksLikeUtf8(const std::string& bytes) {
  bool wide = false;
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    const int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2
                                   : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || (extra > 0 && i + extra >= bytes.size())) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    wide = wide || extra > 0;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return wide;
}

}  // namespace

TMmlDocument::TMmlDocument(QObject* parent)
    : QObject(parent), FText(new QTextDocument(this)), FEncoding(kShiftJis), FLineEnd(kCrLf) {
  FText->setDocumentLayout(new QPlainTextDocumentLayout(FText));
}

QString TMmlDocument::Name() const {
  return FPath.isEmpty() ? FName : QFileInfo(FPath).fileName();
}

bool TMmlDocument::IsModified() const { return FText->isModified(); }

bool TMmlDocument::Load(const QString& path) {
  std::string bytes;
  // Only a plain file: opening a named pipe would freeze the window until
  // some other program writes to it.
  const bool read = QFileInfo(path).isFile() && ReadWholeFile(QFile::encodeName(path).toStdString(), bytes);
  FPath = path;
  FName.clear();
  FEncoding = kShiftJis;
  FLineEnd = kCrLf;
  QString text;
  if (read) {
    const std::size_t lf = bytes.find('\n');
    if (lf != std::string::npos && (lf == 0 || bytes[lf - 1] != '\r')) FLineEnd = "\n";
    if (LooksLikeUtf8(bytes)) {
      FEncoding = kUtf8;
      text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    } else {
      text = QString::fromStdString(Cp932ToUtf8(bytes));
    }
    text.replace("\r\n", "\n").replace('\r', '\n');
  }
  FText->setPlainText(text);
  FText->setModified(false);
  emit pathChanged();
  emit replaced();
  return read;
}

void TMmlDocument::New(const QString& text, const QString& name) {
  FPath.clear();
  FName = name;
  FEncoding = kShiftJis;
  FLineEnd = kCrLf;
  FText->setPlainText(text);
  FText->setModified(!text.isEmpty());
  emit pathChanged();
  emit replaced();
}

bool TMmlDocument::SaveAs(const QString& path, QString& error, TUncodable* where) {
  QString text = FText->toPlainText();
  if (FLineEnd != "\n") text.replace('\n', FLineEnd);
  TUncodable uncodable;
  const std::string bytes = EncodeCp932(text, &uncodable);
  if (where != nullptr) *where = uncodable;
  if (uncodable.line != 0) {
    error = QString("%1行 %2文字目の文字はShift_JISで保存できません。")
                .arg(uncodable.line)
                .arg(uncodable.column);
    return false;
  }
  if (!SaveWholeFile(QFile::encodeName(path).toStdString(), bytes)) {
    error = QString::fromStdString(CannotCreateText(path.toStdString()));
    return false;
  }
  FPath = path;
  FName.clear();
  FEncoding = kShiftJis;
  FText->setModified(false);
  emit pathChanged();
  return true;
}
