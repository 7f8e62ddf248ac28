/*
 * These tests drive playback with a fake audio output whose clock and end they set by hand, while
 * the real timer runs in Qt's event loop. Waiting on a signal spy lets that loop turn, so the
 * polling can see what a test has changed. The last test needs no playback: it asks a checked
 * sample piece which notes sound at given ticks.
 */
#include "uMelodyText.h"
#include "uPlayback.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "uCheck.h"
#include "uQktReader.h"
#include "uQtApplication.h"
#include "uRender.h"

namespace {

// Stands in for the sound card; the test says when the sound has ended.
class TFakeAudio : public TAudioOutput {
 public:
  // Keeps only the sample count, which is enough to show how much was cut from the front.
  bool Start(std::vector<int16_t> pcm, int) override {
    samples = pcm.size();
    playing = true;
    return true;
  }
  void Stop() override { playing = false; }
  bool IsPlaying() const override { return playing; }
  long long PlayedUSecs() const override { return played; }

  std::size_t samples = 0;
  long long played = 0;
  bool playing = false;
};

// A, at tempo 150: c4 d8 e8 c2. ...; B: r2 e2.
const char kSample[] = "#TITLE \"Sample\"\r\nA\tt150 l4 o4 c d8 e8 o5 c2. r4 o6 c o4 g1\r\nB\to5 r2 e2\r\n";

class PlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
    auto audio = std::make_unique<TFakeAudio>();
    // Taken before the move; the pointer is good only while playback_ lives, which owns the fake.
    audio_ = audio.get();
    playback_ = std::make_unique<TPlayback>(std::move(audio));
    checked_ = Check(kSample);
    ASSERT_TRUE(checked_.ok);
    std::string error;
    ASSERT_TRUE(ReadMelodyText(checked_.melody, melody_, error)) << error;
  }

  TFakeAudio* audio_ = nullptr;
  std::unique_ptr<TPlayback> playback_;
  TChecked checked_;
  TMelody melody_;
};

TEST_F(PlaybackTest, ThePlayheadStartsWhereAskedAndFollowsTheSound) {
  QSignalSpy moved(playback_.get(), &TPlayback::playheadMoved);
  ASSERT_TRUE(playback_->Play(melody_, 48));
  // Starting at tick 48 drops the first quarter note's samples, so the output gets that many
  // fewer.
  EXPECT_EQ(RenderedSamples(melody_) - TicksToSamples(48, 150), audio_->samples);
  ASSERT_FALSE(moved.isEmpty());
  EXPECT_EQ(48, moved.last().at(0).value<long>());  // at once, not at the first tick
  audio_->played = 400000;  // 0.4 s at 150 a minute: a quarter note
  // The new position shows only when the timer next polls: 48 to start with plus 48 played is 96.
  ASSERT_TRUE(QTest::qWaitFor([&] { return moved.last().at(0).value<long>() == 96; }, 1000));
  EXPECT_TRUE(playback_->IsPlaying());
}

TEST_F(PlaybackTest, FinishedComesAtTheSoundsEndAndNotAfterAStop) {
  QSignalSpy finished(playback_.get(), &TPlayback::finished);
  QSignalSpy moved(playback_.get(), &TPlayback::playheadMoved);
  ASSERT_TRUE(playback_->Play(melody_, 0));
  playback_->Stop();
  EXPECT_FALSE(audio_->playing);
  EXPECT_EQ(-1, moved.last().at(0).value<long>());
  EXPECT_FALSE(playback_->IsPlaying());
  // 200 ms spans several polls of 30 ms, so a timer left running would show up here.
  EXPECT_FALSE(finished.wait(200));

  ASSERT_TRUE(playback_->Play(melody_, 0));
  audio_->playing = false;  // the last note has ended
  EXPECT_TRUE(finished.wait(1000));
  // The spy has watched since before the first Play, so a count of one also proves that Stop added
  // none.
  EXPECT_EQ(1, finished.count());
  EXPECT_EQ(-1, moved.last().at(0).value<long>());
  EXPECT_FALSE(playback_->IsPlaying());
  EXPECT_FALSE(finished.wait(200));  // once
}

TEST_F(PlaybackTest, NoDeviceStartsNothing) {
  // Start fails before the timer is started, so no poll can follow and report an end.
  class TNoDevice : public TFakeAudio {
    bool Start(std::vector<int16_t>, int) override { return false; }
  };
  TPlayback playback(std::make_unique<TNoDevice>());
  QSignalSpy finished(&playback, &TPlayback::finished);
  EXPECT_FALSE(playback.Play(melody_, 0));
  EXPECT_FALSE(playback.IsPlaying());
  EXPECT_FALSE(finished.wait(200));
}

// At each tick, the notes that sound: rests never do, and a note ends where
// the next begins.
TEST(SoundingEvents, NotesUnderTheTick) {
  const TChecked checked = Check(kSample);
  ASSERT_TRUE(checked.ok);
  // Writes each sounding event as "track:start ", in the order of the events, so one string
  // compares them all.
  const auto commands = [&](long tick) {
    std::vector<int> events = SoundingEvents(checked, tick);
    std::string shown;
    for (int i : events) shown += std::to_string(checked.events[static_cast<std::size_t>(i)].track) + ":" +
                                  std::to_string(checked.starts[static_cast<std::size_t>(i)]) + " ";
    return shown;
  };
  EXPECT_EQ("", commands(-1));
  EXPECT_EQ("0:0 ", commands(0));      // B rests
  // The quarter note c fills ticks 0 to 47, and d8 takes over at 48.
  EXPECT_EQ("0:0 ", commands(47));
  EXPECT_EQ("0:48 ", commands(48));    // d8
  // c2. starts after 48 + 24 + 24 ticks, e2 after the half rest's 96, so both begin here.
  EXPECT_EQ("0:96 1:96 ", commands(96));  // c2. and B's e2
  EXPECT_EQ("", commands(100000));
}

}  // namespace
