#include "uMidiFile.h"

#include <algorithm>
#include <iterator>
#include <tuple>
#include <utility>

#include "uQktFormat.h"

namespace {

// Ticks map 1:1 to MIDI ticks: a quarter note is as long in both.
constexpr int kPulsesPerQuarter = qkt::kQuarterNote;
constexpr int kVelocity = 100;
// A melody file with no block names no tempo: take the one it leaves out.
constexpr int kDefaultTempo = qkt::kTempoWithoutCode;
// The melodic channels; 9 is the drums in General MIDI. More voices than
// channels share them in turn.
constexpr int kChannels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15};

// The reader's place in the file, bounded by the end of the chunk it is in.
class TBytes {
 public:
  TBytes(std::string_view bytes, std::size_t base) : bytes_(bytes), base_(base) {}

  bool AtEnd() const { return at_ >= bytes_.size(); }
  std::size_t Left() const { return bytes_.size() - at_; }
  std::size_t Offset() const { return base_ + at_; }
  unsigned char Peek() const { return static_cast<unsigned char>(bytes_[at_]); }
  unsigned char Next() { return static_cast<unsigned char>(bytes_[at_++]); }
  std::string_view Take(std::size_t n) {
    const std::string_view s = bytes_.substr(at_, n);
    at_ += s.size();
    return s;
  }
  /// A big-endian number of n bytes; false when fewer are left.
  bool Number(int n, uint32_t& value) {
    if (Left() < static_cast<std::size_t>(n)) return false;
    value = 0;
    for (int i = 0; i < n; ++i) value = value << 8 | Next();
    return true;
  }
  // varlen -> (0x80..0xFF){0,3} 0x00..0x7F: 28 bits at most
  bool VarLen(uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      if (AtEnd()) return false;
      const unsigned char c = Next();
      value = value << 7 | (c & 0x7F);
      if ((c & 0x80) == 0) return true;
    }
    return false;
  }

  bool Fail(TMidiReadError& error, TMidiFault fault, int64_t first = 0, int64_t second = 0) const {
    error = {fault, Offset(), first, second};
    return false;
  }

 private:
  std::string_view bytes_;
  std::size_t base_;
  std::size_t at_ = 0;
};

// The data bytes a channel message of status carries.
int DataBytes(unsigned char status) {
  const int kind = status >> 4;
  return kind == 0xC || kind == 0xD ? 1 : 2;
}

// The notes sounding in one track, by channel and key: a note-on of a key
// already sounding ends the earlier note there, so overlaps of one pitch
// become notes one after the other. Notes are listed as they start, and
// each is given its end when it comes.
class TOpenNotes {
 public:
  TOpenNotes(uint16_t track, std::vector<TMidiNote>& out) : track_(track), out_(out) {
    std::fill(std::begin(sounding_), std::end(sounding_), kSilent);
  }

  void On(int64_t tick, uint8_t channel, uint8_t key) {
    Off(tick, channel, key);
    sounding_[channel * 128 + key] = out_.size();
    out_.push_back({tick, tick, track_, channel, key});
    ++count_;
  }
  void Off(int64_t tick, uint8_t channel, uint8_t key) {
    std::size_t& note = sounding_[channel * 128 + key];
    if (note == kSilent) return;  // a note-off with no note: nothing to end
    out_[note].end = tick;
    note = kSilent;
    --count_;
  }
  /// Ends every note still sounding at tick; how many there were.
  int EndAll(int64_t tick) {
    const int n = count_;
    for (int i = 0; i < 16 * 128 && count_ > 0; ++i) {
      Off(tick, static_cast<uint8_t>(i / 128), static_cast<uint8_t>(i % 128));
    }
    return n;
  }

 private:
  static constexpr std::size_t kSilent = static_cast<std::size_t>(-1);
  std::size_t sounding_[16 * 128];  // index into out_ of the note sounding
  int count_ = 0;
  uint16_t track_;
  std::vector<TMidiNote>& out_;
};

// track -> event* ; event -> varlen delta (channel | meta | sysex)
// channel -> [status 0x80..0xEF] data{1,2}   (no status: the last one, running)
// meta -> 0xFF type varlen bytes ; sysex -> (0xF0 | 0xF7) varlen bytes
// A track's notes go to track, its times count from start: in format 2,
// track 0 and the end of the sequence before. number, from 0, is the
// chunk's place in the file, for warnings.
// With clip, a byte of 0x80 or more where a data byte belongs is read as
// that data byte, 127, as other readers do.
bool ReadTrack(TBytes& r, uint16_t track, int64_t start, uint32_t number, TMidiFile& file, TMidiReadError& error,
               bool clip = false) {
  int64_t tick = start;
  unsigned char running = 0;
  std::string name;
  const std::size_t first = file.notes.size();
  TOpenNotes open(track, file.notes);
  bool ended = false;
  while (!r.AtEnd() && !ended) {
    uint32_t delta = 0;
    if (!r.VarLen(delta)) return r.Fail(error, TMidiFault::kLongDelta);
    tick += delta;
    if (tick > kMaxMidiTick) return r.Fail(error, TMidiFault::kTooLate, kMaxMidiTick);
    if (r.AtEnd()) return r.Fail(error, TMidiFault::kNoEvent);
    unsigned char status = r.Peek();
    if (status == 0xFF || status == 0xF0 || status == 0xF7) {
      r.Next();
      unsigned char type = 0;
      if (status == 0xFF) {
        if (r.AtEnd()) return r.Fail(error, TMidiFault::kNoMetaType);
        type = r.Next();
      }
      uint32_t length = 0;
      if (!r.VarLen(length)) return r.Fail(error, TMidiFault::kLongLength);
      if (length > r.Left()) return r.Fail(error, TMidiFault::kEventTooLong, length);
      const std::string_view data = r.Take(length);
      if (status != 0xFF) continue;  // system exclusive: nothing for a melody
      if (type == 0x2F) {
        ended = true;
      } else if (type == 0x51 && data.size() == 3) {
        const int micros = static_cast<unsigned char>(data[0]) << 16 |
                           static_cast<unsigned char>(data[1]) << 8 | static_cast<unsigned char>(data[2]);
        if (micros > 0) file.tempos.push_back({tick, micros});
      } else if (type == 0x58 && data.size() >= 2) {
        // nn dd cc bb: the denominator a power of two; a meter of no beats,
        // or of notes shorter than a 64th, is no bar anyone plays.
        const int numerator = static_cast<unsigned char>(data[0]);
        const int power = static_cast<unsigned char>(data[1]);
        if (numerator > 0 && power <= 6) file.meters.push_back({tick, numerator, 1 << power});
      } else if (type == 0x03 && name.empty()) {
        name = std::string(data);
      }
      continue;
    }
    if (status >= 0xF0) return r.Fail(error, TMidiFault::kSystemMessage);
    if (status >= 0x80) {
      running = status;
      r.Next();
    } else if (running == 0) {
      return r.Fail(error, TMidiFault::kNoStatus);
    }
    unsigned char data[2] = {0, 0};
    for (int i = 0; i < DataBytes(running); ++i) {
      if (r.AtEnd()) return r.Fail(error, TMidiFault::kNoData);
      if (r.Peek() >= 0x80 && !clip) return r.Fail(error, TMidiFault::kDataTooHigh);
      data[i] = std::min<unsigned char>(r.Next(), 0x7F);
    }
    const auto channel = static_cast<uint8_t>(running & 0x0F);
    const int kind = running >> 4;
    // A note-on of velocity 0 is a note-off, so that running status can go on.
    if (kind == 0x9 && data[1] > 0) {
      open.On(tick, channel, data[0]);
    } else if (kind == 0x8 || kind == 0x9) {
      open.Off(tick, channel, data[0]);
    }
  }
  if (open.EndAll(tick) > 0) {
    file.warnings.push_back({TMidiNotice::kNotesEnded, number + 1});
  }
  if (!ended) file.warnings.push_back({TMidiNotice::kNoEndOfTrack, number + 1});
  // Notes of one start, in the order of channel and key.
  const auto byPlace = [](const TMidiNote& a, const TMidiNote& b) {
    return std::tie(a.channel, a.key, a.end) < std::tie(b.channel, b.key, b.end);
  };
  for (auto run = file.notes.begin() + static_cast<std::ptrdiff_t>(first); run != file.notes.end();) {
    auto next = run + 1;
    while (next != file.notes.end() && next->start == run->start) ++next;
    if (next - run > 1) std::sort(run, next, byPlace);
    run = next;
  }
  file.trackNames.push_back(name);
  file.endTick = std::max(file.endTick, tick);
  return true;
}

// What a file held before a track was read into it, which only adds to it:
// so that the track can be read again.
class TTrackMark {
 public:
  explicit TTrackMark(const TMidiFile& file)
      : notes_(file.notes.size()), tempos_(file.tempos.size()), meters_(file.meters.size()),
        names_(file.trackNames.size()), warnings_(file.warnings.size()), endTick_(file.endTick) {}

  void Undo(TMidiFile& file) const {
    file.notes.resize(notes_);
    file.tempos.resize(tempos_);
    file.meters.resize(meters_);
    file.trackNames.resize(names_);
    file.warnings.resize(warnings_);
    file.endTick = endTick_;
  }
  /// Whether the track read since had its end-of-track event, as its last.
  bool EndedAsATrackDoes(const TMidiFile& file) const {
    return std::none_of(file.warnings.begin() + static_cast<std::ptrdiff_t>(warnings_), file.warnings.end(),
                        [](const TMidiWarning& w) { return w.notice == TMidiNotice::kNoEndOfTrack; });
  }

 private:
  std::size_t notes_, tempos_, meters_, names_, warnings_;
  int64_t endTick_;
};

// A RIFF wrapper's "data" chunk, the MIDI file inside.
// rmid -> "RIFF" length "RMID" (id length bytes [pad])*
bool Unwrap(std::string_view bytes, std::string_view& smf, std::size_t& base, TMidiReadError& error) {
  TBytes r(bytes, 0);
  r.Take(12);
  while (r.Left() >= 8) {
    const std::string_view id = r.Take(4);
    uint32_t length = 0;
    // RIFF numbers are little-endian.
    for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(r.Next()) << (8 * i);
    if (id == "data") {
      if (length > r.Left()) return r.Fail(error, TMidiFault::kDataChunkTooLong, length);
      base = r.Offset();
      smf = r.Take(length);
      return true;
    }
    if (length > r.Left()) break;
    r.Take(length + (length & 1));
  }
  return r.Fail(error, TMidiFault::kNoDataChunk);
}


// A track's events, written as they come: each a delta time since the one
// before, as a variable-length number, then its bytes.
class TTrack {
 public:
  void Add(int64_t pulses, std::initializer_list<unsigned char> bytes) {
    int64_t delta = pulses - last_;
    last_ = pulses;
    // A delta time holds 28 bits: a longer wait goes on through text events
    // of no text, which every reader takes and none plays.
    for (; delta > kMaxDelta; delta -= kMaxDelta) {
      Delta(kMaxDelta);
      data_ += "\xFF\x01";
      data_ += '\0';
    }
    Delta(delta);
    for (unsigned char b : bytes) data_ += static_cast<char>(b);
  }
  /// The tick of the latest event.
  int64_t Last() const { return last_; }
  /// The whole chunk, "MTrk", its length and the events, ended.
  std::string Chunk() {
    Add(last_, {0xFF, 0x2F, 0x00});  // end of track
    return "MTrk" + BigEndian(data_.size(), 4) + data_;
  }

  static std::string BigEndian(std::size_t value, int bytes) {
    std::string s;
    for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((value >> (8 * i)) & 0xFF);
    return s;
  }

 private:
  static constexpr int64_t kMaxDelta = 0x0FFFFFFF;

  // delta, 0..kMaxDelta, as 7 bits a byte, the first ones flagged.
  void Delta(int64_t delta) {
    unsigned char number[4];
    int n = 0;
    do {
      number[n++] = static_cast<unsigned char>(delta & 0x7F);
      delta >>= 7;
    } while (delta > 0);
    while (n > 1) data_ += static_cast<char>(number[--n] | 0x80);
    data_ += static_cast<char>(number[0]);
  }

  std::string data_;
  int64_t last_ = 0;
};

// The notes of voice into track on channel: tied notes of one pitch become
// one note, a tie to another pitch ends the note where the next begins.
void AddVoice(TTrack& track, const TVoice& voice, int channel) {
  int64_t pulses = 0;
  bool sounding = false;  // a note of pitch is on, tied on to this event
  int pitch = 0;
  const auto on = static_cast<unsigned char>(0x90 | channel);
  const auto off = static_cast<unsigned char>(0x80 | channel);
  for (std::size_t i = 0; i < voice.events.size(); ++i) {
    const TMelodyEvent& event = voice.events[i];
    const int64_t start = pulses;
    pulses += event.ticks;
    if (event.rest) continue;
    const int note = event.note + kMidiNoteOffset;
    if (sounding && note != pitch) {
      track.Add(start, {off, static_cast<unsigned char>(pitch), 0});
      sounding = false;
    }
    if (!sounding) track.Add(start, {on, static_cast<unsigned char>(note), kVelocity});
    sounding = true;
    pitch = note;
    const bool tiedOn = event.tied && i + 1 < voice.events.size() && !voice.events[i + 1].rest;
    if (!tiedOn) {
      track.Add(pulses, {off, static_cast<unsigned char>(pitch), 0});
      sounding = false;
    }
  }
}

}  // namespace

bool LooksLikeMidi(std::string_view bytes) {
  return bytes.substr(0, 4) == "MThd" ||
         (bytes.substr(0, 4) == "RIFF" && bytes.size() >= 12 && bytes.substr(8, 4) == "RMID");
}

// file -> "MThd" length(>= 6) format tracks division [extra] chunk*
// chunk -> "MTrk" length track | id length bytes   (other chunks skipped)
bool ReadMidi(std::string_view bytes, TMidiFile& file, TMidiReadError& error) {
  file = TMidiFile();
  error = TMidiReadError();
  if (bytes.size() > kMaxMidiBytes) {
    error = {TMidiFault::kTooLarge, 0, static_cast<int64_t>(bytes.size()), static_cast<int64_t>(kMaxMidiBytes)};
    return false;
  }
  std::size_t base = 0;
  if (bytes.substr(0, 4) == "RIFF") {
    if (!LooksLikeMidi(bytes)) {
      error = {TMidiFault::kRiffNotRmid, 0, 0, 0};
      return false;
    }
    if (!Unwrap(bytes, bytes, base, error)) return false;
  }
  TBytes r(bytes, base);
  if (r.Take(4) != "MThd") return r.Fail(error, TMidiFault::kNoHeader);
  uint32_t headerLength = 0;
  uint32_t format = 0;
  uint32_t tracks = 0;
  uint32_t division = 0;
  if (!r.Number(4, headerLength) || headerLength < 6 || headerLength > r.Left()) {
    return r.Fail(error, TMidiFault::kHeaderTooShort);
  }
  r.Number(2, format);
  r.Number(2, tracks);
  r.Number(2, division);
  r.Take(headerLength - 6);
  if (format > 2) return r.Fail(error, TMidiFault::kUnknownFormat, format);
  if (division & 0x8000) return r.Fail(error, TMidiFault::kSmpteTime);
  if (division == 0) return r.Fail(error, TMidiFault::kNoDivision);
  if (tracks == 0) return r.Fail(error, TMidiFault::kNoTracks);
  file.format = static_cast<int>(format);
  file.division = static_cast<int>(division);
  // Format 2 holds sequences (patterns) one after the other: each starts
  // where the one before ends, and all are one track's notes, so that a
  // voice goes on from pattern to pattern.
  const bool inTurn = format == 2;
  if (inTurn && tracks > 1) {
    file.warnings.push_back({TMidiNotice::kSequencesInTurn, tracks});
  }
  uint32_t read = 0;
  while (read < tracks) {
    if (r.Left() < 8) {
      return r.Fail(error, r.AtEnd() ? TMidiFault::kFileEnds : TMidiFault::kTrackCut, read + 1, tracks);
    }
    const std::string_view id = r.Take(4);
    uint32_t length = 0;
    r.Number(4, length);
    if (length > r.Left()) {
      return r.Fail(error, TMidiFault::kChunkTooLong, length, static_cast<int64_t>(r.Left()));
    }
    const std::size_t at = r.Offset();
    const std::string_view bytes = r.Take(length);
    if (id != "MTrk") continue;  // chunks a reader does not know are skipped
    const uint16_t track = inTurn ? 0 : static_cast<uint16_t>(read);
    const int64_t start = inTurn ? file.endTick : 0;
    TBytes chunk(bytes, at);
    const TTrackMark mark(file);
    if (!ReadTrack(chunk, track, start, read, file, error)) {
      // Some writers put a velocity or a controller's value of 255 into a
      // data byte. Read so, the track is taken when it then ends as a track
      // does, with its end-of-track event last; else the byte was a status
      // where data belonged, and the file is refused for it.
      if (error.fault != TMidiFault::kDataTooHigh) return false;
      mark.Undo(file);
      TBytes again(bytes, at);
      TMidiReadError clipped;
      if (!ReadTrack(again, track, start, read, file, clipped, true) || !again.AtEnd() ||
          !mark.EndedAsATrackDoes(file)) {
        return false;
      }
      error = TMidiReadError();
      file.warnings.push_back({TMidiNotice::kDataClipped, read + 1});
    }
    ++read;
  }
  // Tracks past those the header names are not the piece's, as far as it says.
  while (r.Left() >= 8) {
    const std::string_view id = r.Take(4);
    uint32_t length = 0;
    r.Number(4, length);
    if (id == "MTrk") {
      file.warnings.push_back({TMidiNotice::kTracksPast, tracks});
      break;
    }
    r.Take(length);
  }
  std::stable_sort(file.tempos.begin(), file.tempos.end(),
                   [](const TMidiTempo& a, const TMidiTempo& b) { return a.tick < b.tick; });
  std::stable_sort(file.meters.begin(), file.meters.end(),
                   [](const TMidiMeter& a, const TMidiMeter& b) { return a.tick < b.tick; });
  return true;
}

// A Standard MIDI File is a few chunks of plain bytes; written here rather
// than through a library, which would bring GLib into every run of the
// command line and report its own failures on standard error.
bool MidiFileBytes(const TMelody& melody, std::string& file, TMidiWriteError& error) {
  error = TMidiWriteError();
  // The melody file gives every block the same tempo; the first one's stands.
  const int tempo = melody.voices.empty() ? kDefaultTempo : melody.voices[0].tempo;
  // A tempo event holds 24 bits of microseconds a quarter.
  if (tempo <= 0 || 60000000 / tempo > 0xFFFFFF) {
    error = {TMidiWriteFault::kTempo, tempo};
    return false;
  }
  // A file of a title alone still gets a track, to carry the tempo.
  const std::size_t tracks = std::max<std::size_t>(1, melody.voices.size());
  // The header counts tracks in 16 bits: more would wrap.
  if (tracks > 0xFFFF) {
    error = {TMidiWriteFault::kTooManyTracks, static_cast<int64_t>(tracks)};
    return false;
  }
  // Format 1: tracks that play together; times in pulses of a quarter note.
  file = "MThd" + TTrack::BigEndian(6, 4) + TTrack::BigEndian(1, 2) +
         TTrack::BigEndian(tracks, 2) + TTrack::BigEndian(kPulsesPerQuarter, 2);
  for (std::size_t i = 0; i < tracks; ++i) {
    TTrack track;
    if (i == 0) {
      const int micros = 60000000 / tempo;
      track.Add(0, {0xFF, 0x51, 0x03, static_cast<unsigned char>(micros >> 16),
                    static_cast<unsigned char>(micros >> 8), static_cast<unsigned char>(micros)});
    }
    if (i < melody.voices.size()) {
      AddVoice(track, melody.voices[i], kChannels[i % std::size(kChannels)]);
    }
    // Readers count ticks in 31 bits (ours refuses more): a file whose
    // notes run on past that would not be read.
    if (track.Last() > kMaxMidiTick) {
      error = {TMidiWriteFault::kTooLong, track.Last(), static_cast<int>(i) + 1};
      file.clear();
      return false;
    }
    file += track.Chunk();
  }
  return true;
}
