#include "uRtttl.h"

#include <cstddef>
#include <string>
#include <vector>

#include "uMidiFile.h"
#include "uQktFormat.h"

namespace {

// RTTTL's durations, each a fraction of a whole note; a dot adds half.
constexpr int kDurations[] = {1, 2, 4, 8, 16, 32};
// The octaves RTTTL names; octave 4 starts at middle c, MIDI key 60.
constexpr int kLowestOctave = 4;
constexpr int kHighestOctave = 7;
constexpr int kKeysPerOctave = 12;
constexpr int KeyOctave(int key) { return key / kKeysPerOctave - 1; }

constexpr const char* kNoteNames[] = {"c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"};

// A note or rest as RTTTL writes it: key -1 for a rest.
struct TToken {
  int key = -1;
  int duration = 4;
  bool dotted = false;
};

// The duration that lasts ticks; false when there is none.
bool DurationOf(long ticks, int& duration, bool& dotted) {
  for (int d : kDurations) {
    const int plain = qkt::kWholeNote / d;
    if (ticks == plain || (plain % 2 == 0 && ticks == plain + plain / 2)) {
      duration = d;
      dotted = ticks != plain;
      return true;
    }
  }
  return false;
}

bool Refuse(TRtttlRefusal& refusal, TRtttlFault fault, int voice, long tick = 0, int note = 0, long ticks = 0) {
  refusal.fault = fault;
  refusal.voice = voice;
  refusal.tick = tick;
  refusal.note = note;
  refusal.ticks = ticks;
  return false;
}

bool HasNotes(const TVoice& voice) {
  for (const TMelodyEvent& e : voice.events) {
    if (!e.rest) return true;
  }
  return false;
}

// The voice written: the one picked, else the first with notes, else the
// first.
int ChosenVoice(const TMelody& melody, int picked) {
  if (picked >= 0) return picked;
  const std::vector<int> sounding = RtttlVoices(melody);
  return sounding.empty() ? 0 : sounding.front();
}

// The voice RTTTL gets; false with refusal set.
bool PickVoice(const TMelody& melody, int picked, int& voice, TRtttlRefusal& refusal) {
  const int count = static_cast<int>(melody.voices.size());
  refusal.voices = count;
  if (count == 0) return Refuse(refusal, TRtttlFault::kNoVoice, picked);
  if (picked >= count) return Refuse(refusal, TRtttlFault::kNoSuchVoice, picked);
  voice = ChosenVoice(melody, picked);
  return true;
}

// The voice's tokens: tied notes of one pitch joined, rests joined and
// split largest first; false with refusal set.
bool Tokens(const TVoice& voice, int index, std::vector<TToken>& tokens, TRtttlRefusal& refusal) {
  const std::vector<TMelodyEvent>& events = voice.events;
  long tick = 0;
  for (std::size_t i = 0; i < events.size();) {
    const long start = tick;
    long ticks = events[i].ticks;  // a run of rests may be long
    std::size_t next = i + 1;
    if (events[i].rest) {
      // Silence splits without a sound changing.
      while (next < events.size() && events[next].rest) ticks += events[next++].ticks;
      long left = ticks;
      while (left > 0) {
        TToken rest;
        long take = 0;
        for (long t = 3 * qkt::kWholeNote / 2; t > 0 && take == 0; --t) {
          if (t <= left && DurationOf(t, rest.duration, rest.dotted)) take = t;
        }
        if (take == 0) return Refuse(refusal, TRtttlFault::kRestLength, index, start, 0, ticks);
        tokens.push_back(rest);
        left -= take;
      }
    } else {
      // A tie into the same pitch holds the note; into another it is a
      // new note, as our MIDI files play it.
      const int note = events[i].note;
      while (events[next - 1].tied && next < events.size() && !events[next].rest && events[next].note == note) {
        ticks += events[next++].ticks;
      }
      const int key = note + kMidiNoteOffset;
      const int octave = KeyOctave(key);
      if (octave < kLowestOctave || octave > kHighestOctave) {
        return Refuse(refusal, TRtttlFault::kNoteRange, index, start, note, ticks);
      }
      TToken token;
      token.key = key;
      if (!DurationOf(ticks, token.duration, token.dotted)) {
        return Refuse(refusal, TRtttlFault::kNoteLength, index, start, note, ticks);
      }
      tokens.push_back(token);
    }
    for (; i < next; ++i) tick += events[i].ticks;
  }
  return true;
}

std::size_t Digits(int n) { return std::to_string(n).size(); }

// The defaults that make the text shortest; of two as short, the usual
// d=4 and o=5 first.
void ChooseDefaults(const std::vector<TToken>& tokens, int& duration, int& octave) {
  std::size_t best = static_cast<std::size_t>(-1);
  for (int d : {4, 8, 2, 16, 1, 32}) {
    std::size_t length = Digits(d);
    for (const TToken& t : tokens) length += t.duration == d ? 0 : Digits(t.duration);
    if (length < best) {
      best = length;
      duration = d;
    }
  }
  best = static_cast<std::size_t>(-1);
  for (int o : {5, 6, 4, 7}) {
    std::size_t length = 0;
    for (const TToken& t : tokens) length += t.key >= 0 && KeyOctave(t.key) != o ? 1 : 0;
    if (length < best) {
      best = length;
      octave = o;
    }
  }
}

// One blank for any run of blanks, none at the ends.
void AppendNameCharacter(std::string& name, char c) {
  if (c == ' ' && (name.empty() || name.back() == ' ')) return;
  if (name.size() < kMaxRtttlName) name += c;
}

// The ASCII letters and digits of text, and a blank between words; of
// CP932 text also the full-width ones (Ａ, ｚ, ０) as their ASCII. Other
// text is UTF-8 (a file's name), whose other characters' bytes are all
// above ASCII.
std::string AsciiName(std::string_view text, bool cp932) {
  std::string name;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool lead = cp932 && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC));
    if (lead && i + 1 < text.size()) {
      const int code = c << 8 | static_cast<unsigned char>(text[++i]);
      if (code >= 0x824F && code <= 0x8258) AppendNameCharacter(name, static_cast<char>('0' + code - 0x824F));
      if (code >= 0x8260 && code <= 0x8279) AppendNameCharacter(name, static_cast<char>('A' + code - 0x8260));
      if (code >= 0x8281 && code <= 0x829A) AppendNameCharacter(name, static_cast<char>('a' + code - 0x8281));
      if (code == 0x8140) AppendNameCharacter(name, ' ');
      continue;
    }
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      AppendNameCharacter(name, static_cast<char>(c));
    } else if (c == '\t' || (c >= ' ' && c < 0x7F)) {
      AppendNameCharacter(name, ' ');  // punctuation, ':' and ',' among them, parts words
    }
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

}  // namespace

std::vector<int> RtttlVoices(const TMelody& melody) {
  std::vector<int> sounding;
  for (std::size_t v = 0; v < melody.voices.size(); ++v) {
    if (HasNotes(melody.voices[v])) sounding.push_back(static_cast<int>(v));
  }
  return sounding;
}

TRtttlLeftOut RtttlLeftOut(const TMelody& melody, const TRtttlOptions& options) {
  TRtttlLeftOut left;
  left.voice = ChosenVoice(melody, options.voice);
  for (int v : RtttlVoices(melody)) {
    if (v != left.voice) left.voices.push_back(v);
  }
  return left;
}

std::string RtttlName(std::string_view title, std::string_view fallbackName) {
  if (std::string name = AsciiName(title, true); !name.empty()) return name;
  std::string_view file = fallbackName;
  if (const std::size_t slash = file.find_last_of('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  if (const std::size_t dot = file.rfind('.'); dot != std::string_view::npos && dot > 0) file = file.substr(0, dot);
  if (std::string name = AsciiName(file, false); !name.empty()) return name;
  return "melody";
}

bool RtttlText(const TMelody& melody, const TRtttlOptions& options, std::string& text, TRtttlRefusal& refusal) {
  refusal = TRtttlRefusal();
  int index = 0;
  if (!PickVoice(melody, options.voice, index, refusal)) return false;
  const TVoice& voice = melody.voices[static_cast<std::size_t>(index)];
  std::vector<TToken> tokens;
  if (!Tokens(voice, index, tokens, refusal)) return false;
  if (tokens.empty()) return Refuse(refusal, TRtttlFault::kEmptyVoice, index);
  int duration = 4;
  int octave = 5;
  ChooseDefaults(tokens, duration, octave);
  text = RtttlName(melody.title, options.fallbackName) + ":d=" + std::to_string(duration) +
         ",o=" + std::to_string(octave) + ",b=" + std::to_string(voice.tempo) + ":";
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const TToken& t = tokens[i];
    if (i > 0) text += ',';
    if (t.duration != duration) text += std::to_string(t.duration);
    text += t.key < 0 ? "p" : kNoteNames[t.key % kKeysPerOctave];
    if (t.dotted) text += '.';
    if (t.key >= 0 && KeyOctave(t.key) != octave) text += std::to_string(KeyOctave(t.key));
  }
  text += '\n';
  return true;
}
