/*
 * Passes a QString as UTF-8 to Utf8ToCp932, for the bytes or for the map from bytes to UTF-16
 * units, which each index lookup builds afresh.
 */
#include "uCp932Text.h"

#include <QByteArray>

namespace {

// text's UTF-8, kShownZero as the byte 0 it stands for.
std::string Utf8Of(const QString& text) {
  // replace changes its string in place, so it works on a copy of text.
  const QByteArray utf8 = text.contains(QChar(kShownZero)) ? QString(text).replace(QChar(kShownZero), QChar(0)).toUtf8()
                                                           : text.toUtf8();
  return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

}  // namespace

std::string EncodeCp932(const QString& text, TUncodable* uncodable) {
  return Utf8ToCp932(Utf8Of(text), uncodable);
}

std::vector<int> UnitsOfBytes(const QString& line) {
  std::vector<int> units;
  // Uses the same Utf8Of as EncodeCp932, so the map fits those bytes.
  Utf8ToCp932(Utf8Of(line), nullptr, &units);
  return units;
}

int CharIndexOfByte(const QString& line, std::size_t offset) { return UnitOfByte(UnitsOfBytes(line), offset); }

std::size_t ByteOfCharIndex(const QString& line, int index) { return ByteOfUnit(UnitsOfBytes(line), index); }
