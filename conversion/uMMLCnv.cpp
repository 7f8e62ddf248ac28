// The compile driver: the phone profile, the title, the 27 track passes,
// the tempo rule and the melody blocks; and the one table of messages. The
// lines it reads are drawn in uMMLLines.h.
#include <string>
#include <string_view>
#include <vector>

#include "uMMLCnv.h"
#include "uMMLCheck.h"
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
  const std::string text = CodeText(diagnostic.code);
  const std::size_t number = text.find("%d");
  if (number == std::string::npos) return text;
  return text.substr(0, number) + std::to_string(diagnostic.argument) + text.substr(number + 2);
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

TMMLConv::TTrackLines TMMLConv::ListTrackLines(int titleLine) {
  // Counted first, so that each list is made once; the lines that name no
  // track are looked at for what their writer may have meant.
  const TSourceList& source = *FSource;
  std::size_t counts[qkt::kTracks] = {};
  for (std::size_t k = 0; k < source.size(); ++k) {
    const uint32_t selectors = ClassifyLine(source[k]).selectors;
    for (int s = 0; s < qkt::kTracks; ++s) counts[s] += selectors >> s & 1;
    if (selectors == 0) CheckPassedOverLine(source[k], static_cast<int>(k), titleLine, FDiagnostics);
  }
  TTrackLines tracks;
  for (int s = 0; s < qkt::kTracks; ++s) tracks[s].reserve(counts[s]);
  for (std::size_t k = 0; k < source.size(); ++k) {
    const TTrackLine line = ClassifyLine(source[k]);
    for (int s = 0; s < qkt::kTracks; ++s) {
      if ((line.selectors >> s & 1) != 0) {
        tracks[s].push_back({source[k].data() + line.offset, line.length, static_cast<uint32_t>(k)});
      }
    }
  }
  return tracks;
}

bool TMMLConv::Compile(std::string& output, std::string& title) {
  InstallPhoneProfile();
  title.clear();
  FTempo = 0;
  int fileTempo = 0;  // 0 until the first block is written

  if (FSource == nullptr || FSource->empty()) {
    Fail({kNoSource}, CodeText(kNoSource));
    return false;
  }
  const TSourceList& source = *FSource;

  CheckEncoding(source, FDiagnostics);
  const int titleLine = FindTitle(source, title);
  // About a byte of codes for two of MML, so that a large output seldom
  // moves as it grows.
  output.reserve(output.size() + source.TextSize() / 2 + title.size() * 4);
  EncodeTitle(title, output);

  const TTrackLines trackLines = ListTrackLines(titleLine);

  // A tempo error points at the last "t" read, in the order of the passes,
  // or at the failing track's first line when there was none.
  TDiagnostic lastTempo;
  bool tempoRead = false;
  TLinePlaces places;
  places.withEvents = FEvents != nullptr;
  std::size_t trackEvents = FEvents != nullptr ? FEvents->size() : 0;  // where this track's start
  std::string track;
  for (int s = 0; s < qkt::kTracks; ++s) {
    track.clear();
    FDefaultLength = kTrackDefaultLength;
    FOctave = kTrackOctave;
    FOutOctave = qkt::kBlockOctave;
    int firstLine = -1;
    for (const TPassLine& line : trackLines[s]) {
      const uint32_t k = line.line;
      const int index = static_cast<int>(k);
      if (firstLine < 0) firstLine = index;
      const int rc = CompileLine(std::string_view(line.text, line.length), track, &places);
      // Where the text stands in its line, asked only when a place is needed.
      const auto InLine = [&](const TSpan& span) {
        return static_cast<std::size_t>(line.text - source[k].data()) + span.offset;
      };
      if (places.hasTempo) {
        tempoRead = true;
        lastTempo = {kSuccess, TSeverity::kError, index, InLine(places.tempo), places.tempo.length};
      }
      if (FEvents != nullptr && rc == kSuccess) {
        for (std::size_t i = 0; i < places.events.size(); ++i) {
          FEvents->push_back({s, static_cast<uint8_t>(FLineEvents[2 * i]), static_cast<uint8_t>(FLineEvents[2 * i + 1]),
                              index, InLine(places.events[i]), places.events[i].length});
        }
      }
      if (rc != kSuccess) {
        if (FEvents != nullptr) FEvents->resize(trackEvents);
        const TDiagnostic failure{rc, TSeverity::kError, index, InLine(places.failed), places.failed.length};
        Fail(failure, "Error:(" + std::to_string(k) + ")" + CodeText(rc));
        if (const TDiagnostic hint = TranspositionHint(source, failure); hint.code != kSuccess) {
          FDiagnostics.push_back(hint);
        }
        return false;
      }
    }
    if (track.empty()) {  // no codes: no block, and no tempo rule
      if (FEvents != nullptr) FEvents->resize(trackEvents);
      continue;
    }

    int tempoRule = kSuccess;
    if (fileTempo == 0) {
      fileTempo = FTempo;
      if (qkt::TempoCode(fileTempo) == nullptr) tempoRule = kTempoNotAllowed;
    } else if (FTempo != fileTempo) {
      tempoRule = kTempoDiffers;
    }
    if (tempoRule != kSuccess) {
      TDiagnostic where = tempoRead ? lastTempo : TDiagnostic{kSuccess, TSeverity::kError, firstLine};
      where.code = tempoRule;
      Fail(where, CodeText(tempoRule));
      if (FEvents != nullptr) FEvents->resize(trackEvents);
      return false;
    }
    output += qkt::kBlockStart;
    output += qkt::TempoCode(fileTempo);
    output += track;
    output += qkt::kBlockEnd;
    if (FEvents != nullptr) trackEvents = FEvents->size();
  }
  if (fileTempo == 0) FDiagnostics.push_back({kEmptyMelody, TSeverity::kWarning});
  return true;
}
