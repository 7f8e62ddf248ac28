// The compile driver: the phone profile, the title, one reading of the
// track lines for the 27 tracks side by side, then the tempo rule and the
// melody blocks in the order of the tracks; and the one table of messages.
// The lines it reads are drawn in uMMLLines.h.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "uMMLCnv.h"
#include "uMMLAllErrors.h"
#include "uMMLCheck.h"
#include "uMMLFixes.h"
#include "uMMLScanner.h"
#include "uMMLLines.h"
#include "uQktFormat.h"

namespace {

struct CodeEntry {
  int code;
  const char* text;
};

const CodeEntry kCodeTexts[] = {
    {kUnknownCommand, "\x95\x73\x96\xBE\x82\xC8\x83\x52\x83\x7D\x83\x93\x83\x68\x82\xC5\x82\xB7\x81\x42"},  // 不明なコマンドです。
    {kInvalidLength, "\x89\xB9\x92\xB7\x82\xCC\x8E\x77\x92\xE8\x82\xAA\x95\x73\x90\xB3\x82\xC5\x82\xB7\x81\x42"},  // 音長の指定が不正です。
    {kPitchOutOfRange, "\x89\xB9\x92\xF6\x82\xAA\x94\xCD\x88\xCD\x8A\x4F\x82\xC5\x82\xB7\x81\x42"},  // 音程が範囲外です。
    {kLengthNotSupported, "\x82\xB1\x82\xCC\x89\xB9\x92\xB7\x82\xCD\x8C\x67\x91\xD1\x93\x64\x98\x62\x82\xC5\x83\x54\x83\x7C\x81\x5B\x83\x67\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1\x81\x42"},  // この音長は携帯電話でサポートされていません。
    {kPitchNotSupported, "\x89\xB9\x92\xF6\x82\xAA\x8C\x67\x91\xD1\x93\x64\x98\x62\x82\xC5\x83\x54\x83\x7C\x81\x5B\x83\x67\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xE9\x94\xCD\x88\xCD\x82\xF0\x89\x7A\x82\xA6\x82\xDC\x82\xB5\x82\xBD\x81\x42"},  // 音程が携帯電話でサポートされている範囲を越えました。
    {kTripletNotSupported, "\x8C\xBB\x8D\xDD\x82\x52\x98\x41\x95\x84\x82\xCD\x83\x54\x83\x7C\x81\x5B\x83\x67\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1\x81\x42"},  // 現在３連符はサポートしていません。
    {kRestNotReproducible, "\x82\xB1\x82\xCC\x8B\x78\x95\x84\x82\xCD\x8D\xC4\x8C\xBB\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81\x42"},  // この休符は再現できません。
    {kNoteNotReproducible, "\x82\xB1\x82\xCC\x89\xB9\x95\x84\x82\xCD\x8D\xC4\x8C\xBB\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81\x42"},  // この音符は再現できません。
    {kNoSource, "MML\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1"},  // MMLがありません
    {kTempoNotAllowed, "\x83\x65\x83\x93\x83\x7C\x82\xCD" "94,107,125,150\x82\xCC\x82\xA2\x82\xB8\x82\xEA\x82\xA9\x82\xC5\x82\xC8\x82\xAF\x82\xEA\x82\xCE\x82\xC8\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81\x42"},  // テンポは94,107,125,150のいずれかでなければなりません。
    {kTempoDiffers, "\x83\x65\x83\x93\x83\x7C\x82\xCD\x8A\x65\x83\x67\x83\x89\x83\x62\x83\x4E\x82\xC5\x93\xAF\x88\xEA\x82\xC5\x82\xC8\x82\xAF\x82\xEA\x82\xCE\x82\xC8\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81\x42"},  // テンポは各トラックで同一でなければなりません。
    {kNoSeparator,
     "\x83\x67\x83\x89\x83\x62\x83\x4E\x96\xBC\x82\xCC\x8C\xE3\x82\xAA\x83\x5E\x83\x75\x82\xC5\x82\xC8\x82\xA2\x82\xBD\x82\xDF\x81\x41\x82\xB1\x82\xCC\x8D\x73\x82\xCD\x82\xC7\x82\xCC\x83\x67\x83\x89\x83\x62\x83\x4E\x82\xC9\x82\xE0\x93\xFC\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81\x42\x83\x67\x83\x89\x83\x62\x83\x4E\x96\xBC\x82\xCC\x8C\xE3\x82\xC9\x82\xCD\x83\x5E\x83\x75\x82\xF0\x93\xFC\x82\xEA\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81\x42"},  // トラック名の後がタブでないため、この行はどのトラックにも入りません。トラック名の後にはタブを入れてください。
    {kLowerCaseTracks,
     "\x8F\xAC\x95\xB6\x8E\x9A\x82\xCC\x83\x67\x83\x89\x83\x62\x83\x4E\x96\xBC\x82\xCD\x82\xC7\x82\xCC\x83\x67\x83\x89\x83\x62\x83\x4E\x82\xE0\x91\x49\x82\xD1\x82\xDC\x82\xB9\x82\xF1\x81\x42\x83\x67\x83\x89\x83\x62\x83\x4E\x96\xBC\x82\xCD\x91\xE5\x95\xB6\x8E\x9A\x82\xC5\x8F\x91\x82\xA2\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81\x42"},  // 小文字のトラック名はどのトラックも選びません。トラック名は大文字で書いてください。
    {kLaterTitle,
     "#TITLE\x8D\x73\x82\xCD\x8D\xC5\x8F\x89\x82\xCC" "1\x8D\x73\x82\xBE\x82\xAF\x82\xAA\x8E\x67\x82\xED\x82\xEA\x82\xDC\x82\xB7\x81\x42\x82\xB1\x82\xCC\x8D\x73\x82\xCD\x96\xB3\x8E\x8B\x82\xB3\x82\xEA\x82\xDC\x82\xB7\x81\x42"},  // #TITLE行は最初の1行だけが使われます。この行は無視されます。
    {kIndentedTitle,
     "\x8D\x73\x93\xAA\x82\xC9\x8B\xF3\x94\x92\x82\xAA\x82\xA0\x82\xE9\x82\xBD\x82\xDF\x81\x41\x82\xB1\x82\xCC#TITLE\x8D\x73\x82\xCD\x96\xB3\x8E\x8B\x82\xB3\x82\xEA\x82\xDC\x82\xB7\x81\x42"},  // 行頭に空白があるため、この#TITLE行は無視されます。
    {kUnclosedTitle,
     "\x83\x5E\x83\x43\x83\x67\x83\x8B\x82\xAA\x93\xF1\x8F\x64\x88\xF8\x97\x70\x95\x84\x82\xC5\x88\xCD\x82\xDC\x82\xEA\x82\xC4\x82\xA2\x82\xC8\x82\xA2\x82\xBD\x82\xDF\x81\x41\x82\xB1\x82\xCC#TITLE\x8D\x73\x82\xCD\x96\xB3\x8E\x8B\x82\xB3\x82\xEA\x82\xDC\x82\xB7\x81\x42"},  // タイトルが二重引用符で囲まれていないため、この#TITLE行は無視されます。
    {kTitleNotJis,
     "\x82\xB1\x82\xCC\x95\xB6\x8E\x9A\x82\xCDJIS X 0208\x82\xC9\x82\xC8\x82\xA2\x82\xBD\x82\xDF\x81\x41\x8C\x67\x91\xD1\x93\x64\x98\x62\x82\xC5\x90\xB3\x82\xB5\x82\xAD\x95\x5C\x8E\xA6\x82\xB3\x82\xEA\x82\xC8\x82\xA2\x82\xA9\x82\xE0\x82\xB5\x82\xEA\x82\xDC\x82\xB9\x82\xF1\x81\x42"},  // この文字はJIS X 0208にないため、携帯電話で正しく表示されないかもしれません。
    {kTitleDropped,
     "\x82\xB1\x82\xCC\x95\xB6\x8E\x9A\x82\xCD\x83\x5E\x83\x43\x83\x67\x83\x8B\x82\xC9\x8F\x91\x82\xAB\x8D\x9E\x82\xDC\x82\xEA\x82\xDC\x82\xB9\x82\xF1\x81\x42"},  // この文字はタイトルに書き込まれません。
    {kLooksLikeUtf8,
     "\x82\xB1\x82\xCC\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCDUTF-8\x82\xC5\x95\xDB\x91\xB6\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xE9\x82\xE6\x82\xA4\x82\xC5\x82\xB7\x81\x42Shift_JIS\x82\xC5\x95\xDB\x91\xB6\x82\xB5\x92\xBC\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81\x69\x97\xE1\x81\x46iconv -f UTF-8 -t CP932 \x8C\xB3.mml > \x90\x56.mml\x81\x6A\x81\x42"},  // このファイルはUTF-8で保存されているようです。Shift_JISで保存し直してください（例：iconv -f UTF-8 -t CP932 元.mml > 新.mml）。
    {kEmptyMelody,
     "\x89\xB9\x95\x84\x82\xE0\x8B\x78\x95\x84\x82\xE0\x82\xC8\x82\xA2\x82\xBD\x82\xDF\x81\x41\x83\x81\x83\x8D\x83\x66\x83\x42\x82\xCD\x8B\xF3\x82\xC5\x82\xB7\x81\x42"},  // 音符も休符もないため、メロディは空です。
    {kTransposeHint,
     "-t %d \x82\xC5\x88\xDA\x92\xB2\x82\xB7\x82\xE9\x82\xC6\x81\x41\x82\xB7\x82\xD7\x82\xC4\x82\xCC\x89\xB9\x82\xAA\x8C\x67\x91\xD1\x93\x64\x98\x62\x82\xCC\x94\xCD\x88\xCD\x81\x69o4c\x81\x60o6b\x81\x6A\x82\xC9\x93\xFC\x82\xE8\x82\xDC\x82\xB7\x81\x42"},  // -t %d で移調すると、すべての音が携帯電話の範囲（o4c～o6b）に入ります。
    {kPieceTooWide,
     "\x82\xB1\x82\xCC\x8B\xC8\x82\xCC\x89\xB9\x88\xE6\x82\xCD%d\x94\xBC\x89\xB9\x82\xC5\x81\x41\x8C\x67\x91\xD1\x93\x64\x98\x62\x82\xCC" "36\x94\xBC\x89\xB9\x82\xF0\x92\xB4\x82\xA6\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81\x42"},  // この曲の音域は%d半音で、携帯電話の36半音を超えています。
    {kLengthsAllowed,
     "\x8C\x67\x91\xD1\x93\x64\x98\x62\x82\xC5\x8E\x67\x82\xA6\x82\xE9\x89\xB9\x92\xB7\x82\xCD 1, 2, 4, 8, 16 \x82\xC6\x95\x74\x93\x5F\x82\xCC 2., 4., 8. \x82\xC5\x82\xB7\x81\x42"},  // 携帯電話で使える音長は 1, 2, 4, 8, 16 と付点の 2., 4., 8. です。
    {kRangeAllowed,
     "\x8C\x67\x91\xD1\x93\x64\x98\x62\x82\xC5\x8E\x67\x82\xA6\x82\xE9\x89\xB9\x88\xE6\x82\xCD o4c\x81\x60o6b \x82\xC5\x82\xB7\x81\x42"},  // 携帯電話で使える音域は o4c～o6b です。
    {kOctavesAllowed,
     "o \x82\xCC\x92\x6C\x82\xCD 1\x81\x60" "8 \x82\xC5\x82\xB7\x81\x69\x8C\x67\x91\xD1\x93\x64\x98\x62\x82\xC5\x8E\x67\x82\xA6\x82\xE9\x89\xB9\x88\xE6\x82\xCD o4c\x81\x60o6b\x81\x6A\x81\x42"},  // o の値は 1～8 です（携帯電話で使える音域は o4c～o6b）。
    {kTemposAllowed,
     "\x8E\x67\x82\xA6\x82\xE9\x83\x65\x83\x93\x83\x7C\x82\xCD t94, t107, t125, t150 \x82\xCC" "4\x82\xC2\x82\xC5\x82\xB7\x81\x42"},  // 使えるテンポは t94, t107, t125, t150 の4つです。
    {kDidYouMean,
     "\x81\x75%s\x81\x76\x82\xCC\x82\xB1\x82\xC6\x82\xC5\x82\xB7\x82\xA9\x81\x48"},  // 「%s」のことですか？
    {kTripletLength,
     "%d \x82\xCD" "3\x98\x41\x95\x84\x82\xCC\x89\xB9\x92\xB7\x82\xC5\x82\xB7\x81\x42\x8C\x67\x91\xD1\x93\x64\x98\x62\x82\xCD" "3\x98\x41\x95\x84\x82\xF0\x96\xC2\x82\xE7\x82\xB9\x82\xDC\x82\xB9\x82\xF1\x81\x42"},  // %d は3連符の音長です。携帯電話は3連符を鳴らせません。
    {kMoreErrors,
     "\x82\xD9\x82\xA9\x82\xC9\x82\xE0 %d \x8C\xC2\x82\xCC\x83\x47\x83\x89\x81\x5B\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7\x81\x42"},  // ほかにも %d 個のエラーがあります。
    {kLengthSetHere,
     "\x89\xB9\x92\xB7\x82\xCD\x82\xB1\x82\xB1\x82\xC5\x8E\x77\x92\xE8\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81\x42"},  // 音長はここで指定されています。
    {kOctaveSetHere,
     "\x83\x49\x83\x4E\x83\x5E\x81\x5B\x83\x75\x82\xCD\x82\xB1\x82\xB1\x82\xC5\x8E\x77\x92\xE8\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81\x42"},  // オクターブはここで指定されています。
    {kFileTempoSetHere,
     "\x8D\xC5\x8F\x89\x82\xC9\x8F\x91\x82\xAB\x8D\x9E\x82\xDC\x82\xEA\x82\xE9\x83\x67\x83\x89\x83\x62\x83\x4E\x82\xCC\x83\x65\x83\x93\x83\x7C\x82\xCD\x82\xB1\x82\xB1\x82\xC5\x8E\x77\x92\xE8\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81\x42"},  // 最初に書き込まれるトラックのテンポはここで指定されています。
    {kFixSeparator,
     "\x83\x67\x83\x89\x83\x62\x83\x4E\x96\xBC\x82\xCC\x8C\xE3\x82\xCC\x8B\xF3\x94\x92\x82\xF0\x83\x5E\x83\x75\x82\xC9\x82\xB7\x82\xE9\x81\x42"},  // トラック名の後の空白をタブにする。
    {kFixUpperCaseTracks,
     "\x83\x67\x83\x89\x83\x62\x83\x4E\x96\xBC\x82\xF0\x91\xE5\x95\xB6\x8E\x9A\x82\xC9\x82\xB7\x82\xE9\x81\x42"},  // トラック名を大文字にする。
    {kFixUnindentTitle,
     "\x8D\x73\x93\xAA\x82\xCC\x8B\xF3\x94\x92\x82\xF0\x8E\xE6\x82\xE8\x8F\x9C\x82\xAD\x81\x42"},  // 行頭の空白を取り除く。
    {kFixQuoteTitle,
     "\x83\x5E\x83\x43\x83\x67\x83\x8B\x82\xF0\x93\xF1\x8F\x64\x88\xF8\x97\x70\x95\x84\x82\xC5\x88\xCD\x82\xDE\x81\x42"},  // タイトルを二重引用符で囲む。
    {kFixMeant,
     "\x81\x75%s\x81\x76\x82\xC9\x92\x75\x82\xAB\x8A\xB7\x82\xA6\x82\xE9\x81\x42"},  // 「%s」に置き換える。
    {kFixShiftJis,
     "Shift_JIS\x82\xC5\x95\xDB\x91\xB6\x82\xB5\x92\xBC\x82\xB7\x81\x42"},  // Shift_JISで保存し直す。
    {kFixOctavesUp,
     "\x8B\xC8\x91\x53\x91\xCC\x82\xF0%d\x83\x49\x83\x4E\x83\x5E\x81\x5B\x83\x75\x8F\xE3\x82\xB0\x82\xE9\x81\x42"},  // 曲全体を%dオクターブ上げる。
    {kFixOctavesDown,
     "\x8B\xC8\x91\x53\x91\xCC\x82\xF0%d\x83\x49\x83\x4E\x83\x5E\x81\x5B\x83\x75\x89\xBA\x82\xB0\x82\xE9\x81\x42"},  // 曲全体を%dオクターブ下げる。
    {kFixLength,
     "\x89\xB9\x92\xB7\x82\xF0\x8D\xC5\x82\xE0\x8B\xDF\x82\xA2%s\x82\xC9\x82\xB7\x82\xE9\x81\x42"},  // 音長を最も近い%sにする。
    {kFixTempo,
     "\x8B\xC8\x91\x53\x91\xCC\x82\xCC\x83\x65\x83\x93\x83\x7C\x82\xF0%d\x82\xC9\x82\xB7\x82\xE9\x81\x42"},  // 曲全体のテンポを%dにする。
    {kMoreWarnings,
     "\x82\xD9\x82\xA9\x82\xC9%d\x8C\x8F\x82\xCC\x8C\x78\x8D\x90\x82\xCD\x8F\xC8\x97\xAA\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81\x42"},  // ほかに%d件の警告は省略しました。
};

// The phone profile that Compile installs.
constexpr uint8_t kPhoneMinNote = qkt::kPhoneLowestNote;  // c of octave 4
constexpr uint8_t kPhoneMaxNote = qkt::kPhoneHighestNote;  // b of octave 6
constexpr uint8_t kPhoneNoteLengths = 0x1F;
constexpr uint8_t kPhoneNoteDotted = 0x0E;
constexpr uint8_t kPhoneNoteTriplets = 0x1E;  // let through, then refused by the encoder
constexpr uint8_t kPhoneRestLengths = 0x1F;
constexpr uint8_t kPhoneRestDotted = 0x0E;
constexpr uint8_t kPhoneRestTriplets = 0x00;

// The first title line gives the title, even an empty one; its index, or
// -1 when there is none.
int FindTitle(const TSourceList& source, std::string& title) {
  for (std::size_t k = 0; k < source.size(); ++k) {
    const TTitleLine line = ReadTitleLine(source[k]);
    if (line.quoted) {
      title = source[k].substr(line.offset, line.length);
      return static_cast<int>(k);
    }
  }
  return -1;
}

}  // namespace

std::string CodeText(int code) {
  for (const CodeEntry& entry : kCodeTexts) {
    if (entry.code == code) return entry.text;
  }
  return std::string();
}

std::string DiagnosticText(const TDiagnostic& diagnostic) {
  std::string text = CodeText(diagnostic.code);
  if (const std::size_t number = text.find("%d"); number != std::string::npos) {
    text.replace(number, 2, std::to_string(diagnostic.argument));
  }
  if (const std::size_t bytes = text.find("%s"); bytes != std::string::npos) {
    text.replace(bytes, 2, diagnostic.replacement);
  }
  return text;
}

std::string FixText(const TFix& fix) {
  TDiagnostic d;
  d.code = fix.code;
  d.argument = fix.argument;
  if (!fix.edits.empty()) d.replacement = fix.edits.front().text;
  return DiagnosticText(d);
}

std::string ErrorMessage(const TDiagnostic& diagnostic) {
  if (diagnostic.code >= kNoSource) return CodeText(diagnostic.code);
  return "Error:(" + std::to_string(diagnostic.line) + ")" + CodeText(diagnostic.code);
}

void TMMLConv::Fail(const TDiagnostic& diagnostic, const std::string& message) {
  FErrors.push_back(message);
  FDiagnostics.push_back(diagnostic);
}

void TMMLConv::InstallPhoneProfile() {
  FMinNote = kPhoneMinNote;
  FMaxNote = kPhoneMaxNote;
  FNoteLengths = kPhoneNoteLengths;
  FNoteDotted = kPhoneNoteDotted;
  FNoteTriplets = kPhoneNoteTriplets;
  FRestLengths = kPhoneRestLengths;
  FRestDotted = kPhoneRestDotted;
  FRestTriplets = kPhoneRestTriplets;
}

namespace {

// A track's pieces of codes start small and double, up to this.
constexpr std::size_t kFirstCodePiece = 256;
constexpr std::size_t kLargestCodePiece = 1024 * 1024;
// A line longer than this writes its codes straight into pieces.
constexpr std::size_t kLongLine = 64 * 1024;

// A stretch of the source that the tracks read in turn: as much as stays
// near at hand while they do, and a short piece whole.
constexpr std::size_t kStretchLines = 8 * 1024;
constexpr std::size_t kStretchBytes = 256 * 1024;
// A track's lines of a stretch start with room for this many.
constexpr std::size_t kFirstStretchLines = 32;
// A run's events are encoded this many at a time.
constexpr std::size_t kRunEvents = 256;

}  // namespace

void TMMLConv::AppendCodes(TTrackPass& pass, std::string_view codes) {
  if (codes.empty()) return;
  if (pass.codes.empty() || pass.codes.back().capacity() - pass.codes.back().size() < codes.size()) {
    const std::size_t room = pass.codes.empty() ? kFirstCodePiece
                                                : std::min(2 * pass.codes.back().capacity(), kLargestCodePiece);
    pass.codes.emplace_back().reserve(std::max(room, codes.size()));
  }
  pass.codes.back() += codes;
  pass.size += codes.size();
}

void TMMLConv::CompileTrackLine(int s, std::size_t k, std::string_view text, std::size_t at, TTrackPass& pass,
                                TLinePlaces& places) {
  const auto index = static_cast<int>(k);
  if (pass.firstLine < 0) pass.firstLine = index;
  FDefaultLength = pass.defaultLength;
  FOctave = pass.octave;
  FOutOctave = pass.outOctave;
  int rc = kSuccess;
  // A short line's codes are written into a buffer that stays at hand, then
  // added to the track's last piece (measured: writing them straight into
  // the pieces is slower for pieces of 100 KB); a long line's go straight
  // into pieces, which never move.
  const bool inSource = FSource->HasBytesAfter(text, scan::kTextPadding);
  if (text.size() <= kLongLine) {
    std::size_t codes = 0;
    rc = CompileLineAt(text, FLineCodes, 0, &codes, &places, inSource);
    AppendCodes(pass, std::string_view(FLineCodes.data(), codes));
  } else {
    // Each piece's size is what it holds once a line is done; the encoder's
    // room past it, in the last, goes when the line ends.
    if (pass.codes.empty()) pass.codes.emplace_back();
    const std::size_t first = pass.codes.size() - 1;
    const std::size_t held = pass.codes.back().size();
    std::size_t end = 0;
    rc = CompileLineAt(text, pass.codes.back(), held, &end, &places, inSource, &pass.codes, kLargestCodePiece);
    pass.codes.back().resize(end);
    for (std::size_t i = first; i < pass.codes.size(); ++i) pass.size += pass.codes[i].size();
    pass.size -= held;
  }
  pass.defaultLength = FDefaultLength;
  pass.octave = FOctave;
  pass.outOctave = FOutOctave;
  if (places.hasTempo) {
    pass.hasTempo = true;
    pass.tempo = FTempo;
    pass.tempoPlace = {kSuccess, TSeverity::kError, index, at + places.tempo.offset, places.tempo.length};
  }
  if (rc != kSuccess) {
    pass.failed = true;
    pass.failure = {rc, TSeverity::kError, index, at + places.failed.offset, places.failed.length};
    return;
  }
  if (FEvents != nullptr) {
    pass.events += places.events.size();
    for (std::size_t i = 0; i < places.events.size(); ++i) {
      FPlaced.push_back({s, static_cast<uint8_t>(FLineEvents[2 * i]), static_cast<uint8_t>(FLineEvents[2 * i + 1]),
                             index, at + places.events[i].offset, places.events[i].length});
    }
  }
}

void TMMLConv::CompileTrackLines(int s, const std::vector<TStretchLine>& lines, TTrackPass& pass,
                                 TLinePlaces& places) {
  for (std::size_t i = 0; i < lines.size() && !pass.failed;) {
    // A run of short lines goes through the parser and the encoder at
    // once, when their events' places are not asked for.
    std::size_t end = i;
    if (FEvents == nullptr) {
      for (; end < lines.size(); ++end) {
        const std::string_view text = lines[end].text;
        if (text.size() > kLongLine || !FSource->HasBytesAfter(text, scan::kTextPadding)) break;
      }
    }
    if (end > i && CompileShortLines(lines.data() + i, lines.data() + end, pass)) {
      i = end;
      continue;
    }
    // A long line, a line read from a copy, a line whose events are
    // placed, or a run that failed: line by line, so that the failure is
    // the one the first failing line makes, with the state it leaves.
    if (end == i) ++end;
    for (; i < end && !pass.failed; ++i) {
      const TStretchLine& line = lines[i];
      CompileTrackLine(s, line.line, line.text, line.offset, pass, places);
    }
  }
}

bool TMMLConv::CompileShortLines(const TStretchLine* first, const TStretchLine* last, TTrackPass& pass) {
  const int32_t tempo = FTempo;
  FDefaultLength = pass.defaultLength;
  FOctave = pass.octave;
  FOutOctave = pass.outOctave;
  FRunPlaces.hasTempo = false;
  constexpr std::size_t kNoTempo = ~std::size_t{0};
  std::size_t tempoLine = kNoTempo;
  std::size_t events = 0;
  if (ParseLinesAt(first, static_cast<std::size_t>(last - first), nullptr, FLineEvents, 0, &events, &FRunPlaces,
                   nullptr, &tempoLine) != kSuccess) {
    FTempo = tempo;
    return false;
  }
  // Encoded a few hundred events at a time, each time from the start of
  // the buffer, so that its room stays as small as a line's; what they add
  // to the track is taken back when one fails.
  const std::size_t pieces = pass.codes.size();
  const std::size_t held = pieces == 0 ? 0 : pass.codes.back().size();
  const std::size_t size = pass.size;
  for (std::size_t i = 0; i < events / 2; i += kRunEvents) {
    std::size_t codes = 0;
    if (EncodeEventsAt(FLineEvents.data() + 2 * i, std::min(kRunEvents, events / 2 - i), FLineCodes, 0, &codes,
                       nullptr) != kSuccess) {
      pass.codes.resize(pieces);
      if (pieces != 0) pass.codes.back().resize(held);
      pass.size = size;
      FTempo = tempo;
      return false;
    }
    AppendCodes(pass, std::string_view(FLineCodes.data(), codes));
  }
  if (pass.firstLine < 0) pass.firstLine = static_cast<int>(first->line);
  pass.defaultLength = FDefaultLength;
  pass.octave = FOctave;
  pass.outOctave = FOutOctave;
  if (tempoLine != kNoTempo) {
    const TStretchLine& line = first[tempoLine];
    const TSpan place = FRunPlaces.tempo;
    pass.hasTempo = true;
    pass.tempo = FTempo;
    pass.tempoPlace = {kSuccess, TSeverity::kError, static_cast<int>(line.line), line.offset + place.offset,
                       place.length};
  }
  return true;
}

bool TMMLConv::Compile(std::string& output, std::string& title) {
  InstallPhoneProfile();
  title.clear();
  FTempo = 0;

  if (FSource == nullptr || FSource->empty()) {
    Fail({kNoSource}, CodeText(kNoSource));
    return false;
  }
  const TSourceList& source = *FSource;
  const std::size_t found = FDiagnostics.size();  // this compile's findings start here

  CheckEncoding(source, FDiagnostics);
  const int titleLine = FindTitle(source, title);
  EncodeTitle(title, output);

  // The source is read once, in file order, a stretch at a time: each
  // track line is compiled for each track it names, into that track's own
  // state and codes. No track reads the tempo that an earlier one leaves,
  // so the tracks need not wait for each other; the order of the passes
  // (which failure comes first, the tempo each track inherits, the blocks)
  // is settled after. Within a stretch the tracks take their lines in
  // their order, so that a failing track ends the reading of those after
  // it there: a piece that an editor holds is one stretch, and a mistake in
  // its first track costs that track's lines alone, wherever it stands.
  std::array<TTrackPass, qkt::kTracks> passes;
  int firstFailed = qkt::kTracks;  // the tracks from it on can no longer matter
  TLinePlaces places;
  places.withEvents = FEvents != nullptr;
  // Each track's lines of the stretch, in file order.
  std::array<std::vector<TStretchLine>, qkt::kTracks> linesOf;
  TSourceList::TReader reader(source);
  for (std::size_t k = 0; k < source.size();) {
    uint32_t named = 0;  // the tracks the stretch holds lines of
    std::size_t lines = 0;
    for (std::size_t bytes = 0; k < source.size() && lines < kStretchLines && bytes < kStretchBytes; ++k) {
      std::size_t control = 0;
      const std::string_view line = reader.Next(&control);
      const TTrackLine trackLine = ClassifyLine(line, control);
      if (trackLine.selectors == 0) {  // looked at for what its writer may have meant
        CheckPassedOverLine(line, static_cast<int>(k), titleLine, FDiagnostics);
        continue;
      }
      const uint32_t selectors = trackLine.selectors & ((uint32_t{1} << firstFailed) - 1);
      if (selectors == 0) continue;
      const TStretchLine stretchLine{line.substr(trackLine.offset, trackLine.length), static_cast<uint32_t>(k),
                                     trackLine.offset};
      for (uint32_t each = selectors; each != 0; each &= each - 1) {
        std::vector<TStretchLine>& lines = linesOf[LowestTrack(each)];
        // A short piece's tracks hold a few lines each: room for them at once.
        if (lines.capacity() == 0) lines.reserve(kFirstStretchLines);
        lines.push_back(stretchLine);
      }
      named |= selectors;
      ++lines;
      bytes += line.size();
    }
    for (; named != 0; named &= named - 1) {  // each track, from "A" on
      const int s = LowestTrack(named);
      if (s < firstFailed) {
        CompileTrackLines(s, linesOf[s], passes[s], places);
        if (passes[s].failed) firstFailed = s;
      }
      linesOf[s].clear();
    }
  }

  // The passes in their order. FTempo runs on from one track to the next:
  // a track without a "t" plays the last one an earlier track read.
  std::size_t blocks = 0;
  for (int s = 0; s < firstFailed; ++s) {
    // ESC $ D, a tempo code of two bytes at most, the body, SI
    if (passes[s].size != 0) blocks += sizeof qkt::kBlockStart - 1 + 2 + passes[s].size + 1;
  }
  output.reserve(output.size() + blocks);
  // The events go to FEvents track by track, each track's in file order;
  // those of the tracks from the first that writes no block on are cut
  // off again (the ones between hold none).
  std::array<std::size_t, qkt::kTracks + 1> eventsAt{};
  if (FEvents != nullptr) {
    eventsAt[0] = FEvents->size();
    for (int s = 0; s < qkt::kTracks; ++s) eventsAt[s + 1] = eventsAt[s] + passes[s].events;
    FEvents->resize(eventsAt[qkt::kTracks]);
    std::array<std::size_t, qkt::kTracks> next{};
    std::copy(eventsAt.begin(), eventsAt.end() - 1, next.begin());
    for (const TPlacedEvent& event : FPlaced) (*FEvents)[next[event.track]++] = event;
    std::vector<TPlacedEvent>().swap(FPlaced);
  }
  const auto CutEvents = [&](int s) {
    if (FEvents != nullptr) FEvents->resize(eventsAt[s]);
  };
  int fileTempo = 0;  // 0 until the first block is written
  // A tempo error points at the last "t" read, in the order of the passes,
  // or at the failing track's first line when there was none.
  TDiagnostic lastTempo;
  bool tempoRead = false;
  FTempo = 0;
  for (int s = 0; s < qkt::kTracks; ++s) {
    TTrackPass& pass = passes[s];
    if (pass.hasTempo) {
      FTempo = pass.tempo;
      tempoRead = true;
      lastTempo = pass.tempoPlace;
    }
    FDefaultLength = pass.defaultLength;
    FOctave = pass.octave;
    FOutOctave = pass.outOctave;
    if (pass.failed) {
      const TDiagnostic& failure = pass.failure;
      CutEvents(s);
      Fail(failure, ErrorMessage(failure));
      const std::size_t at = FDiagnostics.size() - 1;
      if (const TDiagnostic hint = TranspositionHint(source, failure); hint.code != kSuccess) {
        FDiagnostics.push_back(hint);
      }
      if (FAllErrors) AppendAllErrors(at);
      AddFixes(source, FDiagnostics, found, FTranspose, 0);
      return false;
    }
    if (pass.size == 0) continue;  // no codes: no block, and no tempo rule

    int tempoRule = kSuccess;
    if (fileTempo == 0) {
      fileTempo = FTempo;
      if (qkt::TempoCode(fileTempo) == nullptr) tempoRule = kTempoNotAllowed;
    } else if (FTempo != fileTempo) {
      tempoRule = kTempoDiffers;
    }
    if (tempoRule != kSuccess) {
      TDiagnostic where = tempoRead ? lastTempo : TDiagnostic{kSuccess, TSeverity::kError, pass.firstLine};
      where.code = tempoRule;
      CutEvents(s);
      Fail(where, CodeText(tempoRule));
      if (FAllErrors) AppendAllErrors(FDiagnostics.size() - 1);
      AddFixes(source, FDiagnostics, found, FTranspose, fileTempo);
      return false;
    }
    output += qkt::kBlockStart;
    output += qkt::TempoCode(fileTempo);
    for (std::string& piece : pass.codes) {
      output += piece;
      std::string().swap(piece);  // written: its room goes back at once
    }
    output += qkt::kBlockEnd;
  }
  if (fileTempo == 0) FDiagnostics.push_back({kEmptyMelody, TSeverity::kWarning});
  AddFixes(source, FDiagnostics, found, FTranspose, fileTempo);
  return true;
}

void TMMLConv::AppendAllErrors(std::size_t failure) {
  TAllErrors all = CheckAllErrors(*this, *FSource);
  TDiagnostic& first = FDiagnostics[failure];
  // The check's first is this failure; only what it adds is taken.
  if (all.first.code == first.code && all.first.line == first.line && all.first.offset == first.offset) {
    first.related = std::move(all.first.related);
  }
  for (TDiagnostic& d : all.firstNotes) FDiagnostics.push_back(std::move(d));
  for (TDiagnostic& d : all.others) FDiagnostics.push_back(std::move(d));
}
