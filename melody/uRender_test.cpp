#include <gtest/gtest.h>
#include <fcntl.h>
#include <smf.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "uMelodyText.h"
#include "uAllocHook.h"
#include "uCompileText.h"
#include "uWavFile.h"
#include "uMidiFile.h"
#include "uQktReader.h"
#include "uRender.h"
#include "uPieceGen.h"
#include "uTestFiles.h"

namespace {

// Note numbers: 12 * (octave - 1) + semitone.
constexpr int kC4 = 36, kD4 = 38, kE4 = 40, kF4 = 41, kG4 = 43, kA4 = 45;
// The loudest a lone voice gets.
constexpr int kFullVoice = 0.8 * 32767;

TMelodyEvent N(int note, int ticks, bool tied = false) {
  return {false, static_cast<uint8_t>(note), ticks, tied};
}
TMelodyEvent R(int ticks) { return {true, 0, ticks, false}; }

TMelody Melody(std::initializer_list<TVoice> voices) {
  TMelody melody;
  melody.voices = voices;
  return melody;
}

std::vector<int16_t> Render(int tempo, std::initializer_list<TMelodyEvent> events) {
  return RenderMelody(Melody({TVoice{tempo, events}}));
}

int Peak(const std::vector<int16_t>& pcm, std::size_t begin, std::size_t end) {
  int peak = 0;
  for (std::size_t i = begin; i < end; ++i) peak = std::max(peak, std::abs(pcm[i]));
  return peak;
}

TEST(TicksToSamples, RoundsTheExactLength) {
  struct Case {
    long ticks;
    int tempo;
    int rate;
    std::size_t samples;
  };
  const Case cases[] = {
      {48, 150, 22050, 8820},     // a quarter at 150 lasts 0.4 s
      {48, 150, 44100, 17640},
      {192, 125, 22050, 42336},
      {12, 94, 22050, 3519},      // 3518.6
      {192, 107, 22050, 49458},   // 49457.9
      {1200, 94, 22050, 351862},  // not 100 times 3519
      {60, 150, 1, 1},            // a half rounds up
      {0, 150, 22050, 0},
      {48, 0, 22050, 0},          // no tempo, no time
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ticks << " ticks at " << c.tempo);
    EXPECT_EQ(c.samples, TicksToSamples(c.ticks, c.tempo, c.rate));
  }
}

TEST(NoteFrequency, EqualTemperamentFromA440) {
  const struct {
    int note;
    double hertz;
  } cases[] = {{kA4, 440.0}, {57, 880.0}, {kC4, 261.6256}, {71, 1975.533}, {0, 32.7032},
               {95, 7902.133}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_NEAR(c.hertz, NoteFrequency(c.note), 0.001);
  }
}

TEST(RenderMelody, LastsAsLongAsTheLongestVoice) {
  struct Case {
    const char* what;
    TMelody melody;
    std::size_t samples;
  };
  const std::vector<TMelodyEvent> sixteenthRests(100, R(12));
  const Case cases[] = {
      {"a quarter at 150", Melody({{150, {N(kC4, 48)}}}), 8820},
      {"a trailing rest counts", Melody({{150, {N(kC4, 48), R(48)}}}), 17640},
      {"the longer voice", Melody({{150, {N(kC4, 48)}}, {150, {N(kE4, 96)}}}), 17640},
      {"rests alone", Melody({{125, {R(192)}}}), 42336},
      {"from the ticks so far", Melody({{94, sixteenthRests}}), 351862},
      {"no voices", Melody({}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.samples, RenderMelody(c.melody).size());
  }
}

TEST(RenderMelody, RestsAreSilent) {
  const std::vector<int16_t> pcm = Render(150, {N(kA4, 48), R(48), N(kA4, 48)});
  ASSERT_EQ(26460u, pcm.size());
  EXPECT_GT(Peak(pcm, 0, 8820), kFullVoice / 2);
  EXPECT_EQ(0, Peak(pcm, 8820, 17640));
  EXPECT_GT(Peak(pcm, 17640, 26460), kFullVoice / 2);
}

TEST(RenderMelody, NoteAfterManyRestsStartsWhereItsTicksSay) {
  // 99 sixteenths at 94 are 348343.1 samples; added up rounded they'd be 348381.
  std::vector<TMelodyEvent> events(99, R(12));
  events.push_back(N(kA4, 48));
  const std::vector<int16_t> pcm = RenderMelody(Melody({{94, events}}));
  const std::size_t start = TicksToSamples(99 * 12, 94);
  ASSERT_EQ(348343u, start);
  EXPECT_EQ(0, Peak(pcm, 0, start));
  EXPECT_GT(Peak(pcm, start, start + 30), 0);
}

TEST(RenderMelody, ManyLoudVoicesDoNotClip) {
  // 27 voices of whole notes on few pitches, so their peaks meet.
  std::vector<TVoice> voices;
  for (int v = 0; v < 27; ++v) voices.push_back({150, {N(kA4 + v % 3 * 12, 192), N(kC4, 192)}});
  TMelody melody;
  melody.voices = voices;
  const std::vector<int16_t> pcm = RenderMelody(melody);
  const int peak = Peak(pcm, 0, pcm.size());
  EXPECT_LT(peak, 32767);
  EXPECT_GT(peak, kFullVoice / 4);
}

TEST(RenderMelody, VoicesWithoutNotesLeaveTheLevelAlone) {
  const TVoice tune{125, {N(kA4, 96), N(kC4, 96)}};
  const TVoice silent{125, {R(192)}};
  const std::vector<int16_t> alone = RenderMelody(Melody({tune}));
  EXPECT_EQ(alone, RenderMelody(Melody({silent, tune, silent})));
  EXPECT_GT(Peak(alone, 0, alone.size()), kFullVoice * 3 / 4);
}

// The frequency of the rising zero crossings between begin and end.
double MeasuredFrequency(const std::vector<int16_t>& pcm, std::size_t begin, std::size_t end) {
  double first = -1;
  double last = -1;
  int crossings = 0;
  for (std::size_t i = begin + 1; i < end; ++i) {
    if (pcm[i - 1] < 0 && pcm[i] >= 0) {
      const double at = (i - 1) + static_cast<double>(-pcm[i - 1]) / (pcm[i] - pcm[i - 1]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  return crossings < 2 ? 0 : (crossings - 1) * kSampleRate / (last - first);
}

TEST(RenderMelody, HeldNoteSoundsAtItsFrequency) {
  // The lowest note, the phone's range, and high notes whose overtones
  // would pass half the sample rate.
  for (int note : {0, kC4, kA4, 57, 71, 83, 95}) {
    SCOPED_TRACE(note);
    const std::vector<int16_t> pcm = Render(125, {N(note, 192)});
    const double hertz = MeasuredFrequency(pcm, 2000, pcm.size() - 2000);
    EXPECT_NEAR(NoteFrequency(note), hertz, NoteFrequency(note) * 0.01);
  }
}

TEST(RenderMelody, TiesAndTheirEquals) {
  struct Case {
    const char* what;
    std::vector<TMelodyEvent> tied;
    std::vector<TMelodyEvent> same;
  };
  const Case cases[] = {
      {"one pitch is one long note", {N(kC4, 48, true), N(kC4, 48)}, {N(kC4, 96)}},
      {"three pieces", {N(kC4, 24, true), N(kC4, 12, true), N(kC4, 12)}, {N(kC4, 48)}},
      {"a tie into a rest ends the note", {N(kC4, 48, true), R(48)}, {N(kC4, 48), R(48)}},
      {"a tie at the end ends the note", {N(kC4, 48, true)}, {N(kC4, 48)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RenderMelody(Melody({{150, c.same}})), RenderMelody(Melody({{150, c.tied}})));
  }
}

TEST(RenderMelody, TieToAnotherPitchGoesStraightOn) {
  const std::vector<int16_t> tied = Render(150, {N(kC4, 48, true), N(kE4, 48)});
  const std::vector<int16_t> held = Render(150, {N(kC4, 96)});
  // The same tone up to the change, then no gap: every period-long window
  // around it keeps most of the level.
  const std::size_t change = 8820;
  EXPECT_TRUE(std::equal(tied.begin(), tied.begin() + change, held.begin()));
  const std::size_t period = 85;  // c at 22050 Hz
  for (std::size_t at = change - 4 * period; at < change + 4 * period; at += period / 4) {
    SCOPED_TRACE(at);
    EXPECT_GT(Peak(tied, at, at + period), kFullVoice / 2);
  }
  // The phase runs on, so no step is steeper than the higher note's own.
  int steepest = 0;
  for (std::size_t i = change + 1000; i < change + 3000; ++i) {
    steepest = std::max(steepest, std::abs(tied[i] - tied[i - 1]));
  }
  EXPECT_LE(std::abs(tied[change] - tied[change - 1]), steepest);
}

TEST(RenderMelody, NotesStartAndEndWithoutAClick) {
  const int ticks[] = {24, 24, 12, 48, 24};
  const int notes[] = {kC4, kD4, kF4, kG4, 71};
  std::vector<TMelodyEvent> events;
  for (std::size_t i = 0; i < std::size(ticks); ++i) events.push_back(N(notes[i], ticks[i]));
  const std::vector<int16_t> pcm = RenderMelody(Melody({{150, events}}));
  const std::size_t ms = kSampleRate / 1000;
  long at = 0;
  for (int t : ticks) {
    const std::size_t begin = TicksToSamples(at, 150);
    at += t;
    const std::size_t end = TicksToSamples(at, 150);
    SCOPED_TRACE(begin);
    EXPECT_LT(std::abs(pcm[begin]), 100);
    EXPECT_LT(std::abs(pcm[end - 1]), 100);
    // It ramps: the first and last millisecond stay well under the note's level.
    const int level = Peak(pcm, begin, end);
    EXPECT_GT(level, kFullVoice / 2);
    EXPECT_LT(Peak(pcm, begin, begin + ms), level / 2);
    EXPECT_LT(Peak(pcm, end - ms, end), level / 2);
  }
}

// A note held across many render blocks runs on without a seam: the blocks
// together are the whole sound, and the tone keeps its pitch throughout.
TEST(RenderMelodyBlocks, BlocksJoinIntoTheWholeSound) {
  const TMelody melody = Melody({{94, {N(kA4, 192 * 4), R(48)}}, {94, {R(24), N(kC4, 192 * 3)}}});
  std::vector<int16_t> joined;
  std::size_t blocks = 0;
  ASSERT_TRUE(RenderMelodyBlocks(melody, kSampleRate, [&](const int16_t* pcm, std::size_t count) {
    EXPECT_LE(count, kRenderBlock);
    joined.insert(joined.end(), pcm, pcm + count);
    ++blocks;
    return true;
  }));
  EXPECT_GT(blocks, 3u);
  EXPECT_EQ(RenderedSamples(melody), joined.size());
  const TMelody alone = Melody({{94, {N(kA4, 192 * 4)}}});
  const std::vector<int16_t> note = RenderMelody(alone);
  // The largest step between two samples inside the first block bounds the
  // one across each seam.
  int step = 0;
  for (std::size_t i = 1; i < kRenderBlock; ++i) step = std::max(step, std::abs(note[i] - note[i - 1]));
  for (std::size_t at = kRenderBlock; at + kRenderBlock / 2 < note.size(); at += kRenderBlock) {
    SCOPED_TRACE(at);
    EXPECT_NEAR(440.0, MeasuredFrequency(note, at - kRenderBlock / 4, at + kRenderBlock / 4), 1.0);
    EXPECT_LE(std::abs(note[at] - note[at - 1]), step);
  }
  std::size_t calls = 0;
  EXPECT_FALSE(RenderMelodyBlocks(melody, kSampleRate, [&](const int16_t*, std::size_t) {
    ++calls;
    return false;
  }));
  EXPECT_EQ(1u, calls);
}

// A file of its own in a fresh folder, for a writer that takes a descriptor.
class TOpenFile {
 public:
  TOpenFile() : path_(dir_.Path("out")), fd_(open(path_.c_str(), O_RDWR | O_CREAT, 0600)) {}
  ~TOpenFile() { close(fd_); }
  TOpenFile(const TOpenFile&) = delete;
  TOpenFile& operator=(const TOpenFile&) = delete;
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  TTempDir dir_;
  std::string path_;
  int fd_;
};

TEST(WriteWav, ReadsBackTheSameSamples) {
  const TMelody tune = Melody({{150, {N(kA4, 24), R(12), N(kC4, 12)}}});
  for (const TMelody& melody : {tune, TMelody()}) {
    const std::vector<int16_t> pcm = RenderMelody(melody, 16000);
    SCOPED_TRACE(pcm.size());
    TOpenFile out;
    std::string error;
    ASSERT_TRUE(WriteWav(out.fd(), melody, 16000, error)) << error;
    SF_INFO info{};
    SNDFILE* file = sf_open(out.path().c_str(), SFM_READ, &info);
    ASSERT_NE(nullptr, file) << sf_strerror(nullptr);
    EXPECT_EQ(static_cast<sf_count_t>(pcm.size()), info.frames);
    EXPECT_EQ(16000, info.samplerate);
    EXPECT_EQ(1, info.channels);
    EXPECT_EQ(SF_FORMAT_WAV | SF_FORMAT_PCM_16, info.format);
    std::vector<int16_t> back(pcm.size() + 1);  // room to see one too many
    EXPECT_EQ(info.frames, sf_read_short(file, back.data(), static_cast<sf_count_t>(back.size())));
    back.resize(pcm.size());
    EXPECT_EQ(pcm, back);
    sf_close(file);
  }
}

// 76,325 whole rests and a quarter note at t94 last 54 hours, past 2^32
// samples: a 32-bit count (a size_t in the page's WebAssembly) wraps them
// to 90 s, which then renders as the wrong sound and a WAV file that looks
// whole.
TEST(RenderedSamples, CountsPastTwoToTheThirtyTwo) {
  const TMelody melody = Melody({{94, std::vector<TMelodyEvent>(76325, R(192))}});
  TMelody piece = melody;
  piece.voices[0].events.push_back(N(kC4, 48));
  const int64_t exact = 4296949181;  // (76,325 * 192 + 48) * 60 * 22050 / (48 * 94), rounded
  EXPECT_EQ(exact, TicksToSamples(int64_t{76325} * 192 + 48, 94));
  EXPECT_EQ(exact, RenderedSamples(piece));
  EXPECT_GT(RenderedSamples(piece), RenderedSamples(melody));
  const std::string refusal = WavRefusalText(piece, kSampleRate);
  EXPECT_NE(std::string::npos, refusal.find("約54時間")) << refusal;
}

// A sound longer than the 32-bit sizes of a WAV file can say is refused
// before a byte is written (and before any is rendered); one that fits to
// the sample is not refused for its length.
TEST(WriteWav, RefusesASoundTooLongForItsSizes) {
  // Whole notes at 94 a minute: 22050 * 60 * 4 / 94 samples each.
  const std::size_t perNote = TicksToSamples(192, 94);
  const std::size_t fits = kMaxWavSamples / perNote;
  TMelody longest = Melody({{94, std::vector<TMelodyEvent>(fits, R(192))}});
  EXPECT_LE(RenderedSamples(longest), kMaxWavSamples);
  TMelody tooLong = Melody({{94, std::vector<TMelodyEvent>(fits + 2, R(192))}});
  ASSERT_GT(RenderedSamples(tooLong), kMaxWavSamples);
  long hours = 0;
  EXPECT_FALSE(WavTooLong(longest, kSampleRate, hours));
  EXPECT_TRUE(WavTooLong(tooLong, kSampleRate, hours));
  EXPECT_EQ(27, hours);
  EXPECT_EQ("", WavRefusalText(longest, kSampleRate));
  EXPECT_EQ("音が長すぎてWAVファイルに入りません（約27時間、WAVファイルは約27時間まで）",
            WavRefusalText(tooLong, kSampleRate));
  TOpenFile out;
  std::string error = "earlier";
  EXPECT_FALSE(WriteWav(out.fd(), tooLong, kSampleRate, error));
  EXPECT_EQ("", error);  // no system reason: the layer words the length
  struct stat info {};
  ASSERT_EQ(0, fstat(out.fd(), &info));
  EXPECT_EQ(0, info.st_size);
}

TEST(WriteWav, FailsWithTheReason) {
  std::string error;
  EXPECT_FALSE(WriteWav(-1, Melody({{150, {N(kC4, 48)}}}), kSampleRate, error));
  EXPECT_FALSE(error.empty());
}

// Any melody the reader accepts exports: a WAV file, written in blocks
// with no allocation near the sound's size, that libsndfile reads back as
// the rendered samples, and a MIDI file that libsmf reads with a track a
// voice. Generated pieces over every track, and the edges.
TEST(Export, EveryMelodyReadBackWritesFilesOthersRead) {
  std::vector<std::string> melodies;
  const std::string pieces[] = {GeneratePiece(200, 1), GeneratePiece(300, 2), GeneratePiece(400, 3),
                                "#TITLE \"r\"\nA\tt150 r16\n",  // a rest alone
                                "#TITLE \"l\"\nA\tt94 l1 c c c c c c c c c c c c c c c c\n"};  // 41 s
  for (const std::string& piece : pieces) {
    const TCompiled compiled = CompileText(piece);
    ASSERT_TRUE(compiled.ok) << piece;
    melodies.push_back(compiled.melody);
  }
  melodies.push_back("T");  // a title alone
  melodies.push_back("");   // not even that
  std::size_t longest = 0;
  for (const std::string& qkt : melodies) {
    SCOPED_TRACE(testing::Message() << qkt.size() << " bytes");
    TMelody melody;
    std::string error;
    ASSERT_TRUE(ReadMelodyText(qkt, melody, error)) << error;
    const std::size_t samples = RenderedSamples(melody);
    longest = std::max(longest, samples);
    TOpenFile out;
    {
      // Blocks and a voice's phrases only: nothing of the sound's size.
      TFailLargeAllocations bounded(4 * kRenderBlock * sizeof(int16_t));
      ASSERT_TRUE(WriteWav(out.fd(), melody, kSampleRate, error)) << error;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(out.path().c_str(), SFM_READ, &info);
    ASSERT_NE(nullptr, file) << sf_strerror(nullptr);
    EXPECT_EQ(static_cast<sf_count_t>(samples), info.frames);
    std::vector<int16_t> back(samples);
    EXPECT_EQ(info.frames, sf_read_short(file, back.data(), static_cast<sf_count_t>(samples)));
    sf_close(file);
    EXPECT_EQ(RenderMelody(melody), back);

    std::string midi;
    TMidiWriteError midiError;
    ASSERT_TRUE(MidiFileBytes(melody, midi, midiError)) << MidiWriteErrorText(midiError);
    smf_t* smf = smf_load_from_memory(midi.data(), static_cast<int>(midi.size()));
    ASSERT_NE(nullptr, smf);
    EXPECT_EQ(static_cast<int>(std::max<std::size_t>(1, melody.voices.size())), smf->number_of_tracks);
    smf_delete(smf);
  }
  EXPECT_GT(longest, 8 * kRenderBlock);  // so that a whole sound held at once would show
}

struct TSmfFile {
  explicit TSmfFile(const std::string& path) : smf(smf_load(path.c_str())) {}
  ~TSmfFile() {
    if (smf) smf_delete(smf);
  }
  TSmfFile(const TSmfFile&) = delete;
  TSmfFile& operator=(const TSmfFile&) = delete;
  smf_t* smf;
};

// A track's channel messages, one "pulses on|off channel note velocity" each.
std::vector<std::string> Messages(smf_track_t* track) {
  std::vector<std::string> out;
  for (int i = 1; i <= track->number_of_events; ++i) {
    const smf_event_t* event = smf_track_get_event_by_number(track, i);
    if (smf_event_is_metadata(event)) continue;
    const unsigned char* b = event->midi_buffer;
    const char* kind = (b[0] & 0xF0) == 0x90 ? "on" : (b[0] & 0xF0) == 0x80 ? "off" : "other";
    out.push_back(std::to_string(event->time_pulses) + " " + kind + " " +
                  std::to_string(b[0] & 0x0F) + " " + std::to_string(b[1]) + " " +
                  std::to_string(b[2]));
  }
  return out;
}

// MidiFileBytes in a fresh folder, read back by libsmf.
class WriteMidiFile : public testing::Test {
 protected:
  /// The written file as libsmf reads it; null, with the failure recorded,
  /// when it cannot be written or read.
  smf_t* WriteAndLoad(const TMelody& melody) {
    const std::string path = dir_.Path("out.mid");
    std::string bytes;
    TMidiWriteError error;
    if (!MidiFileBytes(melody, bytes, error) || !WriteBytes(path, bytes)) {
      ADD_FAILURE() << MidiWriteErrorText(error);
      return nullptr;
    }
    file_ = std::make_unique<TSmfFile>(path);
    if (file_->smf == nullptr) ADD_FAILURE() << "libsmf cannot read " << path;
    return file_->smf;
  }

 private:
  TTempDir dir_;
  std::unique_ptr<TSmfFile> file_;
};

TEST_F(WriteMidiFile, OneTrackAVoiceInTicks) {
  const TMelody melody = Melody({
      {150,
       {N(kC4, 48, true), N(kC4, 48), R(48),     // a tie merges
        N(kD4, 24), N(kE4, 24, true), N(kF4, 48),  // a tie to another pitch
        N(kG4, 48, true), R(24),                 // a tie into a rest
        N(kA4, 48), N(kA4, 48)}},                // repeated, not tied
      {150, {R(96), N(kE4, 96)}},
  });
  smf_t* smf = WriteAndLoad(melody);
  ASSERT_NE(nullptr, smf);
  EXPECT_EQ(1, smf->format);
  EXPECT_EQ(48, smf->ppqn);
  ASSERT_EQ(2, smf->number_of_tracks);
  const smf_tempo_t* tempo = smf_get_tempo_by_pulses(smf, 0);
  ASSERT_NE(nullptr, tempo);
  EXPECT_EQ(400000, tempo->microseconds_per_quarter_note);
  EXPECT_EQ(0, tempo->time_pulses);
  const std::vector<std::string> first = {
      "0 on 0 60 100",   "96 off 0 60 0",   "144 on 0 62 100", "168 off 0 62 0",
      "168 on 0 64 100", "192 off 0 64 0",  "192 on 0 65 100", "240 off 0 65 0",
      "240 on 0 67 100", "288 off 0 67 0",  "312 on 0 69 100", "360 off 0 69 0",
      "360 on 0 69 100", "408 off 0 69 0",
  };
  EXPECT_EQ(first, Messages(smf_get_track_by_number(smf, 1)));
  const std::vector<std::string> second = {"96 on 1 64 100", "192 off 1 64 0"};
  EXPECT_EQ(second, Messages(smf_get_track_by_number(smf, 2)));
}

TEST_F(WriteMidiFile, ChannelsPassOverTheDrums) {
  TMelody melody;
  for (int v = 0; v < 16; ++v) melody.voices.push_back({107, {N(kC4 + v, 48)}});
  smf_t* smf = WriteAndLoad(melody);
  ASSERT_NE(nullptr, smf);
  ASSERT_EQ(16, smf->number_of_tracks);
  EXPECT_EQ(560747, smf_get_tempo_by_pulses(smf, 0)->microseconds_per_quarter_note);
  const int channels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 0};
  for (int v = 0; v < 16; ++v) {
    SCOPED_TRACE(v);
    const std::string note = std::to_string(60 + v);
    const std::string ch = std::to_string(channels[v]);
    const std::vector<std::string> expected = {"0 on " + ch + " " + note + " 100",
                                               "48 off " + ch + " " + note + " 0"};
    EXPECT_EQ(expected, Messages(smf_get_track_by_number(smf, v + 1)));
  }
}

TEST_F(WriteMidiFile, TitleOnlyGivesOneTrackAtTheDefaultTempo) {
  smf_t* smf = WriteAndLoad(TMelody{"Sample", {}});
  ASSERT_NE(nullptr, smf);
  EXPECT_EQ(1, smf->number_of_tracks);
  EXPECT_EQ(480000, smf_get_tempo_by_pulses(smf, 0)->microseconds_per_quarter_note);
  EXPECT_TRUE(Messages(smf_get_track_by_number(smf, 1)).empty());
}

// What a MIDI file cannot say is refused, never wrapped: a tempo event's 24
// bits, and the header's 16-bit count of tracks.
TEST(MidiFileBytes, RefusesWhatTheFormatCannotHold) {
  TMelody many;
  many.voices.assign(65536, TVoice{150, {}});
  const struct {
    const char* label;
    TMelody melody;
    TMidiWriteError says;
    const char* text;
  } cases[] = {
      {"no tempo", Melody({{0, {N(kC4, 48)}}}), {TMidiWriteFault::kTempo, 0}, "テンポ 0 はMIDIファイルに書けません"},
      {"65536 voices", many, {TMidiWriteFault::kTooManyTracks, 65536},
       "65536 トラックはMIDIファイルに入る数（65535）を超えています"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string bytes;
    TMidiWriteError error;
    EXPECT_FALSE(MidiFileBytes(c.melody, bytes, error));
    EXPECT_EQ(c.says.fault, error.fault);
    EXPECT_EQ(c.says.number, error.number);
    EXPECT_EQ(c.text, MidiWriteErrorText(error));
  }
  many.voices.pop_back();
  std::string bytes;
  TMidiWriteError error;
  EXPECT_TRUE(MidiFileBytes(many, bytes, error)) << MidiWriteErrorText(error);
  EXPECT_EQ("\xFF\xFF", bytes.substr(10, 2));
}

}  // namespace
