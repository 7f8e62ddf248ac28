#include <gtest/gtest.h>
#include <smf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "uMelodyText.h"
#include "uBytes.h"
#include "uCompileText.h"
#include "uMidiFile.h"
#include "uMidiImport.h"
#include "uMidiImportText.h"  // the summary as a person reads it
#include "uMmlWriter.h"
#include "uPieceGen.h"
#include "uQktFormat.h"
#include "uQktReader.h"
#include "uTestFiles.h"

namespace {

std::string Be(uint32_t value, int bytes) {
  std::string s;
  for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((value >> (8 * i)) & 0xFF);
  return s;
}

// A whole file: a header of format, tracks and division, then each track's
// events as hex, in their chunks.
std::string Smf(int format, int division, const std::vector<const char*>& tracks, int declared = -1) {
  std::string file = "MThd" + Be(6, 4) + Be(format, 2) +
                     Be(declared < 0 ? static_cast<uint32_t>(tracks.size()) : declared, 2) + Be(division, 2);
  for (const char* t : tracks) {
    const std::string events = Hex(t);
    file += "MTrk" + Be(static_cast<uint32_t>(events.size()), 4) + events;
  }
  return file;
}

// Notes as "key@start-end/track.channel", one after another.
std::string Notes(const TMidiFile& file) {
  std::string s;
  for (const TMidiNote& n : file.notes) {
    if (!s.empty()) s += ' ';
    s += std::to_string(n.key) + "@" + std::to_string(n.start) + "-" + std::to_string(n.end) + "/" +
         std::to_string(n.track) + "." + std::to_string(n.channel);
  }
  return s;
}

struct ReadCase {
  const char* what;
  std::string bytes;
  std::string notes;
  TMidiReadError error = {};  // with a fault, the file does not read
};

const char* const kEnd = "00 FF 2F 00";

TEST(ReadMidi, NotesFromEachWayOfWritingThem) {
  const std::string wrapped = Smf(0, 96, {"00 90 3C 40 60 80 3C 00 00 FF 2F 00"});
  std::string riff = "RIFF" + std::string("\x00\x00\x00\x00", 4) + "RMID" + "data";
  for (int i = 0; i < 4; ++i) riff += static_cast<char>((wrapped.size() >> (8 * i)) & 0xFF);
  riff += wrapped;
  const ReadCase cases[] = {
      {"running status, velocity 0 as note-off",
       Smf(0, 96, {"00 90 3C 40 60 3C 00 00 3E 40 60 3E 00 00 FF 2F 00"}), "60@0-96/0.0 62@96-192/0.0"},
      {"note-off with a velocity", Smf(0, 96, {"00 90 3C 40 60 80 3C 40 00 FF 2F 00"}), "60@0-96/0.0"},
      {"same pitch overlapping: the second start ends the first",
       Smf(0, 96, {"00 90 3C 40 30 90 3C 40 30 80 3C 00 30 80 3C 00 00 FF 2F 00"}), "60@0-48/0.0 60@48-96/0.0"},
      {"format 0, channels apart", Smf(0, 96, {"00 90 3C 40 00 91 40 40 60 80 3C 00 00 81 40 00 00 FF 2F 00"}),
       "60@0-96/0.0 64@0-96/0.1"},
      {"format 1, tracks apart, other messages and meta skipped",
       Smf(1, 96, {"00 FF 51 03 07 A1 20 00 FF 03 02 41 42 00 FF 2F 00",
                   "00 C0 05 00 B0 07 64 00 F0 03 7E 7F F7 00 90 3C 40 60 E0 00 40 00 3C 00 00 FF 2F 00"}),
       "60@0-96/1.0"},
      {"a note still sounding ends with its track", Smf(0, 96, {"00 90 3C 40 83 00 FF 2F 00"}), "60@0-384/0.0"},
      {"no end-of-track event", Smf(0, 96, {"00 90 3C 40 60 3C 00"}), "60@0-96/0.0"},
      // Each pattern starts where the one before ends, all one track's.
      {"format 2: the sequences one after another",
       Smf(2, 96, {"00 90 3C 40 60 3C 00 00 FF 2F 00", "00 90 40 40 60 40 00 00 FF 2F 00", "60 90 43 40 60 43 00 00 FF 2F 00"}),
       "60@0-96/0.0 64@96-192/0.0 67@288-384/0.0"},
      {"a chunk of another kind before the track",
       "MThd" + Be(6, 4) + Be(0, 2) + Be(1, 2) + Be(96, 2) + "XFIH" + Be(2, 4) + "ab" + "MTrk" + Be(7, 4) +
           Hex("00 90 3C 40 60 3C 00"),
       "60@0-96/0.0"},
      {"wrapped in RIFF RMID", riff, "60@0-96/0.0"},
      {"not a MIDI file", "#TITLE \"x\"\r\n", "", {TMidiFault::kNoHeader, 4}},
      {"a header cut short", "MThd" + Be(6, 4) + Be(0, 2), "", {TMidiFault::kHeaderTooShort, 8}},
      {"a chunk longer than the file", Smf(0, 96, {}, 1) + "MTrk" + Be(100, 4) + Hex("00 90 3C 40"),
       "", {TMidiFault::kChunkTooLong, 22, 100, 4}},
      {"fewer tracks than the header names", Smf(1, 96, {kEnd}, 2), "", {TMidiFault::kFileEnds, 26, 2, 2}},
      {"a delta time of five bytes", Smf(0, 96, {"80 80 80 80 00 90 3C 40"}), "", {TMidiFault::kLongDelta, 26}},
      {"a data byte with no status", Smf(0, 96, {"00 3C 40"}), "", {TMidiFault::kNoStatus, 23}},
      // Some writers put 255 into a velocity or a controller's value: read
      // as 127, the track still ends with its end-of-track event.
      {"a data byte of 0x80 or more, the track whole after it",
       Smf(0, 96, {"00 B0 07 FF 00 90 3C CC 60 80 3C CC 00 FF 2F 00"}), "60@0-96/0.0"},
      {"a status byte where data belongs", Smf(0, 96, {"00 90 3C 90"}), "", {TMidiFault::kDataTooHigh, 25}},
      {"a status byte where data belongs, read as data the track's end not last",
       Smf(0, 96, {"00 90 3C 90 3E 40 60 3E 00 00 FF 2F 00 00"}), "", {TMidiFault::kDataTooHigh, 25}},
      {"a meta event longer than its track", Smf(0, 96, {"00 FF 03 10 41"}), "", {TMidiFault::kEventTooLong, 26, 16}},
      {"delta times past the limit",
       Smf(0, 96, {"FF FF FF 7F FF 01 00 FF FF FF 7F FF 01 00 FF FF FF 7F FF 01 00 FF FF FF 7F FF 01 00 "
                   "FF FF FF 7F FF 01 00 FF FF FF 7F FF 01 00 FF FF FF 7F FF 01 00 FF FF FF 7F FF 01 00 "
                   "FF FF FF 7F FF 01 00"}),
       "", {TMidiFault::kTooLate, 82, kMaxMidiTick}},
      {"SMPTE time", Smf(0, 0xE728, {kEnd}), "", {TMidiFault::kSmpteTime, 14}},
      {"format 3", Smf(3, 96, {kEnd}), "", {TMidiFault::kUnknownFormat, 14, 3}},
      {"no tracks", Smf(1, 96, {}), "", {TMidiFault::kNoTracks, 14}},
      {"a RIFF file of another kind", "RIFF" + Be(4, 4) + "WAVE", "", {TMidiFault::kRiffNotRmid, 0}},
      {"a file of many megabytes", std::string(kMaxMidiBytes + 1, 'M'), "", {TMidiFault::kTooLarge, 0, kMaxMidiBytes + 1, kMaxMidiBytes}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    TMidiFile file;
    TMidiReadError error;
    const bool ok = ReadMidi(c.bytes, file, error);
    EXPECT_EQ(c.error.fault == TMidiFault::kNone, ok);
    EXPECT_EQ(static_cast<int>(c.error.fault), static_cast<int>(error.fault));
    EXPECT_EQ(c.error.offset, error.offset);
    EXPECT_EQ(c.error.first, error.first);
    EXPECT_EQ(c.error.second, error.second);
    if (ok) {
      EXPECT_EQ(c.notes, Notes(file));
    }
  }
}

TEST(ReadMidi, TempoNamesAndWarnings) {
  TMidiFile file;
  TMidiReadError error;
  ASSERT_TRUE(ReadMidi(Smf(2, 96, {"00 FF 03 03 53 6F 6E 00 FF 51 03 07 A1 20 60 FF 51 03 0F 42 40 00 90 3C 40 60 3C 00",
                                   kEnd}),
                       file, error))
      << static_cast<int>(error.fault);
  ASSERT_EQ(2u, file.tempos.size());
  EXPECT_EQ(500000, file.tempos[0].microsPerQuarter);
  EXPECT_EQ(96, file.tempos[1].tick);
  EXPECT_EQ(1000000, file.tempos[1].microsPerQuarter);
  // Format 2: the second sequence, of no notes, is read after the first.
  EXPECT_EQ((std::vector<std::string>{"Son", ""}), file.trackNames);
  EXPECT_EQ(192, file.endTick);
  // format 2, and no end of track
  EXPECT_EQ((std::vector<TMidiWarning>{{TMidiNotice::kSequencesInTurn, 2}, {TMidiNotice::kNoEndOfTrack, 1}}),
            file.warnings);

  // A track past those the header names is not read, and said so.
  ASSERT_TRUE(ReadMidi(Smf(1, 96, {"00 90 3C 40 60 3C 00 00 FF 2F 00", "00 90 40 40 60 40 00 00 FF 2F 00"}, 1), file,
                       error));
  EXPECT_EQ("60@0-96/0.0", Notes(file));
  EXPECT_EQ((std::vector<TMidiWarning>{{TMidiNotice::kTracksPast, 1}}), file.warnings);

  // A track read again with its velocity of 204 as 127: the notes of the
  // track before it are kept, its own read once.
  ASSERT_TRUE(ReadMidi(Smf(1, 96, {"00 90 3C 40 60 3C 00 00 FF 2F 00", "00 90 40 CC 60 40 00 00 FF 2F 00"}), file,
                       error));
  EXPECT_EQ("60@0-96/0.0 64@0-96/1.0", Notes(file));
  EXPECT_EQ((std::vector<TMidiWarning>{{TMidiNotice::kDataClipped, 2}}), file.warnings);
}

// ---- the writer ----

constexpr int kLongestDelta = 0x0FFFFFFF;  // what a delta time's four bytes hold

TMelodyEvent Note(int note, int ticks, bool tied = false) { return {false, static_cast<uint8_t>(note), ticks, tied}; }
TMelodyEvent Rest(int ticks) { return {true, 0, ticks, false}; }

// The notes libsmf, a reader apart from ours, finds in a file, as Notes()
// gives them: it keeps its own time, and tells note-offs by velocity 0.
std::string SmfNotes(const std::string& midi) {
  smf_t* smf = smf_load_from_memory(midi.data(), static_cast<int>(midi.size()));
  if (smf == nullptr) return "libsmf cannot read it";
  std::string s;
  for (int t = 1; t <= smf->number_of_tracks; ++t) {
    smf_track_t* track = smf_get_track_by_number(smf, t);
    long start = -1;
    for (int i = 1; i <= track->number_of_events; ++i) {
      const smf_event_t* event = smf_track_get_event_by_number(track, i);
      if (smf_event_is_metadata(event)) continue;
      const unsigned char* b = event->midi_buffer;
      if ((b[0] & 0xF0) == 0x90 && b[2] > 0) {
        start = event->time_pulses;
      } else if (start >= 0) {
        if (!s.empty()) s += ' ';
        s += std::to_string(b[1]) + "@" + std::to_string(start) + "-" + std::to_string(event->time_pulses) + "/" +
             std::to_string(t - 1) + "." + std::to_string(b[0] & 0x0F);
        start = -1;
      }
    }
  }
  smf_delete(smf);
  return s;
}

// A rest of more ticks than one delta time holds still lies between the
// same notes, as our reader and libsmf read the file.
TEST(MidiFileBytes, RestsLongerThanADeltaTimeHolds) {
  const struct {
    const char* what;
    std::vector<TVoice> voices;
    std::string notes;  // as Notes() gives them; key = note + 24
  } cases[] = {
      {"the longest delta", {{150, {Note(36, 48), Rest(kLongestDelta - 48), Note(36, 48)}}},
       "60@0-48/0.0 60@268435455-268435503/0.0"},
      {"one tick more", {{150, {Note(36, 48), Rest(kLongestDelta + 1 - 48), Note(36, 48)}}},
       "60@0-48/0.0 60@268435456-268435504/0.0"},
      {"a leading rest of three deltas and more",
       {{150, {Rest(3 * kLongestDelta + 5), Note(40, 96, true), Note(40, 96)}}},
       "64@805306370-805306562/0.0"},
      {"a tie held that long", {{150, {Note(36, kLongestDelta, true), Note(36, 2000)}}},
       "60@0-268437455/0.0"},
      {"two voices, the second's wait long",
       {{150, {Note(36, 48)}}, {150, {Rest(2 * kLongestDelta), Note(38, 24), Rest(kLongestDelta + 7), Note(39, 24)}}},
       "60@0-48/0.0 62@536870910-536870934/1.1 63@805306396-805306420/1.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TMelody melody;
    melody.voices = c.voices;
    std::string midi;
    TMidiWriteError error;
    ASSERT_TRUE(MidiFileBytes(melody, midi, error)) << MidiWriteErrorText(error);
    TMidiFile file;
    TMidiReadError readError;
    ASSERT_TRUE(ReadMidi(midi, file, readError)) << MidiReadErrorText(readError);
    EXPECT_EQ(c.notes, Notes(file));
    EXPECT_EQ(c.notes, SmfNotes(midi));
  }
}

// Past the ticks a reader counts, a file would be refused by ours and
// misread by others: it is not written.
TEST(MidiFileBytes, RefusesNotesEndingPastTheLastTick) {
  TMelody melody;
  melody.voices = {{150, {Note(36, 48)}},
                   {150, {Rest(0x7FFFFFFF - 47), Note(36, 48)}}};
  std::string midi = "left";
  TMidiWriteError error;
  EXPECT_FALSE(MidiFileBytes(melody, midi, error));
  EXPECT_EQ(TMidiWriteFault::kTooLong, error.fault);
  EXPECT_EQ(2, error.voice);
  EXPECT_EQ(2147483648, error.number);
  EXPECT_EQ("声部 2 は 2147483648 ティック続き、MIDIファイルで数えられる 2147483647 ティックを超えています",
            MidiWriteErrorText(error));
  EXPECT_TRUE(midi.empty());
  // One tick less is written, and read.
  melody.voices[1].events[0].ticks -= 1;
  ASSERT_TRUE(MidiFileBytes(melody, midi, error)) << MidiWriteErrorText(error);
  TMidiFile file;
  TMidiReadError readError;
  ASSERT_TRUE(ReadMidi(midi, file, readError)) << MidiReadErrorText(readError);
  EXPECT_EQ(kMaxMidiTick, file.endTick);
}

// ---- the import ----

// The notes of a melody as MIDI hears them: each voice's notes with tied
// pieces of one pitch joined, as "note@start+ticks".
std::vector<std::string> Heard(const TMelody& melody) {
  std::vector<std::string> voices;
  for (const TVoice& voice : melody.voices) {
    std::string s;
    long at = 0;
    bool joining = false;
    int lastNote = -1;
    long lastStart = 0;
    long lastTicks = 0;
    auto flush = [&]() {
      if (lastNote >= 0) s += std::to_string(lastNote) + "@" + std::to_string(lastStart) + "+" + std::to_string(lastTicks) + " ";
      lastNote = -1;
    };
    for (const TMelodyEvent& e : voice.events) {
      if (e.rest) {
        flush();
        joining = false;
      } else if (joining && e.note == lastNote) {
        lastTicks += e.ticks;
      } else {
        flush();
        lastNote = e.note;
        lastStart = at;
        lastTicks = e.ticks;
      }
      joining = !e.rest && e.tied;
      at += e.ticks;
    }
    flush();
    if (!s.empty()) voices.push_back(s);
  }
  return voices;
}

TImport ImportBytes(const std::string& bytes, TImportOptions options = {}) {
  TMidiFile file;
  TMidiReadError error;
  EXPECT_TRUE(ReadMidi(bytes, file, error)) << static_cast<int>(error.fault) << " at " << error.offset;
  return ImportMidi(file, options);
}

// MML -> melody file -> MIDI -> MML: the same notes in the same voices
// (the melody's track maybe first), and the same MIDI file once more.
void ExpectFixpoint(const std::string& mml) {
  const TCompiled first = CompileText(mml);
  ASSERT_TRUE(first.ok);
  TMelody melody;
  std::string error;
  ASSERT_TRUE(ReadMelodyText(first.melody, melody, error)) << error;
  std::string midi;
  TMidiWriteError midiError;
  ASSERT_TRUE(MidiFileBytes(melody, midi, midiError)) << MidiWriteErrorText(midiError);
  TImportOptions options;
  options.maxVoices = kMaxImportVoices;
  const TImport imported = ImportBytes(midi, options);
  ASSERT_TRUE(imported.ok) << static_cast<int>(imported.error.fault);
  EXPECT_EQ(melody.voices.empty() ? 0 : melody.voices[0].tempo, imported.tempo);
  EXPECT_EQ(0, imported.transpose);
  const TCompiled again = CompileText(imported.mml);
  ASSERT_TRUE(again.ok) << imported.mml;
  TMelody written;
  ASSERT_TRUE(ReadMelodyText(again.melody, written, error)) << error;
  // The tracks come in the import's order, the likeliest melody first:
  // each goes back to the voice it came from, the number ListVoices gave it
  // (a voice of rests alone is none of them).
  TMelody back = written;
  back.voices.clear();
  ASSERT_EQ(written.voices.size(), imported.summary.voices.size());
  for (std::size_t number = 1; number <= written.voices.size(); ++number) {
    for (std::size_t track = 0; track < written.voices.size(); ++track) {
      if (imported.summary.voices[track].number == static_cast<int>(number)) back.voices.push_back(written.voices[track]);
    }
  }
  ASSERT_EQ(written.voices.size(), back.voices.size());
  if (!back.voices.empty()) back.voices[0].tempo = written.voices[0].tempo;
  EXPECT_EQ(Heard(melody), Heard(back)) << imported.mml;
  // A block of rests alone has no notes to carry into MIDI.
  if (Heard(melody).size() == melody.voices.size()) {
    std::string midiAgain;
    ASSERT_TRUE(MidiFileBytes(back, midiAgain, midiError));
    EXPECT_EQ(ToHex(midi), ToHex(midiAgain));
  }
}

TEST(ImportMidi, OurExportComesBackAsTheSameNotes) {
  for (const char* name : {KESTRUNE_TEST_DATA "/sample.mml", KESTRUNE_TEST_DATA "/kanji_title.mml",
                           KESTRUNE_TEST_DATA "/tempo_107.mml", KESTRUNE_TEST_DATA "/tempo_125.mml",
                           KESTRUNE_TEST_DATA "/octave_jumps_across_five.mml",
                           KESTRUNE_TEST_DATA "/../../examples/kirakira.mml",
                           KESTRUNE_TEST_DATA "/../../examples/sample.mml"}) {
    SCOPED_TRACE(name);
    ExpectFixpoint(ReadBytes(name));
  }
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    ExpectFixpoint(GeneratePiece(3000, seed));
  }
  // Ties to another pitch, leading rests, a rest between two notes of one pitch.
  ExpectFixpoint("#TITLE \"t\"\r\nA\tt150 r8 c4&d8 e16e16 r4 e2.&e8 o6 b1\r\nB\tl16 o5 r2 c+d+f+g+ a+1&a+1\r\n");
}

// One track per voice of notes "key start end" in ticks of 96 a quarter.
std::string Track(const std::vector<std::vector<int>>& notes, int channel = 0, const char* name = nullptr) {
  // Note-ons and note-offs in time order, offs first at one time.
  std::multimap<std::pair<int, int>, std::string> events;
  for (const auto& n : notes) {
    events.insert({{n[1], 1}, Hex("90") + static_cast<char>(n[0]) + Hex("40")});
    events.insert({{n[2], 0}, Hex("80") + static_cast<char>(n[0]) + Hex("00")});
  }
  std::string track;
  if (name != nullptr) track += Hex("00 FF 03") + static_cast<char>(std::strlen(name)) + name;
  int at = 0;
  for (auto& [when, bytes] : events) {
    int delta = when.first - at;
    at = when.first;
    std::string vlq(1, static_cast<char>(delta & 0x7F));
    while (delta >>= 7) vlq.insert(vlq.begin(), static_cast<char>(0x80 | (delta & 0x7F)));
    bytes[0] = static_cast<char>(bytes[0] | channel);
    track += vlq + bytes;
  }
  return track + Hex(kEnd);
}

std::string File(const std::vector<std::string>& tracks, int division = 96, const char* tempo = "07 A1 20") {
  std::string file = "MThd" + Be(6, 4) + Be(1, 2) + Be(static_cast<uint32_t>(tracks.size() + 1), 2) + Be(division, 2);
  const std::string conductor = Hex("00 FF 51 03") + Hex(tempo) + Hex(kEnd);
  file += "MTrk" + Be(static_cast<uint32_t>(conductor.size()), 4) + conductor;
  for (const std::string& t : tracks) file += "MTrk" + Be(static_cast<uint32_t>(t.size()), 4) + t;
  return file;
}

TEST(ImportMidi, ChordsByTheirTopLineOrSplit) {
  // c e g together for a half, then g ends and e goes on, under a short a.
  const std::string file = File({Track({{60, 0, 192}, {64, 0, 288}, {67, 0, 96}, {69, 192, 240}})});
  const TImport top = ImportBytes(file);
  ASSERT_TRUE(top.ok) << static_cast<int>(top.error.fault);
  // Note numbers are MIDI keys less 24: 67 is g of o5 (43).
  EXPECT_EQ(std::vector<std::string>{"43@0+48 40@48+48 45@96+24 40@120+24 "}, Heard(top.melody));
  EXPECT_EQ(1, top.summary.counts.hidden);

  TImportOptions split;
  split.splitChords = true;
  const TImport layers = ImportBytes(file, split);
  ASSERT_TRUE(layers.ok) << static_cast<int>(layers.error.fault);
  EXPECT_EQ((std::vector<std::string>{"43@0+48 45@96+24 ", "40@0+144 ", "36@0+96 "}), Heard(layers.melody));

  // A chord of 30 notes splits into the 27 voices a melody file holds, the
  // lowest four in the last.
  std::vector<std::vector<int>> cluster;
  for (int key = 40; key < 70; ++key) cluster.push_back({key, 0, 96});
  TMidiFile midi;
  TMidiReadError error;
  ASSERT_TRUE(ReadMidi(File({Track(cluster)}), midi, error));
  const std::vector<TVoiceCandidate> voices = ListVoices(midi, true);
  ASSERT_EQ(27u, voices.size());
  EXPECT_EQ(4, voices.back().notes);
  EXPECT_EQ(4, voices.back().mostAtOnce);
}

TEST(ImportMidi, GridErrorIsCarriedSoVoicesStayTogether) {
  // Eighth-note triplets against quarters for 200 bars: each triplet note
  // alone would round to an eighth, and the voice would end a third early.
  std::vector<std::vector<int>> triplets;
  std::vector<std::vector<int>> quarters;
  for (int i = 0; i < 200 * 12; ++i) triplets.push_back({72 + i % 3, i * 32, i * 32 + 32});
  for (int i = 0; i < 200 * 4; ++i) quarters.push_back({60, i * 96, i * 96 + 96});
  const TImport imported = ImportBytes(File({Track(triplets), Track(quarters, 1)}));
  ASSERT_TRUE(imported.ok) << static_cast<int>(imported.error.fault);
  ASSERT_EQ(2u, imported.melody.voices.size());
  for (const TVoice& voice : imported.melody.voices) {
    long ticks = 0;
    for (const TMelodyEvent& e : voice.events) ticks += e.ticks;
    EXPECT_EQ(200 * 192, ticks);
  }
  EXPECT_TRUE(CompileText(imported.mml).ok);
}

TEST(ImportMidi, TimesGoToTheNearestSixteenth) {
  // Played by hand: a little early, a little late.
  const TImport imported = ImportBytes(File({Track({{60, 0, 95}, {62, 97, 190}, {64, 190, 290}})}));
  ASSERT_TRUE(imported.ok) << static_cast<int>(imported.error.fault);
  EXPECT_EQ(std::vector<std::string>{"36@0+48 38@48+48 40@96+48 "}, Heard(imported.melody));
}

TEST(ImportMidi, ShortNotesMergeOrDrop) {
  // Under a 32nd but heard (52 ms at 120 a minute), after a quarter or a
  // rest: each gets the step it starts on. Quarters around them keep the
  // quarter as the grid's beat.
  std::vector<std::vector<int>> notes = {{60, 0, 96}, {62, 96, 106}, {64, 192, 202}};
  for (int i = 3; i < 40; ++i) notes.push_back({65, i * 96, i * 96 + 96});
  const TImport imported = ImportBytes(File({Track(notes)}));
  ASSERT_TRUE(imported.ok) << static_cast<int>(imported.error.fault);
  ASSERT_EQ(1u, imported.melody.voices.size());
  EXPECT_EQ("36@0+48 38@48+12 40@96+12 41@144+48 ", Heard(imported.melody)[0].substr(0, 36));
  EXPECT_EQ(0, imported.summary.counts.merged);
  EXPECT_EQ(0, imported.summary.counts.dropped);

  // Under 30 ms no note is heard: a voice of nothing but such notes writes
  // no track, and says so.
  const TImport second = ImportBytes(File({Track({{60, 0, 4}}), Track(notes, 1)}));
  ASSERT_TRUE(second.ok) << static_cast<int>(second.error.fault);
  ASSERT_EQ(2u, second.summary.voices.size());
  EXPECT_EQ('A', second.summary.voices[0].selector);
  EXPECT_EQ(40, second.summary.voices[0].candidate.notes);
  EXPECT_EQ(0, second.summary.voices[1].selector);
  EXPECT_EQ(1, second.summary.voices[1].candidate.track);
  EXPECT_EQ(1, second.summary.counts.dropped);
  EXPECT_EQ(std::string::npos, second.mml.find("\r\nB\t"));
}

struct TempoCase {
  const char* micros;  // the file's tempo, hex
  int division;
  int tempo;
  int scale;
};

TEST(ImportMidi, TempoAndScaleNearestTheFile) {
  const TempoCase cases[] = {
      {"07 A1 20", 96, 125, 48},   // 120: a quarter as a quarter
      {"09 27 C0", 480, 94, 48},   // 100
      {"04 93 E0", 96, 94, 24},    // 200: t94 with a quarter as an eighth, its sixteenths merged, not t150 25% slow
      {"03 0D 40", 96, 150, 24},   // 300: t150 with a quarter as an eighth is exact
      {"0F 42 40", 96, 125, 96},   // 60: a quarter as a half, at 62.5
      {"07 1E 1C", 120, 125, 48},  // 128
  };
  for (const TempoCase& c : cases) {
    SCOPED_TRACE(c.micros);
    std::vector<std::vector<int>> notes;
    // Sixteenths and quarters.
    for (int i = 0; i < 16; ++i) notes.push_back({60, i * c.division / 4, (i + 1) * c.division / 4});
    for (int i = 4; i < 12; ++i) notes.push_back({62, i * c.division, (i + 1) * c.division});
    std::string track = Track({});
    const TImport imported = ImportBytes(File({Track([&] {
      std::vector<std::vector<int>> scaled;
      for (auto n : notes) scaled.push_back({n[0], n[1] * 96 / c.division, n[2] * 96 / c.division});
      return scaled;
    }())}, 96, c.micros));
    ASSERT_TRUE(imported.ok) << static_cast<int>(imported.error.fault);
    EXPECT_EQ(c.tempo, imported.tempo);
    EXPECT_EQ(c.scale, imported.scale);
  }
}

struct AskedCase {
  int asked;
  int tempo;  // 0: the import fails, the tempo being none of the phone's
  int scale;
};

TEST(ImportMidi, TempoAskedIsKeptWithTheScaleThatSuitsIt) {
  // Quarter notes at 200 a minute, so no scale loses a note to the grid.
  std::vector<std::vector<int>> quarters;
  for (int i = 0; i < 8; ++i) quarters.push_back({62, i * 96, (i + 1) * 96});
  const std::string file = File({Track(quarters)}, 96, "04 93 E0");
  const AskedCase cases[] = {
      {0, 94, 24},     // the import's own: 188 a minute, a quarter as an eighth
      {107, 107, 24},  // 214 is nearer 200 than 107
      {150, 150, 48},  // 150 is nearer than 300
      {94, 94, 24},
      {100, 0, 0},
      {-1, 0, 0},
  };
  for (const AskedCase& c : cases) {
    SCOPED_TRACE(c.asked);
    TImportOptions options;
    options.tempo = c.asked;
    const TImport imported = ImportBytes(file, options);
    if (c.tempo == 0) {
      EXPECT_FALSE(imported.ok);
      EXPECT_EQ(TImportFault::kBadTempo, imported.error.fault);
      EXPECT_EQ(c.asked, imported.error.number);
      continue;
    }
    ASSERT_TRUE(imported.ok) << static_cast<int>(imported.error.fault);
    EXPECT_EQ(c.tempo, imported.tempo);
    EXPECT_EQ(c.scale, imported.scale);
    EXPECT_EQ(c.asked != 0, imported.summary.tempoAsked);
    EXPECT_EQ(c.tempo, imported.melody.voices[0].tempo);
    EXPECT_EQ(c.scale, imported.melody.voices[0].events[0].ticks);
  }
}

TEST(ImportMidi, OctavesIntoThePhonesRange) {
  // Two octaves below o4, and one note too far above them to come along:
  // three octaves up would keep as many in range, but two are nearer.
  const std::string file = File({Track({{36, 0, 96}, {40, 96, 192}, {43, 192, 288}, {96, 288, 384}})});
  const TImport octave = ImportBytes(file);
  ASSERT_TRUE(octave.ok) << static_cast<int>(octave.error.fault);
  EXPECT_EQ(24, octave.transpose);
  EXPECT_EQ(std::vector<std::string>{"36@0+48 40@48+48 43@96+48 60@144+48 "}, Heard(octave.melody));
  EXPECT_EQ(1, octave.summary.counts.folded);

  TImportOptions fold;
  fold.fit = TPitchFit::kFold;
  const TImport folded = ImportBytes(file, fold);
  ASSERT_TRUE(folded.ok);
  EXPECT_EQ(0, folded.transpose);
  EXPECT_EQ(4, folded.summary.counts.folded);

  TImportOptions none;
  none.fit = TPitchFit::kNone;
  const TImportError low = ImportBytes(file, none).error;
  EXPECT_EQ(TImportFault::kOutOfRange, low.fault);
  EXPECT_EQ(36, low.key);
  EXPECT_EQ(0, low.tick);
  EXPECT_EQ(1, low.bar);
  EXPECT_EQ(1, low.beat);
  EXPECT_EQ(1, low.voice.track);  // the second track: the first is the tempo's
  EXPECT_EQ(0, low.voice.channel);
  none.transposeSet = true;
  none.transpose = 24;
  const TImportError high = ImportBytes(file, none).error;
  EXPECT_EQ(TImportFault::kOutOfRange, high.fault);
  EXPECT_EQ(96 + 24, high.key);
  EXPECT_EQ(288, high.tick);
  EXPECT_EQ(1, high.bar);
  EXPECT_EQ(4, high.beat);
}

TEST(ImportMidi, VoicesChosenAndNamed) {
  const std::string file = File({
      Track({{60, 0, 96}}, 0, "one"),
      Track({{60, 0, 96}, {62, 96, 192}, {64, 192, 288}}, 1, "three"),
      Track({{36, 0, 96}, {38, 96, 192}, {40, 192, 288}, {41, 288, 384}}, 9, "drums"),
      Track({{60, 0, 96}, {62, 96, 192}}, 2),
  });
  const std::vector<TVoiceCandidate> list = [&] {
    TMidiFile midi;
    TMidiReadError error;
    EXPECT_TRUE(ReadMidi(file, midi, error));
    return ListVoices(midi);
  }();
  ASSERT_EQ(3u, list.size());  // the drums are no voice
  EXPECT_EQ("three", list[1].name);
  EXPECT_EQ(3, list[1].notes);
  EXPECT_EQ(64, list[1].highest);

  TImportOptions two;
  two.maxVoices = 2;
  const TImport busiest = ImportBytes(file, two);
  ASSERT_TRUE(busiest.ok);
  // The likeliest melody, then the next: the fourth track's two notes are
  // the first two of "three", so it is left out.
  EXPECT_EQ(2, list[2].doubles);
  EXPECT_EQ((std::vector<std::string>{"36@0+48 38@48+48 40@96+48 ", "36@0+48 "}), Heard(busiest.melody));
  EXPECT_EQ(0u, busiest.mml.find("#TITLE \"one\"\r\n"));

  TImportOptions picked;
  picked.voices = {3, 1};
  // Chosen freely, a doubling too; neither the melody nor the bass, so in
  // the file's order.
  EXPECT_EQ((std::vector<std::string>{"36@0+48 ", "36@0+48 38@48+48 "}), Heard(ImportBytes(file, picked).melody));
  picked.voices = {4};
  const TImportError none = ImportBytes(file, picked).error;
  EXPECT_EQ(TImportFault::kNoSuchVoice, none.fault);
  EXPECT_EQ(4, none.number);
  EXPECT_EQ(3, none.count);
}

// A file whose conductor track holds tempos (tick, microseconds a
// quarter), 96 ticks a quarter.
std::string FileOfTempos(const std::vector<std::string>& tracks, const std::vector<std::pair<int, int>>& tempos) {
  std::string conductor;
  int at = 0;
  for (const auto& [tick, micros] : tempos) {
    int delta = tick - at;
    at = tick;
    std::string vlq(1, static_cast<char>(delta & 0x7F));
    while (delta >>= 7) vlq.insert(vlq.begin(), static_cast<char>(0x80 | (delta & 0x7F)));
    conductor += vlq + Hex("FF 51 03") + static_cast<char>(micros >> 16 & 0xFF) + static_cast<char>(micros >> 8 & 0xFF) +
                 static_cast<char>(micros & 0xFF);
  }
  conductor += Hex(kEnd);
  std::string file = "MThd" + Be(6, 4) + Be(1, 2) + Be(static_cast<uint32_t>(tracks.size() + 1), 2) + Be(96, 2);
  file += "MTrk" + Be(static_cast<uint32_t>(conductor.size()), 4) + conductor;
  for (const std::string& t : tracks) file += "MTrk" + Be(static_cast<uint32_t>(t.size()), 4) + t;
  return file;
}

// Quarter notes of keys from start, one after another.
std::vector<std::vector<int>> Quarters(const std::vector<int>& keys, int start = 0) {
  std::vector<std::vector<int>> notes;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const int at = start + static_cast<int>(i) * 96;
    notes.push_back({keys[i], at, at + 96});
  }
  return notes;
}

std::vector<TVoiceCandidate> VoicesOf(const std::string& bytes) {
  TMidiFile midi;
  TMidiReadError error;
  EXPECT_TRUE(ReadMidi(bytes, midi, error));
  return ListVoices(midi);
}

TEST(ImportMidi, TheMelodyFirstByNameOrHeightTheBassNextNoDoubling) {
  std::vector<std::vector<int>> chords;
  for (int i = 0; i < 16; ++i) {
    for (int key : {60, 64, 67}) chords.push_back({key, i * 96, i * 96 + 96});
  }
  const std::vector<int> tune = {72, 74, 76, 77, 79, 77, 76, 74, 72, 74, 76, 74};
  std::vector<int> octaveUp;
  for (int key : tune) octaveUp.push_back(key + 12);
  std::vector<std::vector<int>> bass;
  for (int i = 0; i < 8; ++i) bass.push_back({36 + i % 2 * 7, i * 192, i * 192 + 192});
  const std::string file = File({
      Track(chords, 0, "Piano"),
      Track(bass, 1, "Bass"),
      Track(Quarters(tune), 2, "Melody"),
      Track({{96, 0, 768}, {95, 768, 1536}}, 3, "Strings"),
      Track(Quarters(octaveUp), 4, "Flute"),  // the tune an octave up, above it all the time
  });
  const std::vector<TVoiceCandidate> list = VoicesOf(file);
  ASSERT_EQ(5u, list.size());
  EXPECT_EQ(1, list[2].rank);
  EXPECT_EQ(TVoiceRole::kMelody, list[2].role);
  EXPECT_EQ(TVoiceReason::kNamedMelody, list[2].reason);
  EXPECT_EQ(TVoiceRole::kBass, list[1].role);
  EXPECT_EQ(TVoiceReason::kNamedBass, list[1].reason);
  EXPECT_EQ(TVoiceReason::kNamedAccompaniment, list[3].reason);
  EXPECT_EQ(3, list[4].doubles);
  EXPECT_EQ(TVoiceReason::kDoubles, list[4].reason);
  EXPECT_EQ(0, list[2].doubles);
  EXPECT_EQ(100, list[3].topShare);  // above all while it sounds, but seldom starts
  EXPECT_EQ(0, list[4].topShare);

  const TImport imported = ImportBytes(file);
  ASSERT_TRUE(imported.ok) << static_cast<int>(imported.error.fault);
  std::vector<int> numbers;
  for (const TImportedVoice& v : imported.summary.voices) numbers.push_back(v.number);
  // The melody, the bass, then the rest in the file's order; the doubling
  // left out though the file offers five.
  EXPECT_EQ((std::vector<int>{3, 2, 1, 4}), numbers);
  EXPECT_EQ('A', imported.summary.voices[0].selector);

  // Unnamed: the voice on top most of the time is the melody, though it
  // comes second and has fewer notes; a low voice far under it the bass.
  std::vector<std::vector<int>> eighths;
  for (int i = 0; i < 32; ++i) eighths.push_back({40 + i % 5, i * 48, i * 48 + 48});
  const std::string plain = File({Track(eighths), Track(Quarters(tune), 1)});
  const std::vector<TVoiceCandidate> two = VoicesOf(plain);
  ASSERT_EQ(2u, two.size());
  EXPECT_EQ(TVoiceReason::kHighest, two[1].reason);
  EXPECT_EQ(TVoiceRole::kBass, two[0].role);
  const TImport unnamed = ImportBytes(plain);
  ASSERT_TRUE(unnamed.ok);
  EXPECT_EQ(2, unnamed.summary.voices[0].number);
}

struct MelodyCase {
  const char* what;
  std::vector<std::string> tracks;
  int melody;  // the voice ranked first, from 0
};

TEST(ImportMidi, TheMelodyByItsNameThenByTheTopLineItStarts) {
  // A tune of 22 quarters, and above it a figure of 10 high notes, each an
  // eighth after one of the tune's and held over its next start.
  std::vector<std::vector<int>> tune;
  for (int i = 0; i < 22; ++i) tune.push_back({60 + i % 8, i * 96, i * 96 + 96});
  const auto figureOf = [](int notes) {
    std::vector<std::vector<int>> figure;
    for (int i = 0; i < notes; ++i) figure.push_back({79 + i % 3, 48 + i * 96, 144 + i * 96});
    return figure;
  };
  const std::vector<std::vector<int>> figure = figureOf(10);
  // Or above it throughout, starting with each of its notes.
  std::vector<std::vector<int>> above;
  for (const auto& n : tune) above.push_back({n[0] + 7, n[1], n[2]});
  const MelodyCase cases[] = {
      // On top at its every note, but the tune starts more of the top line.
      {"figure", {Track(tune, 0), Track(figure, 1)}, 0},
      // A part's name for the tune says more than another's being on top.
      {"lead", {Track(above, 0, "Synth"), Track(tune, 1, "Lead")}, 1},
      {"solo", {Track(above, 0), Track(tune, 1, "Solo")}, 1},
      {"melody before lead", {Track(above, 0, "Lead"), Track(tune, 1, "Melody")}, 1},
      // A part named for the chords is not the tune, though it starts more
      // of the top line than a figure above it at times.
      {"chord", {Track(tune, 0, "Chord"), Track(figureOf(7), 1)}, 1},
  };
  for (const MelodyCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<TVoiceCandidate> list = VoicesOf(File(c.tracks));
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(1, list[static_cast<std::size_t>(c.melody)].rank);
    EXPECT_EQ(TVoiceRole::kMelody, list[static_cast<std::size_t>(c.melody)].role);
  }
}

TEST(ListVoices, TheMelodyByTheRulesOfNamesAndOfTheTopLineInTurn) {
  // A tune of 22 quarters, and a part above it at each of its notes.
  std::vector<std::vector<int>> tune;
  for (int i = 0; i < 22; ++i) tune.push_back({60 + i % 8, i * 96, i * 96 + 96});
  std::vector<std::vector<int>> above;
  for (const auto& n : tune) above.push_back({n[0] + 7, n[1], n[2]});
  // A low part of 30 notes on top, then a high one of 26 after it.
  std::vector<int> low;
  for (int i = 0; i < 30; ++i) low.push_back(48 + i % 5);
  std::vector<int> high;
  for (int i = 0; i < 26; ++i) high.push_back(72 + i % 5);
  const MelodyCase cases[] = {
      // Of parts of one name, the first numbered leads, the next under or
      // over it is a second part.
      {"melody-1 under melody-2", {Track(tune, 0, "Melody-1"), Track(above, 1, "Melody-2")}, 0},
      {"melody 2 before melody", {Track(above, 0, "Melody 2"), Track(tune, 1, "Melody")}, 1},
      // A solo is the tune, on whatever instrument; a left hand's is not.
      {"solo on strings", {Track(above, 0), Track(tune, 1, "Solo-Slowstrings")}, 1},
      {"solo of the left hand", {Track(above, 0), Track(tune, 1, "Solo-Left")}, 0},
      // Drums off the drum channel play a kit, not the tune; steel drums
      // may.
      {"drums on top", {Track(above, 0, "Drums"), Track(tune, 1)}, 1},
      {"steel drums on top", {Track(above, 0, "Steel Drums"), Track(tune, 1)}, 0},
      // Parts that take the top line in turn: the one that holds most of
      // it, though low.
      {"a low part longer on top", {Track(Quarters(high, 30 * 96), 0), Track(Quarters(low), 1)}, 1},
  };
  for (const MelodyCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = File(c.tracks);
    const std::vector<TVoiceCandidate> list = VoicesOf(file);
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(1, list[static_cast<std::size_t>(c.melody)].rank);
    EXPECT_EQ(TVoiceRole::kMelody, list[static_cast<std::size_t>(c.melody)].role);
    const TImport imported = ImportBytes(file);
    ASSERT_TRUE(imported.ok);
    EXPECT_EQ(c.melody + 1, imported.summary.voices[0].number);
    EXPECT_EQ('A', imported.summary.voices[0].selector);
  }
}

TEST(ImportMidi, ChordsOfOnePitchClassVoicedApartDoubleEachOther) {
  // A part's chords and another's under them on the same pitch classes,
  // voiced apart: e under c above, c under e below. Each start's pitch
  // classes come in another order in each, and still match.
  std::vector<std::vector<int>> high;
  std::vector<std::vector<int>> low;
  for (int i = 0; i < 16; ++i) {
    for (int key : {64, 72}) high.push_back({key, i * 96, i * 96 + 96});
    for (int key : {48, 52}) low.push_back({key, i * 96, i * 96 + 96});
  }
  const std::vector<TVoiceCandidate> list = VoicesOf(File({Track(high), Track(low, 1)}));
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(0, list[0].doubles);
  EXPECT_EQ(1, list[1].doubles);
  EXPECT_EQ(TVoiceReason::kDoubles, list[1].reason);
}

TEST(ListVoices, EachChannelOfATrackIsAVoiceThoughTheirNotesAlternate) {
  // One track whose notes go from channel 1 to 2 and back, then the drums.
  const std::string track = Hex(
      "00 90 3C 40 00 91 30 40 60 80 3C 00 00 81 30 00 "
      "00 90 3E 40 00 91 32 40 60 80 3E 00 00 81 32 00 "
      "00 90 40 40 00 99 24 40 60 80 40 00 00 89 24 00 ") + Hex(kEnd);
  const std::vector<TVoiceCandidate> list = VoicesOf(File({track}));
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(0, list[0].channel);
  EXPECT_EQ(3, list[0].notes);
  EXPECT_EQ(60, list[0].lowest);
  EXPECT_EQ(64, list[0].highest);
  EXPECT_EQ(1, list[1].channel);
  EXPECT_EQ(2, list[1].notes);
  EXPECT_EQ(48, list[1].lowest);
  EXPECT_EQ(50, list[1].highest);
}

TEST(ImportMidi, TheLaterNoteOfOneKeyIsHeardThenTheOneHeldUnderIt) {
  // Made by hand, as the reader never gives two notes of one key at once:
  // c held a whole note, c struck again over it for a quarter, e over both
  // for an eighth. Each c is a note of its own on top.
  TMidiFile file;
  file.format = 1;
  file.division = 96;
  file.endTick = 384;
  file.tempos = {{0, 500000}};
  file.trackNames = {""};
  file.notes = {{0, 384, 0, 0, 60}, {96, 192, 0, 0, 60}, {96, 144, 0, 0, 64}};
  const TImport imported = ImportMidi(file, TImportOptions());
  ASSERT_TRUE(imported.ok) << static_cast<int>(imported.error.fault);
  EXPECT_EQ(std::vector<std::string>{"36@0+48 40@48+24 36@72+24 36@96+96 "}, Heard(imported.melody));
  EXPECT_EQ(0, imported.summary.counts.hidden);
}

struct TailCase {
  int next;          // where a note after the tail starts, in ticks; 0 none
  const char* last;  // the voice's last notes, as Heard gives them
};

TEST(ImportMidi, TheRestOfAHeldNoteIsStruckAgainOnlyBeforeANote) {
  // Two bars of quarters, then c held under a quarter's g and 10 ticks
  // past it (52 ms, heard, but under half a step): at the voice's end or
  // before a rest its rest would sound a step past the file's; before a
  // note on the next step it fills the step between.
  const TailCase cases[] = {
      {0, "48@384+48 "},
      {888, "48@384+48 36@432+12 43@444+48 "},
      {912, "48@384+48 43@456+48 "},
  };
  for (const TailCase& c : cases) {
    std::vector<std::vector<int>> notes;
    for (int i = 0; i < 8; ++i) notes.push_back({65, i * 96, i * 96 + 96});
    notes.push_back({72, 768, 864});
    notes.push_back({60, 768, 874});
    if (c.next != 0) notes.push_back({67, c.next, c.next + 96});
    const TImport imported = ImportBytes(File({Track(notes)}));
    ASSERT_TRUE(imported.ok) << static_cast<int>(imported.error.fault);
    ASSERT_EQ(1u, imported.melody.voices.size());
    const std::string heard = Heard(imported.melody)[0];
    EXPECT_EQ(c.last, heard.substr(heard.find("48@384"))) << c.next;
  }
}

TEST(ImportMidi, EachVoiceAtItsWrittenPitchOrItsOwnOctaves) {
  // A tune that fits the phone (keys 60 to 95) over a bass two octaves
  // under it.
  const std::string file =
      File({Track(Quarters({72, 76, 79, 84, 79, 76, 72, 67})), Track(Quarters({36, 43, 41, 38, 36, 43, 41, 36}), 1)});
  const TImport voice = ImportBytes(file);
  ASSERT_TRUE(voice.ok) << static_cast<int>(voice.error.fault);
  ASSERT_EQ(2u, voice.summary.voices.size());
  EXPECT_EQ(0, voice.transpose);
  EXPECT_EQ(0, voice.summary.voices[0].transpose);
  EXPECT_EQ(24, voice.summary.voices[1].transpose);
  EXPECT_EQ(0, voice.summary.counts.folded);
  EXPECT_EQ(0u, Heard(voice.melody)[0].find("48@0+48 52@48+48 55@96+48 60@144+48 "));
  EXPECT_EQ(0u, Heard(voice.melody)[1].find("36@0+48 43@48+48 "));
  const std::vector<std::string> summary = ImportSummaryLines(voice);
  EXPECT_NE(summary.end(), std::find(summary.begin(), summary.end(),
                                     "声部 2（B）：トラック 3 チャンネル 2、8 音、移調 24 半音"));

  // The whole piece by one shift keeps the most sounding time in range:
  // the bass pulls the tune up two octaves, and all but one of its notes
  // are folded back. Or by -t, every voice alike.
  TImportOptions octave;
  octave.fit = TPitchFit::kOctave;
  const TImport whole = ImportBytes(file, octave);
  ASSERT_TRUE(whole.ok);
  EXPECT_EQ(24, whole.transpose);
  EXPECT_EQ(24, whole.summary.voices[1].transpose);
  EXPECT_EQ(7, whole.summary.counts.folded);
  TImportOptions up;
  up.transposeSet = true;
  up.transpose = 12;
  const TImport moved = ImportBytes(file, up);
  ASSERT_TRUE(moved.ok);
  EXPECT_EQ(12, moved.summary.voices[0].transpose);
  EXPECT_EQ(12, moved.summary.voices[1].transpose);
  EXPECT_EQ(0u, Heard(moved.melody)[0].find("60@0+48 64@48+48 "));

  // A tune below the phone moves up by whole octaves, its intervals kept.
  const TImport low = ImportBytes(File({Track(Quarters({48, 52, 55, 60, 59}))}));
  ASSERT_TRUE(low.ok);
  EXPECT_EQ(12, low.transpose);
  EXPECT_EQ(std::vector<std::string>{"36@0+48 40@48+48 43@96+48 48@144+48 47@192+48 "}, Heard(low.melody));
}

TEST(ImportMidi, ATuneWhoseStruckNotesFitKeepsItsPitchThoughANoteUnderItSoundsOn) {
  // g (55, under the phone) struck under e and held on past it for a half:
  // heard alone then, but not struck there. Every note struck on top fits,
  // so the tune stays where it is written and only the g is folded.
  const TImport held = ImportBytes(
      File({Track({{64, 0, 96}, {55, 0, 288}, {67, 288, 384}, {72, 384, 480}, {60, 480, 576}})}));
  ASSERT_TRUE(held.ok) << static_cast<int>(held.error.fault);
  EXPECT_EQ(0, held.transpose);
  EXPECT_EQ(1, held.summary.counts.folded);
  EXPECT_EQ(std::vector<std::string>{"40@0+48 43@48+96 43@144+48 48@192+48 36@240+48 "}, Heard(held.melody));

  // Struck on top, the g moves the tune an octave up, as before.
  const TImport struck =
      ImportBytes(File({Track({{64, 0, 96}, {55, 96, 288}, {67, 288, 384}, {72, 384, 480}, {60, 480, 576}})}));
  ASSERT_TRUE(struck.ok);
  EXPECT_EQ(12, struck.transpose);
  EXPECT_EQ(0, struck.summary.counts.folded);
}

TEST(ImportMidi, AShortTopNoteKeepsItsStepFromANoteUnderItHeardAgainForAMoment) {
  // A c and the c an octave over it struck together off the grid, the
  // top one too short for a step of its own; the lower one sounds on for
  // 4 ticks (21 ms) after it, across the next step. The top is the note
  // heard, on its own step of its own line, not lent back to it after.
  const TImport imported =
      ImportBytes(File({Track({{67, 0, 96}, {84, 97, 106}, {72, 97, 110}, {76, 192, 288}})}));
  ASSERT_TRUE(imported.ok) << static_cast<int>(imported.error.fault);
  EXPECT_EQ(std::vector<std::string>{"43@0+48 60@48+12 52@96+48 "}, Heard(imported.melody));
  EXPECT_EQ(0, imported.summary.counts.lent);
}

TEST(ImportMidi, TempoThatHoldsMostOfThePieceNeverFarOff) {
  // Sixteenths played freely around 120 a minute, then one note held long
  // at 60: the single tempo held longest is 60, but the piece is at 120.
  std::vector<std::vector<int>> notes;
  for (int i = 0; i < 80; ++i) notes.push_back({72 + i % 3, i * 24, i * 24 + 24});
  notes.push_back({72, 1920, 3840});
  const std::string file = FileOfTempos({Track(notes)}, {{0, 500000}, {384, 508475}, {768, 491803}, {1152, 504201},
                                                         {1536, 495867}, {1920, 1000000}});
  const TImport imported = ImportBytes(file);
  ASSERT_TRUE(imported.ok) << static_cast<int>(imported.error.fault);
  EXPECT_NEAR(120.0, imported.summary.fileBpm, 1.0);
  EXPECT_EQ(125, imported.tempo);
  EXPECT_EQ(48, imported.scale);
  ASSERT_EQ(1u, imported.summary.otherTempos.size());  // only the 60 is another tempo, five bars kept at its speed
  EXPECT_EQ(1920, imported.summary.otherTempos[0].tick);

  // Whatever the file's tempo, the phone plays it within 12.5%, though the
  // grid loses notes there: a piece keeps its pace before its shortest notes.
  for (int bpm : {45, 52, 70, 80, 85, 140, 165, 175, 200, 240, 270, 330}) {
    SCOPED_TRACE(bpm);
    std::vector<std::vector<int>> sixteenths;
    for (int i = 0; i < 32; ++i) sixteenths.push_back({72, i * 24, i * 24 + 24});
    const TImport at = ImportBytes(FileOfTempos({Track(sixteenths)}, {{0, 60000000 / bpm}}));
    ASSERT_TRUE(at.ok);
    const double played = static_cast<double>(at.tempo) * qkt::kQuarterNote / at.scale;
    const double off = std::max(played / bpm, bpm / played);
    const int lost = at.summary.counts.merged + at.summary.counts.dropped;
    EXPECT_LE(off, 1.125) << at.tempo << " " << at.scale << " lost " << lost;
  }
  // At 200 a minute, quarters with a run of sixteenths keep their tempo
  // and lose some of it; so do those half in sixteenths, not played at t150.
  struct FastCase {
    int runs;  // quarters of four sixteenths, of 32
    int tempo;
    int scale;
  };
  for (const FastCase& c : {FastCase{1, 94, 24}, FastCase{16, 94, 24}}) {
    SCOPED_TRACE(c.runs);
    std::vector<std::vector<int>> notes;
    for (int i = 0; i < 32; ++i) {
      if (i < c.runs) {
        for (int k = 0; k < 4; ++k) notes.push_back({72 + k, i * 96 + k * 24, i * 96 + k * 24 + 24});
      } else {
        notes.push_back({72, i * 96, i * 96 + 96});
      }
    }
    const TImport at = ImportBytes(FileOfTempos({Track(notes)}, {{0, 300000}}));
    ASSERT_TRUE(at.ok);
    EXPECT_EQ(c.tempo, at.tempo);
    EXPECT_EQ(c.scale, at.scale);
  }

  // A scale asked: a MIDI quarter as a half, the nearest tempo for it.
  TImportOptions half;
  half.scale = 96;
  const TImport asked = ImportBytes(File({Track(Quarters({72, 74}))}), half);
  ASSERT_TRUE(asked.ok);
  EXPECT_EQ(96, asked.scale);
  EXPECT_EQ(150, asked.tempo);
  half.scale = 30;
  const TImport bad = ImportBytes(File({Track(Quarters({72, 74}))}), half);
  EXPECT_EQ(TImportFault::kBadScale, bad.error.fault);
  EXPECT_EQ(30, bad.error.number);
}

TEST(ImportMidi, CrowdedNotesMoveToTheNextFreeStepBeforeAnyIsMerged) {
  // At 120 a minute a sixteenth is 24 ticks. Four short notes crowd the
  // second and third steps: d (62), of no time on the grid, gives the
  // second to e (64), which lasts, and is merged; a (69), crowded off the
  // third by g (67), moves on to the free fourth before the quarter note.
  const TImport imported = ImportBytes(
      File({Track({{60, 0, 24}, {62, 24, 30}, {64, 30, 40}, {67, 40, 46}, {69, 46, 52}, {65, 96, 192}})}));
  ASSERT_TRUE(imported.ok) << static_cast<int>(imported.error.fault);
  EXPECT_EQ(125, imported.tempo);
  EXPECT_EQ(std::vector<std::string>{"36@0+12 40@12+12 43@24+12 45@36+12 41@48+48 "}, Heard(imported.melody));
  EXPECT_EQ(1, imported.summary.counts.shifted);
  EXPECT_EQ(1, imported.summary.counts.merged);
  EXPECT_EQ(0, imported.summary.counts.dropped);
  const std::vector<std::string> summary = ImportSummaryLines(imported);
  EXPECT_NE(std::string::npos, summary.back().find("、次の空いた16分音符へ送った音：1")) << summary.back();
}

TEST(ImportMidi, AStrumsTopNoteKeepsItsStepOnTheBeat) {
  // c, then a strum of g (72) and, 6 ticks (31 ms) later, its top d (79)
  // on the second beat: g rounds to no time on the grid and gives the beat
  // to d, not pushing it a sixteenth late.
  std::vector<std::vector<int>> notes = {{60, 0, 90}, {72, 90, 192}, {79, 96, 192}};
  for (int i = 2; i < 12; ++i) notes.push_back({74, i * 96, i * 96 + 96});
  const TImport imported = ImportBytes(File({Track(notes)}));
  ASSERT_TRUE(imported.ok) << static_cast<int>(imported.error.fault);
  EXPECT_EQ(125, imported.tempo);
  EXPECT_EQ(48, imported.scale);
  ASSERT_EQ(1u, imported.melody.voices.size());
  EXPECT_EQ("36@0+48 55@48+48 50@96+48 ", Heard(imported.melody)[0].substr(0, 26));
  EXPECT_EQ(0, imported.summary.counts.shifted);
  EXPECT_EQ(1, imported.summary.counts.merged);
}

struct DefaultCase {
  int maxVoices;
  std::vector<int> kept;
};

TEST(DefaultVoices, TheMelodyTheBassThenTheRestNoDoubling) {
  // By rank: the second voice is the melody, the fourth the bass, the third
  // doubles the melody.
  std::vector<TVoiceCandidate> candidates(5);
  const int ranks[] = {3, 1, 2, 4, 5};
  for (std::size_t i = 0; i < candidates.size(); ++i) candidates[i].rank = ranks[i];
  candidates[1].role = TVoiceRole::kMelody;
  candidates[3].role = TVoiceRole::kBass;
  candidates[2].doubles = 2;
  const DefaultCase cases[] = {
      {1, {2}},
      {2, {2, 4}},            // the bass before a voice ranked above it
      {3, {2, 4, 1}},         // the doubling left out
      {4, {2, 4, 1, 5}},      // the rest in the file's order
      {0, {2}},               // at least one
      {99, {2, 4, 1, 5}},     // the doubling left out even with room for it
  };
  for (const DefaultCase& c : cases) {
    SCOPED_TRACE(c.maxVoices);
    EXPECT_EQ(c.kept, DefaultVoices(candidates, c.maxVoices));
  }
  EXPECT_EQ(DefaultVoices(candidates, kDefaultImportVoices), DefaultVoices(candidates));
  EXPECT_TRUE(DefaultVoices({}).empty());
  // Voices chosen by hand come in the same order.
  EXPECT_EQ((std::vector<int>{2, 4, 1, 3}), TrackOrder(candidates, {4, 3, 2, 1}));
  // Nothing but doublings: they are all there is.
  for (TVoiceCandidate& c : candidates) c.doubles = 1;
  EXPECT_EQ(2u, DefaultVoices(candidates, 2).size());
}

// A list shows every voice of a file of few; of more, the busiest
// kMaxListedVoices in the file's order, ties to the earlier, and always
// those the import keeps by itself, even the most it may keep.
TEST(ListedVoices, TheBusiestUpToTheCapInTheFilesOrder) {
  std::vector<TVoiceCandidate> few(3);
  EXPECT_EQ(std::vector<int>({1, 2, 3}), ListedVoices(few));
  EXPECT_TRUE(ListedVoices({}).empty());

  // Twice the cap and one more: the later half busier, but for voice 1,
  // which ties with them and comes first.
  std::vector<TVoiceCandidate> many(2 * kMaxListedVoices + 1);
  for (std::size_t i = 0; i < many.size(); ++i) many[i].notes = i > static_cast<std::size_t>(kMaxListedVoices) ? 9 : 1;
  many[0].notes = 9;
  // The import ranks the busy ones first, as ListVoices would.
  for (TVoiceCandidate& c : many) c.rank = c.notes == 9 ? 1 : 2;
  const std::vector<int> listed = ListedVoices(many);
  ASSERT_EQ(static_cast<std::size_t>(kMaxListedVoices), listed.size());
  EXPECT_EQ(1, listed.front());
  EXPECT_EQ(kMaxListedVoices + 2, listed[1]);
  EXPECT_EQ(2 * kMaxListedVoices, listed.back());  // the last tie left out
  EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
  for (int number : DefaultVoices(many, kMaxImportVoices)) {
    EXPECT_TRUE(std::binary_search(listed.begin(), listed.end(), number)) << number;
  }
}

TEST(KeptVoices, TheNamedOnesOnceInTheFilesOrderElseTheDefault) {
  std::vector<TVoiceCandidate> candidates(5);
  const int notes[] = {3, 5, 3, 5, 3};
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    candidates[i].notes = notes[i];
    candidates[i].rank = notes[i] == 5 ? 1 : 2;  // as ListVoices ranks the busier
  }
  TImportOptions options;
  options.maxVoices = 2;
  EXPECT_EQ(std::vector<int>({2, 4}), KeptVoices(candidates, options));
  options.voices = {5, 1, 5, 3};
  EXPECT_EQ(std::vector<int>({1, 3, 5}), KeptVoices(candidates, options));
}

TEST(ImportMidi, TitleFromATrackNameOrTheFileName) {
  struct Case {
    const char* name;  // the track's name, nullptr for none
    const char* title;
  };
  const Case cases[] = {
      {"\x83\x4C\x83\x89\x83\x4C\x83\x89\x90\xAF", "\x83\x4C\x83\x89\x83\x4C\x83\x89\x90\xAF"},  // キラキラ星 in Shift_JIS
      {"\xB7\xD7 star", "\xB7\xD7 star"},      // half-width kana
      {"\xE3\x81\x8D\xE3\x82\x89 star", "star"},  // UTF-8 keeps its ASCII
      {"say \"hi\"", "say hi"},                // a quote would end the title
      {"   ", "my song"},                       // nothing to show: the file's name
      {"Track 3", "my song"},                   // a sequencer's name says nothing of the piece
      {nullptr, "my song"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TImportOptions options;
    options.name = "my song.mid";
    const TImport imported = ImportBytes(File({Track({{60, 0, 96}}, 0, c.name)}), options);
    EXPECT_EQ(0u, imported.mml.find("#TITLE \"" + std::string(c.title) + "\"\r\n")) << imported.mml;
    EXPECT_TRUE(CompileText(imported.mml).ok);
  }
}

// A format 1 file whose first track holds conductor (events as hex, a
// tempo or time signature each, without the end of track), then tracks.
std::string ConductedFile(const std::string& conductor, const std::vector<std::string>& tracks, int division = 96) {
  std::string file = "MThd" + Be(6, 4) + Be(1, 2) + Be(static_cast<uint32_t>(tracks.size() + 1), 2) + Be(division, 2);
  const std::string first = Hex(conductor.c_str()) + Hex(kEnd);
  file += "MTrk" + Be(static_cast<uint32_t>(first.size()), 4) + first;
  for (const std::string& t : tracks) file += "MTrk" + Be(static_cast<uint32_t>(t.size()), 4) + t;
  return file;
}

// Quarter notes of key from tick at on, 96 a quarter.
std::vector<std::vector<int>> Quarters(int key, int at, int count) {
  std::vector<std::vector<int>> notes;
  for (int i = 0; i < count; ++i) notes.push_back({key, at + 96 * i, at + 96 * i + 96});
  return notes;
}

std::vector<std::vector<int>> Join(std::vector<std::vector<int>> a, const std::vector<std::vector<int>>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Time signatures: 3/4, 4/4, 6/8, 1/4 at tick 0, 2/4 at a quarter's ticks of 96.
const char* const kTempo120 = "00 FF 51 03 07 A1 20 ";
const char* const kMeter34 = "00 FF 58 04 03 02 18 08 ";
const char* const kMeter68 = "00 FF 58 04 06 03 0C 08 ";

struct BarCase {
  const char* what;
  std::string conductor;
  std::vector<std::vector<int>> notes;  // "key start end" in ticks of 96 a quarter
  const char* mml;                      // the lines of track A
};

TEST(ImportMidi, LinesFollowTheFilesBars) {
  const BarCase cases[] = {
      {"3/4: three quarters a bar", std::string(kTempo120) + kMeter34, Quarters(60, 0, 8),
       "A\tt125 ccc ccc cc\r\n"},
      {"6/8: a bar of three quarters' ticks, four a line", std::string(kTempo120) + kMeter68, Quarters(60, 0, 15),
       "A\tt125 ccc ccc ccc ccc\r\nA\tccc\r\n"},
      // 4/4 for a bar, then 2/4 from tick 384.
      {"a time signature later", std::string(kTempo120) + "83 00 FF 58 04 02 02 18 08 ", Quarters(60, 0, 8),
       "A\tt125 cccc cc cc\r\n"},
      // The first note on the fourth beat: a bar of one quarter, on its own line.
      {"a pickup after rests", kTempo120, Quarters(60, 288, 9), "A\tt125 c\r\nA\tcccc cccc\r\n"},
      // A bar of 1/4 first, then 4/4: the pickup is its own bar from the start.
      {"a pickup bar of its own time signature", std::string(kTempo120) + "00 FF 58 04 01 02 18 08 60 FF 58 04 04 02 18 08 ",
       Quarters(60, 0, 5), "A\tt125 c\r\nA\tcccc\r\n"},
      // Eleven bars apart: a rest each bar, four bars a line.
      {"a long rest broken at bars", kTempo120, Join(Quarters(60, 0, 1), Quarters(62, 384 * 10, 1)),
       "A\tt125 cr2. r1 r1 r1\r\nA\tl1 r r r r\r\nA\tr r d4\r\n"},
  };
  for (const BarCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TImport imported = ImportBytes(ConductedFile(c.conductor, {Track(c.notes)}));
    ASSERT_TRUE(imported.ok) << static_cast<int>(imported.error.fault);
    const std::size_t tracks = imported.mml.find("A\t");
    ASSERT_NE(std::string::npos, tracks);
    EXPECT_EQ(c.mml, imported.mml.substr(tracks));
    EXPECT_TRUE(CompileText(imported.mml).ok) << imported.mml;
  }
}

TEST(ImportMidi, ANoteOutOfRangeIsPlacedInTheFilesBars) {
  TImportOptions none;
  none.fit = TPitchFit::kNone;
  const struct {
    const char* what;
    std::string conductor;
    std::vector<std::vector<int>> notes;
    int64_t bar;
    int beat;
  } cases[] = {
      {"3/4: the fourth quarter starts bar 2", std::string(kTempo120) + kMeter34,
       Join(Quarters(72, 0, 3), Quarters(110, 288, 1)), 2, 1},
      {"6/8: counted in eighths", std::string(kTempo120) + kMeter68,
       Join(Quarters(72, 0, 3), Quarters(110, 336, 1)), 2, 2},
      {"after a pickup, bar 0", kTempo120, Join(Quarters(72, 288, 1), Quarters(110, 480, 1)), 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TImportError error = ImportBytes(ConductedFile(c.conductor, {Track(c.notes)}), none).error;
    ASSERT_EQ(TImportFault::kOutOfRange, error.fault);
    EXPECT_EQ(c.bar, error.bar);
    EXPECT_EQ(c.beat, error.beat);
  }
}

TEST(ImportMidi, PickupBarIsNumberedNoughtAndItsRestsLeftOut) {
  // Bars of silence before the first note are no part of the piece.
  const TImport late = ImportBytes(ConductedFile(kTempo120, {Track(Quarters(60, 384 * 3 + 96, 3))}));
  ASSERT_TRUE(late.ok);
  EXPECT_EQ(1, late.bars.numbers[0]);
  EXPECT_EQ(std::vector<std::string>{"36@48+48 36@96+48 36@144+48 "}, Heard(late.melody));

  const TImport imported = ImportBytes(ConductedFile(kTempo120, {Track(Quarters(60, 288, 9))}));
  ASSERT_TRUE(imported.ok);
  EXPECT_EQ((std::vector<long>{0, 48, 240}), std::vector<long>(imported.bars.starts.begin(), imported.bars.starts.begin() + 3));
  EXPECT_EQ(0, imported.bars.numbers[0]);
  EXPECT_EQ(1, imported.bars.numbers[1]);
  EXPECT_EQ(std::vector<std::string>{"36@0+48 36@48+48 36@96+48 36@144+48 36@192+48 36@240+48 36@288+48 36@336+48 36@384+48 "},
            Heard(imported.melody));
  // A rest at the start of a bar is the bar's: the first note on the second
  // beat is no upbeat, and a whole piece keeps it.
  const TImport offBeat = ImportBytes(ConductedFile(kTempo120, {Track(Quarters(60, 96, 3))}));
  ASSERT_TRUE(offBeat.ok);
  EXPECT_EQ(1, offBeat.bars.numbers[0]);
  EXPECT_EQ(std::vector<std::string>{"36@48+48 36@96+48 36@144+48 "}, Heard(offBeat.melody));
}

struct PartCase {
  int64_t fromBar;
  int64_t toBar;
  TImportFault fault;
  int number;  // of the error
  int count;
  int tempo;
  int transpose;
  const char* heard;  // the first voice
};

TEST(ImportMidi, PartOfASongAtItsOwnTempoAndOctaves) {
  // Four bars of o2 c at 120 a minute, then at 90 four bars of o5 c from
  // the second beat of bar 5.
  const std::string conductor = std::string(kTempo120) + "8C 00 FF 51 03 0A 2C 2B ";
  const std::string file =
      ConductedFile(conductor, {Track(Join(Quarters(36, 0, 16), Quarters(72, 384 * 4 + 96, 15)))});
  const PartCase cases[] = {
      // The silence before the part's first note is left out.
      {5, 8, TImportFault::kNone, 0, 0, 94, 0, "48@0+48 48@48+48 48@96+48 "},
      {5, 0, TImportFault::kNone, 0, 0, 94, 0, "48@0+48 48@48+48 48@96+48 "},
      {2, 3, TImportFault::kNone, 0, 0, 125, 24, "36@0+48 36@48+48 36@96+48 "},
      {4, 4, TImportFault::kNone, 0, 0, 125, 24, "36@0+48 36@48+48 36@96+48 36@144+48 "},
      {0, 1, TImportFault::kNone, 0, 0, 125, 24, "36@0+48 36@48+48 36@96+48 36@144+48 "},
      {5, 4, TImportFault::kBadBars, 5, 4, 0, 0, ""},
      {-1, 2, TImportFault::kBadBars, -1, 2, 0, 0, ""},
      {9, 12, TImportFault::kBarsPastEnd, 9, 8, 0, 0, ""},
  };
  for (const PartCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.fromBar) + "-" + std::to_string(c.toBar));
    TImportOptions options;
    options.fromBar = c.fromBar;
    options.toBar = c.toBar;
    const TImport imported = ImportBytes(file, options);
    EXPECT_EQ(static_cast<int>(c.fault), static_cast<int>(imported.error.fault));
    if (c.fault != TImportFault::kNone) {
      EXPECT_FALSE(imported.ok);
      EXPECT_EQ(c.number, imported.error.number);
      EXPECT_EQ(c.count, imported.error.count);
      continue;
    }
    ASSERT_TRUE(imported.ok);
    EXPECT_EQ(c.tempo, imported.tempo);
    EXPECT_EQ(c.transpose, imported.transpose);
    ASSERT_EQ(1u, imported.melody.voices.size());
    EXPECT_EQ(c.heard, Heard(imported.melody)[0].substr(0, std::strlen(c.heard))) << imported.mml;
    EXPECT_TRUE(imported.summary.part);
    EXPECT_EQ(c.fromBar == 0 ? 1 : c.fromBar, imported.summary.fromBar);
    EXPECT_TRUE(CompileText(imported.mml).ok) << imported.mml;
  }
  // The last bar taken ends the part, a note held past it cut there.
  TImportOptions options;
  options.fromBar = 4;
  options.toBar = 4;
  const TImport one = ImportBytes(ConductedFile(kTempo120, {Track({{60, 0, 96}, {62, 384 * 3, 384 * 5}})}), options);
  ASSERT_TRUE(one.ok);
  EXPECT_EQ(std::vector<std::string>{"38@0+192 "}, Heard(one.melody));
}

// Where each voice's first note starts, in phone ticks from the MML's start.
std::vector<long> FirstStarts(const TMelody& melody) {
  std::vector<long> starts;
  for (const TVoice& voice : melody.voices) {
    long at = 0;
    for (const TMelodyEvent& e : voice.events) {
      if (!e.rest) break;
      at += e.ticks;
    }
    starts.push_back(at);
  }
  return starts;
}

struct SilenceCase {
  const char* what;
  int firstNote;     // tick of both voices' first note, 96 a quarter, 384 a bar
  int64_t fromBar;   // the bars taken, as the import numbers them
  int64_t toBar;
  bool keep;
  long rests;        // phone ticks before the first note in each track, 48 a quarter
  int64_t firstBar;  // the number of the MML's first bar
};

TEST(ImportMidi, TheSilenceBeforeTheFirstNoteIsKeptOnlyWhenAsked) {
  const SilenceCase cases[] = {
      {"at bar 3: left out", 768, 0, 0, false, 0, 1},
      {"at bar 3: two bars of rests, the bars the file's", 768, 0, 0, true, 384, 1},
      {"an upbeat of bar 3: the pickup alone", 768 + 288, 0, 0, false, 0, 0},
      {"an upbeat of bar 3: all before it", 768 + 288, 0, 0, true, 528, 1},
      {"on the second beat of bar 3: its bar's rest", 768 + 96, 0, 0, false, 48, 1},
      // Bars of a part: bar 3 of the file is the import's bar 1 by default,
      // and keeps its number when the silence is kept.
      {"a part from bar 1", 768 + 96, 1, 2, false, 0, 1},
      {"a part from bar 3 kept", 768 + 96, 3, 4, true, 48, 3},
      {"a part from bar 2 kept", 768 + 96, 2, 4, true, 240, 2},
  };
  for (const SilenceCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Two voices of unlike pitches, neither doubling the other.
    const std::string file = ConductedFile(
        kTempo120, {Track(Quarters(72, c.firstNote, 8)), Track(Quarters(52, c.firstNote, 8), 1)});
    TImportOptions options;
    options.fromBar = c.fromBar;
    options.toBar = c.toBar;
    options.keepSilence = c.keep;
    const TImport imported = ImportBytes(file, options);
    ASSERT_TRUE(imported.ok) << static_cast<int>(imported.error.fault);
    EXPECT_EQ(125, imported.tempo);
    EXPECT_EQ((std::vector<long>{c.rests, c.rests}), FirstStarts(imported.melody)) << imported.mml;
    ASSERT_FALSE(imported.bars.numbers.empty());
    EXPECT_EQ(c.firstBar, imported.bars.numbers[0]);
    EXPECT_TRUE(CompileText(imported.mml).ok) << imported.mml;
  }
}

TEST(ImportMidi, VoicesUnderTheMelodyByTheTopLineTheyAdd) {
  // The melody in bars 1-2; then X on top in bars 3-4 with Z an octave
  // under it, W on top in bars 5-6 over Z, Z on top in bars 7-8; B low all
  // through. Z holds X's pitches where X plays, so the fourth voice kept is
  // W, the only one with top notes no voice above it has.
  const int bar = 384;
  const std::string file = File({
      Track(Quarters(76, 0, 8), 0, "Melody"),
      Track(Join(Quarters(67, 2 * bar, 8), Quarters(50, 4 * bar, 16)), 1, "Z"),
      Track(Quarters(79, 2 * bar, 8), 2, "X"),
      Track(Quarters(81, 4 * bar, 8), 3, "W"),
      Track([&] {
        std::vector<std::vector<int>> eighths;
        for (int i = 0; i < 64; ++i) eighths.push_back({48, i * 48, i * 48 + 48});
        return eighths;
      }(), 4, "B"),
  });
  const TImport imported = ImportBytes(file);
  ASSERT_TRUE(imported.ok) << static_cast<int>(imported.error.fault);
  std::vector<std::string> names;
  for (const TImportedVoice& v : imported.summary.voices) names.push_back(v.candidate.name);
  EXPECT_EQ((std::vector<std::string>{"Melody", "B", "Z", "W"}), names);
}

struct LentCase {
  int maxVoices;
  std::vector<int> voices;  // asked for; empty: the import's own
  std::vector<std::string> heard;
  int lent;
};

TEST(ImportMidi, TopNotesOfVoicesLeftOutSoundInTheMelodysRests) {
  // The melody and the bass rest in the second bar, where Other alone
  // plays, a chord whose top is heard; Other's note under the melody's
  // first is no top line a track can take. Its last, after every track has
  // ended, goes on in the track that ends last, the first of two, so that
  // the piece does not stop short.
  const std::string file = File({
      Track(Join(Quarters(76, 0, 2), Quarters(76, 384, 1)), 0, "Melody"),
      Track({{72, 0, 96}, {79, 192, 288}, {74, 192, 288}, {81, 480, 576}}, 1, "Other"),
      Track({{48, 0, 96}, {48, 384, 480}}, 2, "Bass"),
  });
  const std::string melody = "52@0+48 52@48+48 52@192+48 ";
  const std::string bass = "36@0+48 36@192+48 ";
  const LentCase cases[] = {
      {1, {}, {"52@0+48 52@48+48 55@96+48 52@192+48 57@240+48 "}, 2},
      {2, {}, {"52@0+48 52@48+48 55@96+48 52@192+48 57@240+48 ", bass}, 2},  // the chord's lower note is not put
      {1, {1}, {melody}, 0},  // the voices asked for, no other
      {3, {}, {melody, bass, "48@0+48 55@96+48 57@240+48 "}, 0},
  };
  for (const LentCase& c : cases) {
    SCOPED_TRACE(c.maxVoices);
    TImportOptions options;
    options.maxVoices = c.maxVoices;
    options.voices = c.voices;
    const TImport imported = ImportBytes(file, options);
    ASSERT_TRUE(imported.ok) << static_cast<int>(imported.error.fault);
    EXPECT_EQ(c.heard, Heard(imported.melody));
    EXPECT_EQ(c.lent, imported.summary.counts.lent);
    EXPECT_TRUE(CompileText(imported.mml).ok);
  }
  // A note outside the phone's range, where that is an error, is not put:
  // the voices kept fit, so the import is no error either.
  TImportOptions none;
  none.maxVoices = 1;
  none.fit = TPitchFit::kNone;
  const TImport high = ImportBytes(
      File({Track(Join(Quarters(76, 0, 2), Quarters(76, 384, 1)), 0, "Melody"), Track({{100, 192, 288}}, 1, "Other")}),
      none);
  ASSERT_TRUE(high.ok) << static_cast<int>(high.error.fault);
  EXPECT_EQ(std::vector<std::string>{melody}, Heard(high.melody));
  EXPECT_EQ(0, high.summary.counts.lent);
}

struct ReplacedCase {
  const char* rule;
  std::vector<std::string> tracks;
  int maxVoices;
  std::vector<std::string> heard;
  int replaced;
};

TEST(ImportMidi, ATopNoteWhereEveryTrackPlaysTakesAnAccompanimentsNote) {
  // At 120 a minute a MIDI quarter is a phone quarter of 48 ticks. The
  // melody plays the first bar's quarters; Other, left out, a g (79) over
  // its third, where every track kept plays; in the second bar the lower
  // voices play alone, so that they are kept over Other. A note of a voice
  // kept, crowded off its step, takes an inner voice's note alone.
  const std::string melody = Track(Quarters(76, 0, 4), 0, "Melody");
  const std::string other = Track({{79, 192, 288}}, 3, "Other");
  const std::string barTwo = "38@192+48 38@240+48 38@288+48 38@336+48 ";
  const std::string heardMelody = "52@0+48 52@48+48 52@96+48 52@144+48 ";
  const std::string strum = Track({{76, 0, 96}, {76, 96, 192}, {72, 192, 288}, {79, 198, 288}, {76, 288, 384}}, 0, "Melody");
  const std::string heardStrum = "52@0+48 52@48+48 55@96+48 52@144+48 ";
  const ReplacedCase cases[] = {
      {"a held note is cut for it and struck again after it",
       {melody, Track(Join({{48, 0, 384}}, Quarters(50, 384, 4)), 1, "Bass"), other}, 2,
       {heardMelody, "36@0+96 55@96+48 36@144+48 " + barTwo}, 1},
      {"a note starting on its step, not on top, is replaced",
       {melody, Track(Join(Quarters(48, 0, 4), Quarters(50, 384, 4)), 1, "Bass"), other}, 2,
       {heardMelody, "36@0+48 36@48+48 55@96+48 36@144+48 " + barTwo}, 1},
      {"the later track gives way first",
       {melody, Track(Join({{48, 0, 384}}, Quarters(50, 384, 4)), 1, "Bass"),
        Track(Join({{64, 0, 384}}, Quarters(67, 384, 4)), 2, "Pad"), other}, 3,
       {heardMelody, "36@0+192 " + barTwo, "40@0+96 55@96+48 40@144+48 43@192+48 43@240+48 43@288+48 43@336+48 "}, 1},
      // The bass left out, its second bar goes on in the melody's track.
      {"never the melody's note",
       {melody, Track(Join({{48, 0, 384}}, Quarters(50, 384, 4)), 1, "Bass"), other}, 1,
       {heardMelody + barTwo}, 0},
      // The melody's third beat a strum, c (72) 6 ticks under g (79): c
      // gives the step to g in its own track and takes an inner voice's.
      {"a strum's lower note takes an inner voice's note",
       {strum, Track(Join({{48, 0, 384}}, Quarters(50, 384, 4)), 1, "Bass"),
        Track(Join({{64, 0, 384}}, Quarters(67, 384, 4)), 2, "Pad")}, 3,
       {heardStrum, "36@0+192 " + barTwo, "40@0+96 48@96+48 40@144+48 43@192+48 43@240+48 43@288+48 43@336+48 "}, 1},
      {"a strum's lower note never takes the bass's",
       {strum, Track(Join({{48, 0, 384}}, Quarters(50, 384, 4)), 1, "Bass")}, 2,
       {heardStrum, "36@0+192 " + barTwo}, 0},
  };
  for (const ReplacedCase& c : cases) {
    SCOPED_TRACE(c.rule);
    TImportOptions options;
    options.maxVoices = c.maxVoices;
    const TImport imported = ImportBytes(File(c.tracks), options);
    ASSERT_TRUE(imported.ok) << static_cast<int>(imported.error.fault);
    EXPECT_EQ(c.heard, Heard(imported.melody));
    EXPECT_EQ(c.replaced, imported.summary.counts.replaced);
    const std::vector<std::string> summary = ImportSummaryLines(imported);
    EXPECT_EQ(c.replaced > 0, summary.back().find("、伴奏の音に代えて入れた一番上の音：1") != std::string::npos)
        << summary.back();
    EXPECT_TRUE(CompileText(imported.mml).ok) << imported.mml;
  }
}

TEST(ImportMidi, ATopNoteStruckTwiceAtOnceLastsAsItsLongerNote) {
  // Other, left out, strikes g (79) twice at once on the melody's rest, as
  // sequencers double notes: the second strike ends the first, of no time,
  // and lasts a quarter. The note is heard for the quarter and goes into
  // the melody's rest.
  const std::string file = File({Track(Join(Quarters(76, 0, 2), Quarters(76, 384, 1)), 0, "Melody"),
                                 Track({{79, 192, 192}, {79, 192, 288}}, 1, "Other")});
  TImportOptions options;
  options.maxVoices = 1;
  const TImport imported = ImportBytes(file, options);
  ASSERT_TRUE(imported.ok) << static_cast<int>(imported.error.fault);
  EXPECT_EQ(std::vector<std::string>{"52@0+48 52@48+48 55@96+48 52@192+48 "}, Heard(imported.melody));
  EXPECT_EQ(1, imported.summary.counts.lent);
}

TEST(ImportMidi, AnIntroOfAVoiceLeftOutStartsThePiece) {
  // Other plays the first bar alone, the melody the second: the piece
  // starts at bar 1, the intro in the melody's track, not at the melody's
  // first note.
  const std::string file = File({Track(Quarters(76, 384, 4), 0, "Melody"), Track(Quarters(79, 0, 4), 1, "Other")});
  TImportOptions options;
  options.maxVoices = 1;
  const TImport imported = ImportBytes(file, options);
  ASSERT_TRUE(imported.ok) << static_cast<int>(imported.error.fault);
  EXPECT_EQ(std::vector<std::string>{"55@0+48 55@48+48 55@96+48 55@144+48 52@192+48 52@240+48 52@288+48 52@336+48 "},
            Heard(imported.melody));
  EXPECT_EQ(4, imported.summary.counts.lent);
  ASSERT_FALSE(imported.bars.numbers.empty());
  EXPECT_EQ(1, imported.bars.numbers[0]);
  // The voice asked for alone starts at its own first note.
  options.voices = {1};
  const TImport asked = ImportBytes(file, options);
  ASSERT_TRUE(asked.ok);
  EXPECT_EQ(std::vector<std::string>{"52@0+48 52@48+48 52@96+48 52@144+48 "}, Heard(asked.melody));
}

TEST(ImportMidi, ATopNoteCrowdedOffItsStepSoundsInATrackThatRests) {
  // At 120 a minute a sixteenth is 24 ticks. The melody's d (74), of no
  // time on the grid, gives its step to e (76), which lasts: merged in its
  // own track, it sounds in the bass's, which rests on that step, at its
  // written pitch though the bass is moved up an octave.
  std::vector<std::vector<int>> melody = {{72, 0, 24}, {74, 24, 30}, {76, 30, 48}};
  for (int i = 0; i < 16; ++i) melody.push_back({77 + i % 2, 48 + 96 * i, 144 + 96 * i});
  const std::string file = File({Track(melody, 0, "Melody"), Track({{48, 0, 24}, {48, 48, 96}}, 1, "Bass")});
  const TImport imported = ImportBytes(file);
  ASSERT_TRUE(imported.ok) << static_cast<int>(imported.error.fault);
  EXPECT_EQ(125, imported.tempo);
  EXPECT_EQ(48, imported.scale);
  const std::vector<std::string> heard = Heard(imported.melody);
  ASSERT_EQ(2u, heard.size());
  EXPECT_EQ("48@0+12 52@12+12 53@24+48 ", heard[0].substr(0, 26));
  EXPECT_EQ("36@0+12 50@12+12 36@24+24 ", heard[1]);
  EXPECT_EQ(12, imported.summary.voices[1].transpose);
  EXPECT_EQ(1, imported.summary.counts.merged);
  EXPECT_EQ(1, imported.summary.counts.lent);
  const std::vector<std::string> summary = ImportSummaryLines(imported);
  EXPECT_NE(std::string::npos, summary.back().find("、休んでいるトラックへ入れた一番上の音：1")) << summary.back();
}

struct KeptTempoCase {
  const char* what;
  std::vector<std::pair<int, int>> tempos;  // tick, microseconds a quarter
  std::vector<std::vector<int>> notes;      // "key start end" in ticks of 96 a quarter
  const char* heard;                        // the first voice, in phone ticks
  std::vector<long> bars;                   // the first bar lines, in phone ticks
  std::size_t kept;                         // tempos kept at their speed, in the summary
  std::size_t brief;                        // tempos too brief, played at the main one
};

TEST(ImportMidi, ASectionAtAnotherTempoKeepsItsSpeed) {
  // Eight bars of quarters at 120, the main tempo, of which the first two
  // at 60: their quarters last twice as long, their bars twice the steps.
  const std::vector<std::vector<int>> quarters = Quarters(60, 0, 32);
  const KeptTempoCase cases[] = {
      {"an intro at half the tempo", {{0, 1000000}, {768, 500000}}, quarters,
       "36@0+96 36@96+96 36@192+96 36@288+96 36@384+96 36@480+96 36@576+96 36@672+96 36@768+48 36@816+48 ",
       {0, 384, 768, 960, 1152}, 1, 0},
      // The slow bars in the middle: those after them keep their steps.
      {"two bars at half the tempo in the middle", {{0, 500000}, {768, 1000000}, {1536, 500000}}, quarters,
       "36@0+48 36@48+48 36@96+48 36@144+48 36@192+48 36@240+48 36@288+48 36@336+48 36@384+96 36@480+96 ",
       {0, 192, 384, 768, 1152, 1344}, 1, 0},
      // Rubato: a tempo each beat, up to 8% off (two of them beyond 6%), and one beat at half the
      // tempo, too brief to keep: every note on its step, as at one tempo.
      {"rubato and a brief slow beat",
       {{0, 500000}, {96, 540000}, {192, 470000}, {288, 520000}, {384, 480000}, {480, 1000000}, {576, 500000}},
       quarters, "36@0+48 36@48+48 36@96+48 36@144+48 36@192+48 36@240+48 36@288+48 36@336+48 36@384+48 36@432+48 ",
       {0, 192, 384, 576}, 0, 3},
  };
  for (const KeptTempoCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TImport imported = ImportBytes(FileOfTempos({Track(c.notes)}, c.tempos));
    ASSERT_TRUE(imported.ok) << static_cast<int>(imported.error.fault);
    EXPECT_EQ(125, imported.tempo);
    EXPECT_EQ(48, imported.scale);
    ASSERT_EQ(1u, imported.melody.voices.size());
    EXPECT_EQ(c.heard, Heard(imported.melody)[0].substr(0, std::strlen(c.heard))) << imported.mml;
    ASSERT_GE(imported.bars.starts.size(), c.bars.size());
    const auto shown = static_cast<std::ptrdiff_t>(c.bars.size());
    EXPECT_EQ(c.bars, std::vector<long>(imported.bars.starts.begin(), imported.bars.starts.begin() + shown));
    EXPECT_EQ(1, imported.bars.numbers[0]);
    EXPECT_EQ(c.kept, imported.summary.otherTempos.size());
    EXPECT_EQ(c.brief, imported.summary.briefTempos.size());
    EXPECT_TRUE(CompileText(imported.mml).ok) << imported.mml;
  }
  // A tempo and scale asked are the main tempo's: the slow bars still take
  // twice its steps.
  TImportOptions asked;
  asked.tempo = 94;
  asked.scale = 24;
  const TImport fixed = ImportBytes(FileOfTempos({Track(quarters)}, cases[0].tempos), asked);
  ASSERT_TRUE(fixed.ok);
  EXPECT_EQ(94, fixed.tempo);
  EXPECT_EQ(24, fixed.scale);
  const std::string heard = Heard(fixed.melody)[0];
  EXPECT_EQ(0u, heard.find("36@0+48 36@48+48 ")) << heard;
  EXPECT_NE(std::string::npos, heard.find(" 36@336+48 36@384+24 36@408+24 ")) << heard;
  // The summary says which tempos keep their speed.
  const std::vector<std::string> summary = ImportSummaryLines(ImportBytes(FileOfTempos({Track(quarters)}, cases[0].tempos)));
  EXPECT_NE(summary.end(), std::find(summary.begin(), summary.end(),
                                     "ほかのテンポ（音の長さを変えてその速さを保ちました）：ティック 0 で 60.0"));
}

TEST(ImportMidi, ALastSectionAtAnotherTempoEndsWhereTheFilesDoes) {
  // Four bars at 120, then at 60 to the end: g for 377 ticks, 754 at 120,
  // 31.4 sixteenths, ends on the 31st; a short c ends the file. Rounded to
  // a whole MIDI sixteenth (792 ticks for 788), the section's ticks would
  // stretch a little more, and the g end on the 32nd, past its voice's end.
  std::vector<std::vector<int>> notes = Quarters(60, 0, 16);
  notes.push_back({67, 1536, 1913});
  notes.push_back({48, 1920, 1930});
  const TImport imported = ImportBytes(FileOfTempos({Track(notes)}, {{0, 500000}, {1536, 1000000}}));
  ASSERT_TRUE(imported.ok) << static_cast<int>(imported.error.fault);
  ASSERT_EQ(48, imported.scale);
  ASSERT_EQ(1u, imported.summary.otherTempos.size());
  const std::string heard = Heard(imported.melody)[0];
  // The octaves are the voice's to choose: the times are what is asked.
  const std::size_t g = heard.find("@768+");
  ASSERT_NE(std::string::npos, g) << heard;
  EXPECT_EQ("@768+372", heard.substr(g, 8)) << heard;
  EXPECT_EQ("@1152+12 ", heard.substr(heard.size() - 9)) << heard;
}

TEST(ImportMidi, BarsAcrossAKeptTempoAreTheFilesOwn) {
  // Two bars at 60, then six at 120, a quarter each beat; o2 c but o5 c in
  // bar 4 and a note out of range on beat 2 of bar 7.
  std::vector<std::vector<int>> notes = Join(Quarters(60, 0, 12), Quarters(72, 1152, 4));
  notes = Join(notes, Quarters(60, 1536, 8));
  notes = Join(notes, Join(Quarters(60, 2304, 1), Join(Quarters(110, 2400, 1), Quarters(60, 2496, 10))));
  const std::string file = FileOfTempos({Track(notes)}, {{0, 1000000}, {768, 500000}});
  // The bar comments name the file's bars: bar 3 starts after the two slow
  // bars' 384 phone ticks.
  const TImport whole = ImportBytes(file);
  ASSERT_TRUE(whole.ok);
  EXPECT_EQ((std::vector<long>{0, 384, 768, 960}), std::vector<long>(whole.bars.starts.begin(), whole.bars.starts.begin() + 4));
  EXPECT_EQ((std::vector<int64_t>{1, 2, 3, 4}), std::vector<int64_t>(whole.bars.numbers.begin(), whole.bars.numbers.begin() + 4));
  // Bars 2-4 taken: the slow bar 2 at its speed, then bars 3 and 4.
  TImportOptions part;
  part.fromBar = 2;
  part.toBar = 4;
  const TImport taken = ImportBytes(file, part);
  ASSERT_TRUE(taken.ok);
  EXPECT_EQ(2, taken.bars.numbers[0]);
  EXPECT_EQ((std::vector<long>{0, 384, 576}), std::vector<long>(taken.bars.starts.begin(), taken.bars.starts.begin() + 3));
  EXPECT_EQ(std::vector<std::string>{"36@0+96 36@96+96 36@192+96 36@288+96 36@384+48 36@432+48 36@480+48 36@528+48 "
                                     "48@576+48 48@624+48 48@672+48 48@720+48 "},
            Heard(taken.melody));
  // Bar 4 alone, after the slow bars: the file's bar and its own notes.
  part.fromBar = 4;
  part.toBar = 4;
  const TImport four = ImportBytes(file, part);
  ASSERT_TRUE(four.ok);
  EXPECT_EQ(4, four.bars.numbers[0]);
  EXPECT_EQ(std::vector<std::string>{"48@0+48 48@48+48 48@96+48 48@144+48 "}, Heard(four.melody));
  // A note out of range is placed in the file's bars, past the slow ones.
  TImportOptions none;
  none.fit = TPitchFit::kNone;
  const TImportError error = ImportBytes(file, none).error;
  ASSERT_EQ(TImportFault::kOutOfRange, error.fault);
  EXPECT_EQ(7, error.bar);
  EXPECT_EQ(2, error.beat);
}

TEST(ImportMidi, FormatTwoPlaysItsPatternsInTurn) {
  // Two patterns of two quarters each on channel 1: one voice of four notes.
  const std::string first = Track(Quarters(60, 0, 2));
  const std::string second = Track(Quarters(64, 0, 2));
  std::string file = "MThd" + Be(6, 4) + Be(2, 2) + Be(2, 2) + Be(96, 2);
  for (const std::string& t : {first, second}) file += "MTrk" + Be(static_cast<uint32_t>(t.size()), 4) + t;
  const TImport imported = ImportBytes(file);
  ASSERT_TRUE(imported.ok) << static_cast<int>(imported.error.fault);
  EXPECT_EQ(std::vector<std::string>{"36@0+48 36@48+48 40@96+48 40@144+48 "}, Heard(imported.melody));
}

// ---- the writer ----

TEST(WriteMmlTrack, AsAPersonWritesIt) {
  auto note = [](int n, int ticks, bool tied = false) { return TMelodyEvent{false, static_cast<uint8_t>(n), ticks, tied}; };
  auto rest = [](int ticks) { return TMelodyEvent{true, 0, ticks, false}; };
  struct Case {
    std::vector<TMelodyEvent> events;
    int tempo;
    const char* mml;
  };
  const Case cases[] = {
      // Eighths in o5: a default length and one octave step up.
      {{note(48, 24), note(50, 24), note(52, 24), note(53, 24), note(55, 24), note(57, 24), note(59, 24), note(60, 24)},
       125, "A\tt125 l8 >cdefgab>c\r\n"},
      // Lengths past the phone's as ties, rests side by side, two octaves as "o".
      {{note(36, 240), rest(144), note(60, 48)}, 0, "A\tc1&cr2. o6c\r\n"},
      // A tie on from the melody file keeps a written length.
      {{note(36, 48, true), note(36, 48)}, 0, "A\tc4&c\r\n"},
      // Four bars a line.
      {std::vector<TMelodyEvent>(20, note(36, 192)), 0, "A\tl1 c c c c\r\nA\tc c c c\r\nA\tc c c c\r\nA\tc c c c\r\nA\tc c c c\r\n"},
      // Only lengths of one piece choose the default: a whole tied to a
      // quarter keeps its whole's number.
      {{note(36, 240), note(36, 240), note(36, 240), note(36, 240), note(36, 240), note(36, 48)}, 0,
       "A\tc1&cc1&cc1&cc1&c\r\nA\tc1&cc\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mml);
    EXPECT_EQ(c.mml, WriteMmlTrack(0, c.tempo, c.events));
  }
}

// ---- files nobody here wrote ----

bool Have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The last note-off of each track and channel, as midicsv reads the file:
// an account of the file's time apart from our reader.
std::map<std::pair<int, int>, long> LastNoteOffs(const std::string& midiPath, const std::string& csvPath) {
  std::map<std::pair<int, int>, long> last;
  if (std::system(("midicsv '" + midiPath + "' '" + csvPath + "' 2>/dev/null").c_str()) != 0) return last;
  std::istringstream csv(ReadBytes(csvPath));
  std::string line;
  while (std::getline(csv, line)) {
    int track = 0;
    long time = 0;
    char kind[32] = {};
    int channel = 0;
    int key = 0;
    int velocity = 0;
    if (std::sscanf(line.c_str(), "%d, %ld, %31[A-Za-z_], %d, %d, %d", &track, &time, kind, &channel, &key,
                    &velocity) == 6 &&
        channel != 9 &&
        (std::string(kind) == "Note_off_c" || (std::string(kind) == "Note_on_c" && velocity == 0))) {
      long& end = last[{track - 1, channel}];
      end = std::max(end, time);
    }
  }
  return last;
}

struct CsvCase {
  const char* what;
  const char* csv;  // midicsv's text of a file, for csvmidi
  std::vector<std::string> heard;
  const char* summary;  // a line the summary has, as the front ends word it
};

// Files another program writes (csvmidi, with running status wherever it
// can), for the cases that trip readers up.
TEST(ImportMidi, HardCasesWrittenByCsvmidi) {
  if (!Have("csvmidi")) GTEST_SKIP() << "csvmidi (Debian midicsv) is not installed";
  const CsvCase cases[] = {
      {"format 0, two channels, a tempo change, note-ons of velocity 0",
       "0, 0, Header, 0, 1, 96\n1, 0, Start_track\n1, 0, Title_t, \"Two tempos\"\n1, 0, Tempo, 500000\n"
       "1, 0, Note_on_c, 0, 72, 90\n1, 0, Note_on_c, 1, 60, 90\n1, 96, Note_off_c, 0, 72, 0\n"
       "1, 96, Note_on_c, 0, 74, 90\n1, 192, Note_on_c, 0, 74, 0\n1, 192, Note_on_c, 0, 76, 90\n"
       "1, 288, Tempo, 400000\n1, 288, Note_off_c, 0, 76, 0\n1, 384, Note_off_c, 1, 60, 0\n"
       "1, 384, End_track\n0, 0, End_of_file\n",
       {"48@0+48 50@48+48 52@96+48 ", "36@0+192 "}, "短いテンポの変化（曲のテンポのまま）：ティック 288 で 150.0"},
      {"one pitch struck again before its note-off, and a note-off with no note",
       "0, 0, Header, 1, 1, 480\n1, 0, Start_track\n1, 0, Note_on_c, 3, 67, 80\n1, 240, Note_on_c, 3, 67, 80\n"
       "1, 480, Note_off_c, 3, 67, 0\n1, 720, Note_off_c, 3, 67, 0\n1, 720, Note_off_c, 3, 69, 0\n"
       "1, 960, Note_on_c, 3, 69, 80\n1, 1440, Note_off_c, 3, 69, 0\n1, 1440, End_track\n0, 0, End_of_file\n",
       {"43@0+24 43@24+24 45@96+48 "}, "声部 1（A）：トラック 1 チャンネル 4、3 音"},
  };
  TTempDir temp;
  for (const CsvCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(temp.Path("a.csv"), c.csv);
    ASSERT_EQ(0, std::system(("csvmidi '" + temp.Path("a.csv") + "' '" + temp.Path("a.mid") + "'").c_str()));
    const TImport imported = ImportBytes(ReadBytes(temp.Path("a.mid")));
    ASSERT_TRUE(imported.ok) << static_cast<int>(imported.error.fault);
    EXPECT_EQ(c.heard, Heard(imported.melody)) << imported.mml;
    const std::vector<std::string> summary = ImportSummaryLines(imported);
    EXPECT_NE(summary.end(), std::find(summary.begin(), summary.end(), c.summary)) << imported.mml;
    EXPECT_TRUE(CompileText(imported.mml).ok);
  }
}

TEST(ImportMidi, AbcmidiExamplesCompileAndKeepTheirLength) {
  const std::string examples = "/usr/share/doc/abcmidi/examples";
  if (!Have("abc2midi")) GTEST_SKIP() << "abc2midi (Debian abcmidi) is not installed";
  DIR* dir = opendir(examples.c_str());
  if (dir == nullptr) GTEST_SKIP() << examples << " is missing";
  std::vector<std::string> tunes;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() > 4 && name.substr(name.size() - 4) == ".abc") tunes.push_back(name);
  }
  closedir(dir);
  ASSERT_FALSE(tunes.empty());
  const bool midicsv = Have("midicsv");
  TTempDir temp;
  int imported = 0;
  for (const std::string& tune : tunes) {
    SCOPED_TRACE(tune);
    const std::string mid = temp.Path(tune + ".mid");
    // The first tune of each file.
    if (std::system(("abc2midi '" + examples + "/" + tune + "' -o '" + mid + "' >/dev/null 2>&1").c_str()) != 0) continue;
    TMidiFile file;
    TMidiReadError error;
    ASSERT_TRUE(ReadMidi(ReadBytes(mid), file, error)) << static_cast<int>(error.fault);
    TImportOptions options;
    options.maxVoices = kMaxImportVoices;
    const TImport result = ImportMidi(file, options);
    if (!result.ok) {
      // Only a file of drums alone may have nothing to import.
      EXPECT_TRUE(ListVoices(file).empty()) << static_cast<int>(result.error.fault);
      continue;
    }
    ++imported;
    const TCompiled compiled = CompileText(result.mml);
    EXPECT_TRUE(compiled.ok) << result.mml;
    if (!midicsv) continue;
    // Every voice ends where its last note ends, within a grid step.
    const auto last = LastNoteOffs(mid, temp.Path(tune + ".csv"));
    const std::vector<TVoiceCandidate> voices = ListVoices(file);
    ASSERT_EQ(voices.size(), result.melody.voices.size());
    for (std::size_t v = 0; v < voices.size(); ++v) {
      long ticks = 0;
      for (const TMelodyEvent& e : result.melody.voices[v].events) ticks += e.ticks;
      const double expected = static_cast<double>(last.at({voices[v].track, voices[v].channel})) * result.scale / file.division;
      EXPECT_NEAR(expected, ticks, 12) << "voice " << v + 1;
    }
  }
  EXPECT_GT(imported, 5);
}

}  // namespace
