// JSON as the language server reads and writes it: a value tree, a reader
// that refuses what is not JSON (and nests no deeper than kMaxJsonDepth, so
// a hostile message cannot exhaust the stack), and a writer whose output is
// always well-formed UTF-8.
//
//   value  -> object | array | string | number | "true" | "false" | "null"
//   object -> '{' [string ':' value (',' string ':' value)*] '}'
//   array  -> '[' [value (',' value)*] ']'
#ifndef KESTRUNE_LSP_UJSON_H_
#define KESTRUNE_LSP_UJSON_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// The deepest nesting of arrays and objects the reader accepts.
constexpr int kMaxJsonDepth = 64;

class TJson {
 public:
  enum class TKind : uint8_t { kNull, kBool, kNumber, kString, kArray, kObject };
  using TMember = std::pair<std::string, TJson>;

  TJson() = default;
  TJson(std::nullptr_t) {}
  TJson(bool value) : FKind(TKind::kBool), FBool(value) {}
  TJson(int value) : FKind(TKind::kNumber), FNumber(value) {}
  TJson(long value) : FKind(TKind::kNumber), FNumber(static_cast<double>(value)) {}
  TJson(long long value) : FKind(TKind::kNumber), FNumber(static_cast<double>(value)) {}
  TJson(std::size_t value) : FKind(TKind::kNumber), FNumber(static_cast<double>(value)) {}
  TJson(double value) : FKind(TKind::kNumber), FNumber(value) {}
  TJson(const char* value) : FKind(TKind::kString), FString(value) {}
  TJson(std::string value) : FKind(TKind::kString), FString(std::move(value)) {}
  TJson(std::string_view value) : FKind(TKind::kString), FString(value) {}

  /// An empty array, an empty object, or an object of members in order.
  static TJson Array() { return TJson(TKind::kArray); }
  static TJson Object() { return TJson(TKind::kObject); }
  static TJson Object(std::initializer_list<TMember> members);

  TKind Kind() const { return FKind; }
  bool IsNull() const { return FKind == TKind::kNull; }
  bool IsBool() const { return FKind == TKind::kBool; }
  bool IsNumber() const { return FKind == TKind::kNumber; }
  bool IsString() const { return FKind == TKind::kString; }
  bool IsArray() const { return FKind == TKind::kArray; }
  bool IsObject() const { return FKind == TKind::kObject; }

  bool Bool() const { return FBool; }
  double Number() const { return FNumber; }
  /// The number when it is a whole one within int64_t, else false.
  bool Integer(int64_t& value) const;
  const std::string& String() const { return FString; }
  const std::vector<TJson>& Items() const { return FItems; }
  const std::vector<TMember>& Members() const { return FMembers; }

  /// The member called key, or a null value when there is none (or this is
  /// no object): lookups chain without checks, msg["params"]["uri"].
  const TJson& operator[](std::string_view key) const;
  /// Whether an object has a member called key, null or not.
  bool Has(std::string_view key) const;
  /// Adds a member (to an object) or an item (to an array); returns it.
  TJson& Set(std::string key, TJson value);
  TJson& Push(TJson value);

  /// Compact JSON text; bytes of a string that are no UTF-8 become U+FFFD.
  std::string Write() const;
  void WriteTo(std::string& out) const;

 private:
  explicit TJson(TKind kind) : FKind(kind) {}

  TKind FKind = TKind::kNull;
  bool FBool = false;
  double FNumber = 0;
  std::string FString;
  std::vector<TJson> FItems;
  std::vector<TMember> FMembers;
};

/// Reads text, which is one JSON value with blanks around it; false with
/// error set when it is no JSON or nests too deep. A "\u" escape of a lone
/// surrogate, which no UTF-8 holds, reads as U+FFFD.
bool ParseJson(std::string_view text, TJson& value, std::string& error);

/// text with each byte that starts no well-formed UTF-8 character as U+FFFD.
std::string ValidUtf8(std::string_view text);

#endif  // KESTRUNE_LSP_UJSON_H_
