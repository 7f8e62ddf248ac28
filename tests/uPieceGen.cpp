#include "uPieceGen.h"

#include "uQktFormat.h"

namespace {

// A small, fixed generator: the same pieces on every machine and library.
class TRandom {
 public:
  explicit TRandom(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  uint32_t Next(uint32_t below) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_ % below;
  }

 private:
  uint32_t state_;
};

const char kLetters[] = "cdefgab";
const char* const kLengths[] = {"1", "2", "4", "8", "16", "2.", "4.", "8.", ""};

// One note or rest, kept inside the phone's octaves: no sharp on b of the
// highest, no flat on c of the lowest.
void AppendNote(TRandom& random, int octave, std::string& line) {
  const bool rest = random.Next(8) == 0;
  if (rest) {
    line += 'r';
  } else {
    const char letter = kLetters[random.Next(7)];
    line += letter;
    const uint32_t sign = random.Next(6);
    if (sign == 0 && !(letter == 'b' && octave == qkt::kPhoneHighestOctave)) line += '+';
    if (sign == 1 && !(letter == 'c' && octave == qkt::kPhoneLowestOctave)) line += '-';
  }
  line += kLengths[random.Next(9)];
  if (!rest && random.Next(10) == 0) line += '&';  // a tie touches the length
  line += ' ';
}

}  // namespace

std::string GeneratePiece(std::size_t bytes, uint32_t seed) {
  TRandom random(seed);
  std::string piece = "#TITLE \"\x83\x78\x83\x93\x83\x60\x83\x7D\x81\x5B\x83\x4E\"\r\n";  // ベンチマーク
  piece += "; generated\r\n";
  int track = 0;
  while (piece.size() < bytes) {
    std::string line(1, qkt::Selector(track));
    line += '\t';
    if (piece.size() < 200) line += "t150 ";  // the first line of track A sets the tempo
    constexpr uint32_t kOctaves = qkt::kPhoneHighestOctave - qkt::kPhoneLowestOctave + 1;
    const int octave = qkt::kPhoneLowestOctave + static_cast<int>(random.Next(kOctaves));
    line += 'o';
    line += static_cast<char>('0' + octave);
    line += ' ';
    const uint32_t l = random.Next(4);
    if (l != 0) line += "l" + std::string(kLengths[l]) + " ";
    const int notes = 8 + static_cast<int>(random.Next(8));
    for (int i = 0; i < notes; ++i) AppendNote(random, octave, line);
    line.pop_back();
    piece += line;
    piece += "\r\n";
    track = (track + 1) % qkt::kTracks;
  }
  return piece;
}

std::size_t CountNotes(const std::string& piece) {
  std::size_t notes = 0;
  bool trackLine = false;
  bool head = true;
  for (std::size_t i = 0; i < piece.size(); ++i) {
    const char c = piece[i];
    if (c == '\n') {
      trackLine = false;
      head = true;
      continue;
    }
    if (head) {
      head = false;
      trackLine = qkt::IsSelector(static_cast<unsigned char>(c));
    }
    if (trackLine && (c == 'r' || (c >= 'a' && c <= 'g'))) ++notes;
  }
  return notes;
}
