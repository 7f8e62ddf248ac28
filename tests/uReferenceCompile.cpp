#include "uReferenceCompile.h"

#include "uMMLCnv.h"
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

std::string CodeMessage(int code) {
  // The texts, written out once more.
  switch (code) {
    case 1: return "\x95\x73\x96\xBE\x82\xC8\x83\x52\x83\x7D\x83\x93\x83\x68\x82\xC5\x82\xB7\x81\x42";
    case 2: return "\x89\xB9\x92\xB7\x82\xCC\x8E\x77\x92\xE8\x82\xAA\x95\x73\x90\xB3\x82\xC5\x82\xB7\x81\x42";
    case 3: return "\x89\xB9\x92\xF6\x82\xAA\x94\xCD\x88\xCD\x8A\x4F\x82\xC5\x82\xB7\x81\x42";
    case 64: return "\x82\xB1\x82\xCC\x89\xB9\x92\xB7\x82\xCD\x8C\x67\x91\xD1\x93\x64\x98\x62\x82\xC5\x83\x54\x83\x7C\x81\x5B\x83\x67\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1\x81\x42";
    case 65: return "\x89\xB9\x92\xF6\x82\xAA\x8C\x67\x91\xD1\x93\x64\x98\x62\x82\xC5\x83\x54\x83\x7C\x81\x5B\x83\x67\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xE9\x94\xCD\x88\xCD\x82\xF0\x89\x7A\x82\xA6\x82\xDC\x82\xB5\x82\xBD\x81\x42";
    case 128: return "\x8C\xBB\x8D\xDD\x82\x52\x98\x41\x95\x84\x82\xCD\x83\x54\x83\x7C\x81\x5B\x83\x67\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1\x81\x42";
    case 129: return "\x82\xB1\x82\xCC\x8B\x78\x95\x84\x82\xCD\x8D\xC4\x8C\xBB\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81\x42";
    case 130: return "\x82\xB1\x82\xCC\x89\xB9\x95\x84\x82\xCD\x8D\xC4\x8C\xBB\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81\x42";
  }
  return "?";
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
    r.errors.push_back("MML\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1");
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
        r.errors.push_back("\x83\x65\x83\x93\x83\x7C\x82\xCD" "94,107,125,150\x82\xCC\x82\xA2\x82\xB8\x82\xEA\x82\xA9\x82\xC5\x82\xC8\x82\xAF\x82\xEA\x82\xCE\x82\xC8\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81\x42");
        return r;
      }
    } else if (conv.FTempo != fileTempo) {
      r.errors.push_back("\x83\x65\x83\x93\x83\x7C\x82\xCD\x8A\x65\x83\x67\x83\x89\x83\x62\x83\x4E\x82\xC5\x93\xAF\x88\xEA\x82\xC5\x82\xC8\x82\xAF\x82\xEA\x82\xCE\x82\xC8\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81\x42");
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
