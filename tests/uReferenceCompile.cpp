#include "uReferenceCompile.h"

#include "uMMLCnv.h"
#include "uMessages.h"
#include "uPhoneProfile.h"

namespace {

std::string Trim(const std::string& s) {
  std::size_t begin = 0;
  std::size_t end = s.size();
  while (begin < end && static_cast<unsigned char>(s[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(s[end - 1]) <= 0x20) --end;
  return s.substr(begin, end - begin);
}

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

}  // namespace

TReferenceResult ReferenceCompile(const std::vector<std::string>& lines, int transpose) {
  TReferenceResult r{false, "", "", {}};
  TMMLConv conv;
  SetPhoneProfile(conv);
  conv.FTranspose = static_cast<int8_t>(transpose);
  conv.FTempo = 0;
  int fileTempo = 0;
  if (lines.empty()) {
    r.errors.push_back(kNoMmlText);
    return r;
  }
  for (const std::string& line : lines) {
    if (line.size() < 6 || line[0] != '#' || Upper(line.substr(1, 5)) != "TITLE") continue;
    const std::size_t open = line.find('"', 6);
    if (open == std::string::npos) continue;
    const std::size_t close = line.find('"', open + 1);
    if (close == std::string::npos) continue;
    r.title = line.substr(open + 1, close - open - 1);
    break;
  }
  conv.EncodeTitle(r.title, r.output);

  for (int s = 'A'; s <= '['; ++s) {
    std::string track;
    conv.FDefaultLength = 48;
    conv.FOctave = 4;
    conv.FOutOctave = 5;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const std::string line = Trim(lines[k]);
      if (line.empty() || line[0] == '#' || line[0] == ';') continue;
      std::size_t sep = 0;
      while (sep < line.size() && static_cast<unsigned char>(line[sep]) >= 0x20) ++sep;
      if (sep == line.size()) continue;
      if (line.substr(0, sep + 1).find(static_cast<char>(s)) == std::string::npos) continue;
      const int code = conv.CompileLine(line.substr(sep), track);
      if (code > 0) {
        r.errors.push_back("Error:(" + std::to_string(k) + ")" + CodeMessage(code));
        return r;
      }
    }
    if (track.empty()) continue;
    if (fileTempo == 0) {
      fileTempo = conv.FTempo;
      if (fileTempo != 94 && fileTempo != 107 && fileTempo != 125 && fileTempo != 150) {
        r.errors.push_back(kTempoNotAllowedText);
        return r;
      }
    } else if (conv.FTempo != fileTempo) {
      r.errors.push_back(kTempoDiffersText);
      return r;
    }
    r.output += "\x1B$D";
    r.output += fileTempo == 94 ? "!+" : fileTempo == 107 ? "!*" : fileTempo == 150 ? "!(" : "";
    r.output += track;
    r.output += '\x0F';
  }
  r.ok = true;
  return r;
}
