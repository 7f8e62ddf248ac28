// The compile driver: the phone profile, the title, the 27 track passes,
// the tempo rule and the melody blocks; and the one table of messages. The
// lines it reads are drawn in uMMLLines.h.
#include <string>
#include <string_view>
#include <vector>

#include "uMMLCnv.h"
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
};

// The phone profile that Compile installs.
constexpr uint8_t kPhoneMinNote = 36;  // c of octave 4
constexpr uint8_t kPhoneMaxNote = 71;  // b of octave 6
constexpr uint8_t kPhoneNoteLengths = 0x1F;
constexpr uint8_t kPhoneNoteDotted = 0x0E;
constexpr uint8_t kPhoneNoteTriplets = 0x1E;  // let through, then refused by the encoder
constexpr uint8_t kPhoneRestLengths = 0x1F;
constexpr uint8_t kPhoneRestDotted = 0x0E;
constexpr uint8_t kPhoneRestTriplets = 0x00;

// What every track pass starts from.
constexpr int kTrackDefaultLength = 48;  // a quarter note
constexpr int kTrackOctave = 4;

}  // namespace

std::string CodeText(int code) {
  for (const CodeEntry& entry : kCodeTexts) {
    if (entry.code == code) return entry.text;
  }
  return std::string();
}

void TMMLConv::Fail(const TDiagnostic& diagnostic, const std::string& message) {
  FErrors.push_back(message);
  FDiagnostics.push_back(diagnostic);
}

bool TMMLConv::Compile(std::string& output, std::string& title) {
  FMinNote = kPhoneMinNote;
  FMaxNote = kPhoneMaxNote;
  FNoteLengths = kPhoneNoteLengths;
  FNoteDotted = kPhoneNoteDotted;
  FNoteTriplets = kPhoneNoteTriplets;
  FRestLengths = kPhoneRestLengths;
  FRestDotted = kPhoneRestDotted;
  FRestTriplets = kPhoneRestTriplets;

  title.clear();
  FTempo = 0;
  int fileTempo = 0;

  if (FSource == nullptr || FSource->empty()) {
    Fail({kNoSource}, CodeText(kNoSource));
    return false;
  }
  const TSourceList& source = *FSource;

  // The first title line gives the title, even an empty one.
  for (std::size_t k = 0; k < source.size(); ++k) {
    const TTitleLine line = ReadTitleLine(source[k]);
    if (line.quoted) {
      title = source[k].substr(line.offset, line.length);
      break;
    }
  }
  EncodeTitle(title, output);

  // Which tracks each line names, and its text, found once for all passes.
  std::vector<TTrackLine> lines(source.size());
  uint32_t named = 0;
  for (std::size_t k = 0; k < source.size(); ++k) {
    lines[k] = ClassifyLine(source[k]);
    named |= lines[k].selectors;
  }

  // A tempo error points at the last "t" read, in the order of the passes,
  // or at the failing track's first line when there was none.
  TDiagnostic lastTempo;
  bool tempoRead = false;
  TLinePlaces places;
  std::string track;
  for (int s = 0; s < qkt::kTracks; ++s) {
    track.clear();
    FDefaultLength = kTrackDefaultLength;
    FOctave = kTrackOctave;
    FOutOctave = qkt::kBlockOctave;
    const uint32_t selector = 1u << s;
    if ((named & selector) == 0) continue;

    int firstLine = -1;
    for (std::size_t k = 0; k < source.size(); ++k) {
      const TTrackLine& line = lines[k];
      if ((line.selectors & selector) == 0) continue;
      const int index = static_cast<int>(k);
      if (firstLine < 0) firstLine = index;
      const int rc = CompileLine(source[k].substr(line.offset, line.length), track, &places);
      if (places.hasTempo) {
        tempoRead = true;
        lastTempo = {kSuccess, TSeverity::kError, index, line.offset + places.tempo.offset,
                     places.tempo.length};
      }
      if (rc != kSuccess) {
        Fail({rc, TSeverity::kError, index, line.offset + places.failed.offset, places.failed.length},
             "Error:(" + std::to_string(k) + ")" + CodeText(rc));
        return false;
      }
    }
    if (track.empty()) continue;  // no codes: no block, and no tempo rule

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
      return false;
    }
    output += qkt::kBlockStart;
    output += qkt::TempoCode(fileTempo);
    output += track;
    output += qkt::kBlockEnd;
  }
  return true;
}
