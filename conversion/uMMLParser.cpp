// The parser and the phone's capability check: the commands of one track
// line -> note events, two bytes each, back to back:
//
//   byte 0   note number 0..95, bit 7 the tie flag (kTieFlag); or kRestMarker
//   byte 1   length in ticks, 1..192
//
// Commands change the converter's running state as they come (FOctave,
// FDefaultLength, FTempo). The first error ends the line with its code; the
// events and the state that the commands before it made are kept.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "uMMLCnv.h"
#include "uMMLScanner.h"
#include "uQktFormat.h"

namespace {

constexpr int kMaxNoteNumber = qkt::NoteNumber(qkt::kHighestOctave, qkt::kOctaveSemitones - 1);
using qkt::kHighestOctave;
using qkt::kLowestOctave;
constexpr int kMaxLength = qkt::kWholeNote;
constexpr uint8_t kEveryLength = 0x80;  // in a mask: every length of the class

// The ticks of each length number 1..255: 192 div the number.
struct TTicks {
  int16_t of[256];
};
constexpr TTicks MakeTicks() {
  TTicks t{};
  for (int n = 1; n < 256; ++n) t.of[n] = static_cast<int16_t>(kMaxLength / n);  // 0 has none
  return t;
}
constexpr TTicks kTicks = MakeTicks();

// The capability masks sort lengths into three classes that share none:
// plain (3, 6 ... 192), dotted (9 ... 144, half as long again as a plain
// one) and triplet (1, 2 ... 64, a third of a plain one). A length's bit in
// its class's mask is 192 div the plain note it belongs to.
enum TLengthClassKind : uint8_t { kNoClass, kPlain, kDotted, kTriplet };
struct TLengthClass {
  TLengthClassKind kind = kNoClass;
  uint8_t bit = 0;
};
struct TLengthClasses {
  TLengthClass of[qkt::kWholeNote + 1];
};
constexpr TLengthClasses MakeLengthClasses() {
  TLengthClasses t{};
  for (int plain = 3; plain <= qkt::kWholeNote; plain *= 2) {
    const auto bit = static_cast<uint8_t>(qkt::kWholeNote / plain);
    t.of[plain] = {kPlain, bit};
    if (plain >= 6 && plain <= 96) t.of[plain + plain / 2] = {kDotted, bit};
    t.of[plain / 3] = {kTriplet, bit};
  }
  return t;
}
constexpr TLengthClasses kLengthClasses = MakeLengthClasses();

// Whether a kind's masks let length through.
bool IsSupportedBy(const TLengthMasks& masks, int length) {
  if (length < 0 || length > qkt::kWholeNote) return false;
  const TLengthClass lengthClass = kLengthClasses.of[length];
  // A length of no class meets the first mask, which is 0.
  return (masks[lengthClass.kind] & (lengthClass.bit | kEveryLength)) != 0;
}

// Events are given room a line's worth at a time, up to this many.
constexpr std::size_t kEventsAtATime = 1024;
// A sink takes the events when the buffer holds this many.
constexpr std::size_t kEventsBeforeEncoding = 8 * kEventsAtATime;

// What one ParseLine call works on. Events are written through out, into
// room made in the event buffer ahead of them, so that each is two stores;
// the buffer's bytes past the events are room, kept for the next line.
struct TParseState {
  TMMLConv& conv;
  std::string& events;
  TLinePlaces* places;
  std::vector<TSpan>* eventPlaces;  // when the events' places are asked for
  std::size_t* written;             // gets where the events end
  TMMLConv::TEventSink* sink;       // takes the events as the buffer fills, when set
  std::size_t first = 0;            // where the line's events start in the buffer
  char* out = nullptr;
  char* end = nullptr;  // of the room
  // The running state and the limits, taken from the converter when the
  // line starts; the parser is the only one to change them meanwhile, and
  // gives the state back when the line ends.
  int32_t octave = conv.FOctave;
  int32_t defaultLength = conv.FDefaultLength;
  int transpose = conv.FTranspose;
  // The note number of the octave's C, transposed: kept as the octave
  // changes, so that a note adds only its semitone and sign.
  int octaveBase = qkt::NoteNumber(octave, 0) + transpose;
  // The notes that pass both pitch checks at once.
  int lowestNote = conv.FMinNote;
  int highestNote = std::min(int{conv.FMaxNote}, kMaxNoteNumber);
  const uint8_t* supported = nullptr;  // TMMLConv::FSupported's

  void SetOctave(int32_t to) {
    octave = to;
    octaveBase = qkt::NoteNumber(octave, 0) + transpose;
  }

  void MakeRoom(std::size_t at, std::size_t events) {
    if (this->events.size() < at + 2 * events) this->events.resize(at + 2 * events);
    out = &this->events[at];
    end = this->events.data() + this->events.size();
  }
  void MoreRoom(std::size_t events) {
    auto used = static_cast<std::size_t>(out - this->events.data());
    if (sink != nullptr && used - first >= 2 * kEventsBeforeEncoding) {
      sink->Take(this->events.data() + first, (used - first) / 2);
      used = first;
    }
    MakeRoom(used, events);
  }
  void Close() {
    *written = static_cast<std::size_t>(out - events.data());
    conv.FOctave = octave;
    conv.FDefaultLength = defaultLength;
  }
};


// length -> number ['.'] ; in ticks: 192 div the number, the default
// length for no number (or 0), and half as much again for the dot.
int ReadLength(const TParseState& state, const TCommand& command) {
  const int defaultLength = state.defaultLength;
  const int ticks = command.number >= 0 ? kTicks.of[command.number] : -kMaxLength;  // 256 and up
  const int length = command.number == 0 ? defaultLength : ticks;
  return length + static_cast<int>(command.dot) * (length / 2);
}

bool IsValidLength(int length) { return length >= 1 && length <= kMaxLength; }

inline void AppendEvent(TParseState& state, uint8_t byte0, uint8_t byte1, const TCommand& command) {
  if (state.out == state.end) state.MoreRoom(kEventsAtATime);
  state.out[0] = static_cast<char>(byte0);
  state.out[1] = static_cast<char>(byte1);
  state.out += 2;
  if (state.eventPlaces != nullptr) state.eventPlaces->push_back({command.offset, command.length});
}

// Whether the phone plays a note (bit 0) or a rest (bit 1) of length.
int CheckLength(const TParseState& state, int length, uint8_t bit) {
  if (!IsValidLength(length)) return kInvalidLength;
  return (state.supported[length] & bit) == 0 ? kLengthNotSupported : kSuccess;
}

// note -> letter ['+'|'-'] length ['&']
// The pitch is judged before the length, so a note that is wrong in both
// ways fails for its pitch.
int ReadNote(TParseState& state, const TCommand& command) {
  const int note = state.octaveBase + LetterSemitone(command.letter) + command.sign;
  if (note < state.lowestNote || note > state.highestNote) {
    if (note < 0 || note > kMaxNoteNumber) return kPitchOutOfRange;
    return kPitchNotSupported;
  }
  const int length = ReadLength(state, command);
  if (const int rc = CheckLength(state, length, 1); rc != kSuccess) return rc;
  const uint8_t byte0 = static_cast<uint8_t>(note) | (command.tie ? kTieFlag : 0);
  AppendEvent(state, byte0, static_cast<uint8_t>(length), command);
  return kSuccess;
}

// rest -> 'r' length
int ReadRest(TParseState& state, const TCommand& command) {
  const int length = ReadLength(state, command);
  if (const int rc = CheckLength(state, length, 2); rc != kSuccess) return rc;
  AppendEvent(state, kRestMarker, static_cast<uint8_t>(length), command);
  return kSuccess;
}

// The commands that change the running state and write no event.
int ReadOctave(TParseState& state, const TCommand& command) {  // octave -> 'o' number
  if (command.number < kLowestOctave || command.number > kHighestOctave) return kPitchOutOfRange;
  state.SetOctave(command.number);
  return kSuccess;
}

int ReadDefault(TParseState& state, const TCommand& command) {  // default -> 'l' length
  const int length = ReadLength(state, command);
  if (!IsValidLength(length)) return kInvalidLength;
  state.defaultLength = length;  // the first note that uses it is checked
  return kSuccess;
}

void ReadTempo(TParseState& state, const TCommand& command) {  // tempo -> 't' number
  state.conv.FTempo = command.number;  // Compile judges it per block
  if (state.places != nullptr) {
    state.places->hasTempo = true;
    state.places->tempo = {command.offset, command.length};
  }
}

}  // namespace

int TMMLConv::ParseLine(std::string_view text, std::string& events, TLinePlaces* places) {
  std::size_t written = 0;
  const int rc = ParseLineAt(text, events, events.size(), &written, places);
  events.resize(written);
  return rc;
}

int TMMLConv::ParseLineAt(std::string_view text, std::string& events, std::size_t at, std::size_t* written,
                          TLinePlaces* places, TEventSink* sink, bool inSource) {
  // A source list's line is followed by a byte from 0 to 32, mostly, and
  // is then read where it stands, however long; any other text is read
  // from a copy with zeros after it.
  if (!inSource) {
    FLineText.assign(text.data(), text.size());
    FLineText.append(scan::kTextPadding, '\0');
  }
  const TStretchLine line{text};
  return ParseLinesAt(&line, 1, inSource ? nullptr : FLineText.data(), events, at, written, places, sink, nullptr);
}

int TMMLConv::ParseLinesAt(const TStretchLine* lines, std::size_t count, const char* copy, std::string& events,
                           std::size_t at, std::size_t* written, TLinePlaces* places, TEventSink* sink,
                           std::size_t* tempoLine) {
  TParseState state{*this, events, places,
                    places != nullptr && places->withEvents ? &places->events : nullptr, written, sink, at};
  state.supported = SupportedLengths().of.data();
  // Each note or rest takes a byte of text at least.
  state.MakeRoom(at, std::min(lines[0].text.size(), kEventsAtATime));
  // The first error ends the line; the command it is about is its place.
  const auto Fail = [&](int rc, const TCommand& command) {
    if (places != nullptr) places->failed = {command.offset, command.length};
    state.Close();
    return rc;
  };
  // The scanner reads the text without asking where it ends at every
  // byte: each reader stops at a byte from 0 to 32 and looks one byte past
  // it at most, and only a run of blanks is held to the text's size.
  // Lines of a run go on from one another as one text would.
  for (std::size_t k = 0; k < count; ++k) {
    const std::string_view text = lines[k].text;
    const std::size_t size = text.size();
    const scan::TPaddedText padded{copy != nullptr ? copy : text.data()};
    // line -> command* (';' | end)
    // The kind of each command is looked up once, by its first byte; the
    // scanner's reader of that kind then takes in its parts.
    for (std::size_t cursor = 0;;) {
      // Blanks stand between most commands and do nothing: passed over first.
      cursor = scan::BlankEnd(padded, cursor, size);
      if (cursor == size) break;
      const TCommandKind kind = CommandKindOf(padded[cursor]);
      if (kind == TCommandKind::kNote) {  // most commands are notes
        const TCommand note = scan::Note(padded, cursor);
        if (const int rc = ReadNote(state, note); rc != kSuccess) return Fail(rc, note);
        cursor += note.length;
        continue;
      }
      if (kind == TCommandKind::kRest) {  // and most others rests: asked before the rare ones
        const TCommand rest = scan::Lengthed(kind, padded, cursor);
        if (const int rc = ReadRest(state, rest); rc != kSuccess) return Fail(rc, rest);
        cursor += rest.length;
        continue;
      }
      switch (kind) {
        case TCommandKind::kEnd:
        case TCommandKind::kComment:
          cursor = size;
          break;
        case TCommandKind::kBlank:
        case TCommandKind::kNote:
        case TCommandKind::kRest:
          break;  // taken above
        case TCommandKind::kDefault: {
          const TCommand length = scan::Lengthed(kind, padded, cursor);
          if (const int rc = ReadDefault(state, length); rc != kSuccess) return Fail(rc, length);
          cursor += length.length;
          continue;
        }
        case TCommandKind::kOctave: {
          const TCommand octave = scan::Numbered(kind, padded, cursor);
          if (const int rc = ReadOctave(state, octave); rc != kSuccess) return Fail(rc, octave);
          cursor += octave.length;
          continue;
        }
        case TCommandKind::kTempo: {
          const TCommand tempo = scan::Numbered(kind, padded, cursor);
          ReadTempo(state, tempo);
          cursor += tempo.length;
          continue;
        }
        case TCommandKind::kIgnored: {  // a number the phone has no use for
          const TCommand ignored = scan::Numbered(kind, padded, cursor);
          cursor += ignored.length;
          continue;
        }
        // "<" and ">" stop at the octaves there are instead of failing.
        case TCommandKind::kOctaveDown:
          state.SetOctave(std::max(state.octave - 1, kLowestOctave));
          ++cursor;
          continue;
        case TCommandKind::kOctaveUp:
          state.SetOctave(std::min(state.octave + 1, kHighestOctave));
          ++cursor;
          continue;
        case TCommandKind::kUnknown:
          return Fail(kUnknownCommand, ScanCommand(text, cursor));
      }
      if (cursor == size) break;
    }
    if (tempoLine != nullptr && places->hasTempo) {
      *tempoLine = k;
      places->hasTempo = false;
    }
  }
  state.Close();
  return kSuccess;
}

const TMMLConv::TSupportedLengths& TMMLConv::SupportedLengths() {
  // Asked for by every line: one word to compare.
  const uint64_t masks = uint64_t{FNoteLengths} | uint64_t{FNoteDotted} << 8 | uint64_t{FNoteTriplets} << 16 |
                         uint64_t{FRestLengths} << 24 | uint64_t{FRestDotted} << 32 |
                         uint64_t{FRestTriplets} << 40;
  if (FSupported.masks == masks) return FSupported;
  const TLengthMasks noteMasks = LengthMasks(false);
  const TLengthMasks restMasks = LengthMasks(true);
  // Only the lengths of a class can pass: a new converter makes the table
  // once, and the live check makes a few.
  FSupported.of.fill(0);
  for (int plain = 3; plain <= kMaxLength; plain *= 2) {
    for (const int length : {plain, plain + plain / 2, plain / 3}) {
      if (length > kMaxLength) continue;
      FSupported.of[length] = static_cast<uint8_t>((IsSupportedBy(noteMasks, length) ? 1 : 0) |
                                                   (IsSupportedBy(restMasks, length) ? 2 : 0));
    }
  }
  FSupported.masks = masks;
  return FSupported;
}

TLengthMasks TMMLConv::LengthMasks(bool rest) const {
  return {0, rest ? FRestLengths : FNoteLengths, rest ? FRestDotted : FNoteDotted,
          rest ? FRestTriplets : FNoteTriplets};
}

bool TMMLConv::IsSupportedLength(int length, bool rest) const { return IsSupportedBy(LengthMasks(rest), length); }
