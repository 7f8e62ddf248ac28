#include "uDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QPlainTextDocumentLayout>
#include <QTextDocument>

#include <string>

#include "uCp932Text.h"
#include "uFrontEnd.h"
#include "uMessages.h"

namespace {

const char* const kShiftJis = EncodingName(TSourceEncoding::kShiftJis);
const char kCrLf[] = "\r\n";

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
    const TSourceText source = DecodeSource(bytes);
    FEncoding = EncodingName(source.encoding);
    text = QString::fromStdString(source.text);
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
    error = QString::fromStdString(MessageOf(TMessage::kCannotSaveCharacter,
                                             {std::to_string(uncodable.line), std::to_string(uncodable.column)}));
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
