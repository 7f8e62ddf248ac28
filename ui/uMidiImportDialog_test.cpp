#include "uMelodyText.h"
#include "uMidiImportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "uAudioOutput.h"
#include "uCheck.h"
#include "uImportPreview.h"
#include "uMidiFixture.h"
#include "uMidiImportText.h"
#include "uQktFormat.h"
#include "uQktReader.h"
#include "uQtApplication.h"
#include "uRender.h"
#include "uSilentAudio.h"

namespace {

TMidiFile ReadFixture(const std::string& bytes) {
  TMidiFile file;
  TMidiReadError error;
  EXPECT_TRUE(ReadMidi(bytes, file, error)) << MidiReadErrorText(error);
  return file;
}

// The dialog's MML compiled and read back as the phone would play it.
TMelody Heard(const TfrmMidiImport& dialog) {
  TMelody melody;
  const TChecked checked = Check(dialog.Mml());
  EXPECT_TRUE(checked.ok) << dialog.Mml();
  std::string error;
  if (checked.ok) {
    EXPECT_TRUE(ReadMelodyText(checked.melody, melody, error)) << error;
  }
  return melody;
}

constexpr int kKeep = -1000;  // the dialog's own value is left

struct ChoiceCase {
  const char* what;
  std::vector<int> unchecked;  // rows of the voice list, from 0
  int transpose;
  int tempo;
  bool ok;
  std::size_t tracks;
  int firstNote;  // of track A
  int heardTempo;
};

// TwoVoiceMidi(): o3 c d e f g and o3 e g c, brought up an octave.
const ChoiceCase kChoiceCases[] = {
    {"as the import chose", {}, kKeep, kKeep, true, 2, 36, 125},
    {"the first voice left out", {0}, kKeep, kKeep, true, 1, 40, 125},
    {"a semitone above the import's octave", {}, 13, kKeep, true, 2, 37, 125},
    {"another of the phone's tempos", {}, kKeep, 94, true, 2, 36, 94},
    {"no voice", {0, 1}, kKeep, kKeep, false, 0, 0, 0},
};

TEST(MidiImportDialog, EachChoiceShowsInTheMml) {
  EnsureApplication();
  const TMidiFile file = ReadFixture(TwoVoiceMidi());
  TSilentAudio audio;
  for (const ChoiceCase& c : kChoiceCases) {
    SCOPED_TRACE(c.what);
    TfrmMidiImport dialog(file, "song.mid", audio);
    auto* voices = dialog.findChild<QTreeWidget*>("lstVoices");
    auto* transpose = dialog.findChild<QSpinBox*>("spnTranspose");
    auto* tempo = dialog.findChild<QComboBox*>("cmbTempo");
    ASSERT_TRUE(voices != nullptr && transpose != nullptr && tempo != nullptr);
    for (int row : c.unchecked) voices->topLevelItem(row)->setCheckState(0, Qt::Unchecked);
    if (c.transpose != kKeep) transpose->setValue(c.transpose);
    if (c.tempo != kKeep) tempo->setCurrentIndex(tempo->findData(c.tempo));

    EXPECT_EQ(c.ok, dialog.Imported().ok);
    QPushButton* ok = dialog.findChild<QDialogButtonBox*>("btnsOkCancel")->button(QDialogButtonBox::Ok);
    EXPECT_EQ(c.ok, ok->isEnabled());
    EXPECT_EQ(c.ok, dialog.findChild<QPushButton*>("btnPreview")->isEnabled());
    if (!c.ok) continue;
    const TMelody melody = Heard(dialog);
    ASSERT_EQ(c.tracks, melody.voices.size());
    EXPECT_EQ(c.firstNote, melody.voices[0].events[0].note);
    EXPECT_EQ(c.heardTempo, melody.voices[0].tempo);
  }
}

TEST(MidiImportDialog, StartsWithTheVoicesTheImportKeepsByItself) {
  EnsureApplication();
  // Five voices of 1, 3, 2, 5 and 4 notes: four are kept, the highest first.
  const TMidiFile file = ReadFixture(FiveVoiceMidi());
  TSilentAudio audio;
  TfrmMidiImport dialog(file, "five.mid", audio);
  auto* voices = dialog.findChild<QTreeWidget*>("lstVoices");
  ASSERT_EQ(5, voices->topLevelItemCount());
  std::vector<bool> checked;
  for (int row = 0; row < 5; ++row) checked.push_back(voices->topLevelItem(row)->checkState(0) == Qt::Checked);
  EXPECT_EQ(std::vector<bool>({false, true, true, true, true}), checked);
  EXPECT_EQ(std::vector<int>({4, 2, 3, 5}), DefaultVoices(ListVoices(file)));
  TImportOptions options;
  options.name = "five.mid";
  EXPECT_EQ(ImportMidiMml(file, options).mml, dialog.Mml());
  // The summary as the dialog's reader reads it: no command's options.
  const QString summary = dialog.findChild<QPlainTextEdit*>("memSummary")->toPlainText();
  EXPECT_TRUE(summary.contains("5 声部のうち 1 声部は取り込んでいません")) << summary.toStdString();
  EXPECT_FALSE(summary.contains("--")) << summary.toStdString();
  EXPECT_TRUE(dialog.findChild<QLabel*>("lblUnlisted")->isHidden());
}

// 65,535 tracks once froze the window building a row each. The list shows
// the busiest (every seventh track, 7 notes each), says how many it leaves
// out, and a row checked imports the voice of its number, not of its row.
TEST(MidiImportDialog, AFileOfThousandsOfVoicesListsTheBusiestAndCountsTheRest) {
  EnsureApplication();
  const TMidiFile file = ReadFixture(MidiOfTracks(65535));
  TSilentAudio audio;
  TfrmMidiImport dialog(file, "many.mid", audio);
  auto* voices = dialog.findChild<QTreeWidget*>("lstVoices");
  ASSERT_EQ(kMaxListedVoices, voices->topLevelItemCount());
  EXPECT_EQ("7 (トラック7 ch1)", voices->topLevelItem(0)->text(0).toStdString());
  EXPECT_EQ("1400 (トラック1400 ch1)", voices->topLevelItem(kMaxListedVoices - 1)->text(0).toStdString());
  auto* unlisted = dialog.findChild<QLabel*>("lblUnlisted");
  ASSERT_NE(nullptr, unlisted);
  EXPECT_FALSE(unlisted->isHidden());
  EXPECT_EQ("ほか 65335 声部は音が少ないので一覧にありません", unlisted->text().toStdString());
  ASSERT_TRUE(dialog.Imported().ok);
  std::vector<int> numbers;
  for (const TImportedVoice& v : dialog.Imported().summary.voices) numbers.push_back(v.number);
  // Checked first: the voices the import keeps by itself, voice 7 the first.
  const std::vector<TVoiceCandidate> candidates = ListVoices(file);
  std::vector<int> kept = KeptVoices(candidates, TImportOptions());
  EXPECT_EQ(kept, numbers);
  ASSERT_EQ(7, kept.front());
  voices->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  voices->topLevelItem(kMaxListedVoices - 1)->setCheckState(0, Qt::Checked);
  numbers.clear();
  for (const TImportedVoice& v : dialog.Imported().summary.voices) numbers.push_back(v.number);
  kept.erase(kept.begin());
  kept.push_back(1400);
  EXPECT_EQ(TrackOrder(candidates, kept), numbers);
}

TEST(MidiImportDialog, SpeaksInTheCataloguesWords) {
  EnsureApplication();
  const TMidiFile file = ReadFixture(MidiOfVoices({{36}, {36, 38}}));
  TSilentAudio audio;
  TfrmMidiImport dialog(file, "two.mid", audio);
  EXPECT_EQ("MIDIファイルの取り込み - two.mid", dialog.windowTitle());
  auto* voices = dialog.findChild<QTreeWidget*>("lstVoices");
  QStringList headers;
  for (int column = 0; column < 4; ++column) headers << voices->headerItem()->text(column);
  EXPECT_EQ(QStringList({"声部", "名前", "音数", "音域"}), headers);
  EXPECT_EQ("2 (トラック2 ch2)", voices->topLevelItem(1)->text(0));
  EXPECT_EQ("試聴(&P)", dialog.findChild<QPushButton*>("btnPreview")->text());
  EXPECT_EQ(" 半音", dialog.findChild<QSpinBox*>("spnTranspose")->suffix());
}

// A piece at 150 quarter notes a minute, a voice of quarter notes.
std::string MidiAt150() {
  TMelody melody;
  TVoice voice;
  voice.tempo = 150;
  for (int note : {36, 38, 40, 41}) voice.events.push_back({false, static_cast<uint8_t>(note), qkt::kQuarterNote, false});
  melody.voices.push_back(voice);
  std::string bytes;
  TMidiWriteError error;
  EXPECT_TRUE(MidiFileBytes(melody, bytes, error)) << MidiWriteErrorText(error);
  return bytes;
}

TEST(MidiImportDialog, TempoChosenImportsAgainWithIt) {
  EnsureApplication();
  const TMidiFile file = ReadFixture(MidiAt150());
  TSilentAudio audio;
  TfrmMidiImport dialog(file, "fast.mid", audio);
  ASSERT_EQ(150, dialog.Imported().tempo);
  ASSERT_EQ(qkt::kQuarterNote, dialog.Imported().scale);
  auto* tempo = dialog.findChild<QComboBox*>("cmbTempo");
  tempo->setCurrentIndex(tempo->findData(94));

  // At t94 the file's quarter notes are nearest as eighths, which only an
  // import chooses: a rewritten tempo command would keep the quarters.
  EXPECT_EQ(94, dialog.Imported().tempo);
  EXPECT_EQ(qkt::kQuarterNote / 2, dialog.Imported().scale);
  TImportOptions options;
  options.name = "fast.mid";
  options.voices = {1};
  options.tempo = 94;
  EXPECT_EQ(ImportMidiMml(file, options).mml, dialog.Mml());
  const TMelody melody = Heard(dialog);
  ASSERT_EQ(1u, melody.voices.size());
  EXPECT_EQ(94, melody.voices[0].tempo);
  EXPECT_EQ(qkt::kQuarterNote / 2, melody.voices[0].events[0].ticks);
  const QString summary = dialog.findChild<QPlainTextEdit*>("memSummary")->toPlainText();
  EXPECT_TRUE(summary.contains("指定の t94")) << summary.toStdString();

  // The voices chosen again keep the tempo chosen.
  dialog.findChild<QTreeWidget*>("lstVoices")->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  dialog.findChild<QTreeWidget*>("lstVoices")->topLevelItem(0)->setCheckState(0, Qt::Checked);
  EXPECT_EQ(94, dialog.Imported().tempo);
}

// Keeps every sound it is asked to play; playing until told to stop.
class TRecordingAudio : public TAudioOutput {
 public:
  bool Start(std::vector<int16_t> pcm, int sampleRate) override {
    played.push_back(std::move(pcm));
    rate = sampleRate;
    playing = true;
    return true;
  }
  void Stop() override { playing = false; }
  bool IsPlaying() const override { return playing; }
  long long PlayedUSecs() const override { return 0; }

  std::vector<std::vector<int16_t>> played;
  int rate = 0;
  bool playing = false;
};

struct HearCase {
  const char* what;
  std::vector<int> soloRows;
  std::vector<int> muteRows;
  std::vector<std::size_t> silentTracks;  // of the compiled melody
};

// TwoVoiceMidi(): the first row's voice is track A, the second's track B.
const HearCase kHearCases[] = {
    {"every voice", {}, {}, {}},
    {"the first muted", {}, {0}, {0}},
    {"the first soloed", {0}, {}, {1}},
    {"both soloed", {0, 1}, {}, {}},
    {"the second soloed and muted", {1}, {1}, {0, 1}},
};

TEST(MidiImportDialog, PreviewPlaysTheCompiledMelodyWithVoicesSoloedOrMuted) {
  EnsureApplication();
  const TMidiFile file = ReadFixture(TwoVoiceMidi());
  for (const HearCase& c : kHearCases) {
    SCOPED_TRACE(c.what);
    TRecordingAudio audio;
    TfrmMidiImport dialog(file, "song.mid", audio);
    auto* voices = dialog.findChild<QTreeWidget*>("lstVoices");
    ASSERT_EQ(QStringList({"ソロ", "ミュート"}),
              QStringList({voices->headerItem()->text(4), voices->headerItem()->text(5)}));
    for (int row : c.soloRows) voices->topLevelItem(row)->setCheckState(4, Qt::Checked);
    for (int row : c.muteRows) voices->topLevelItem(row)->setCheckState(5, Qt::Checked);
    // Soloing and muting is the preview's: the import stays.
    EXPECT_EQ(2u, dialog.Imported().summary.voices.size());
    EXPECT_TRUE(audio.played.empty());
    dialog.findChild<QPushButton*>("btnPreview")->click();

    // What the phone would play: the MML compiled, the tracks not heard silent.
    TMelody expected = Heard(dialog);
    ASSERT_EQ(2u, expected.voices.size());
    for (std::size_t track : c.silentTracks) {
      for (TMelodyEvent& e : expected.voices[track].events) e = {true, 0, e.ticks, false};
    }
    ASSERT_EQ(1u, audio.played.size());
    EXPECT_EQ(kSampleRate, audio.rate);
    EXPECT_TRUE(audio.played[0] == RenderMelody(expected));
  }
}

TEST(MidiImportDialog, AVoiceMutedWhilePlayingIsHeardSoAtOnce) {
  EnsureApplication();
  const TMidiFile file = ReadFixture(TwoVoiceMidi());
  TRecordingAudio audio;
  TfrmMidiImport dialog(file, "song.mid", audio);
  auto* voices = dialog.findChild<QTreeWidget*>("lstVoices");
  voices->topLevelItem(1)->setCheckState(5, Qt::Checked);
  EXPECT_TRUE(audio.played.empty());  // nothing playing: nothing starts
  dialog.findChild<QPushButton*>("btnPreview")->click();
  ASSERT_EQ(1u, audio.played.size());
  voices->topLevelItem(1)->setCheckState(5, Qt::Unchecked);
  ASSERT_EQ(2u, audio.played.size());
  EXPECT_TRUE(audio.played[1] == RenderMelody(Heard(dialog)));
  EXPECT_FALSE(audio.played[0] == audio.played[1]);
  EXPECT_EQ(std::vector<int>({1, 2}), dialog.Heard());
}

TEST(MidiImportDialog, ShowsTheImportsLengthBesideTheFiles) {
  EnsureApplication();
  // Four quarter notes at 150 a minute: 1.6 seconds in the file and on the
  // phone; at t94, as eighths, 4 * 60 / 94 / 2 seconds.
  const TMidiFile file = ReadFixture(MidiAt150());
  TSilentAudio audio;
  TfrmMidiImport dialog(file, "fast.mid", audio);
  auto* lengths = dialog.findChild<QLabel*>("lblLengths");
  ASSERT_NE(nullptr, lengths);
  EXPECT_FALSE(lengths->isHidden());
  EXPECT_EQ("長さ：元の曲 1.6 秒、取り込み後 1.6 秒", lengths->text().toStdString());
  auto* tempo = dialog.findChild<QComboBox*>("cmbTempo");
  tempo->setCurrentIndex(tempo->findData(94));
  EXPECT_EQ("長さ：元の曲 1.6 秒、取り込み後 1.3 秒", lengths->text().toStdString());
  dialog.findChild<QTreeWidget*>("lstVoices")->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  EXPECT_TRUE(lengths->isHidden());  // no import, no length of it
}

TEST(MidiImportDialog, TheBarRangeReachesTheImportsOptions) {
  EnsureApplication();
  // Nine quarter notes at 125: three bars begun.
  const TMidiFile file = ReadFixture(MidiOfVoices({{36, 38, 40, 41, 43, 45, 47, 48, 50}}));
  TSilentAudio audio;
  TfrmMidiImport dialog(file, "bars.mid", audio);
  auto* from = dialog.findChild<QSpinBox*>("spnFromBar");
  auto* to = dialog.findChild<QSpinBox*>("spnToBar");
  ASSERT_TRUE(from != nullptr && to != nullptr);
  EXPECT_EQ("先頭から", from->text());
  EXPECT_EQ("最後まで", to->text());
  EXPECT_EQ(0, dialog.Options().fromBar);
  EXPECT_EQ(0, dialog.Options().toBar);

  from->setValue(2);
  to->setValue(3);
  const TImportOptions options = dialog.Options();
  EXPECT_EQ(2, options.fromBar);
  EXPECT_EQ(3, options.toBar);
  // Each end chosen imports again with it.
  TImportOptions expected;
  expected.name = "bars.mid";
  expected.voices = {1};
  expected.fromBar = 2;
  expected.toBar = 3;
  EXPECT_EQ(ImportMidiMml(file, expected).mml, dialog.Mml());
  to->setValue(0);
  EXPECT_EQ(0, dialog.Options().toBar);
  EXPECT_EQ(2, dialog.Options().fromBar);
}

// Phone ticks of rest before the first note of a melody's first track.
long LeadingRest(const TMelody& melody) {
  long rest = 0;
  if (melody.voices.empty()) return rest;
  for (const TMelodyEvent& e : melody.voices[0].events) {
    if (!e.rest) break;
    rest += e.ticks;
  }
  return rest;
}

TEST(MidiImportDialog, KeepingTheSilenceImportsAgainWithIt) {
  EnsureApplication();
  // Two bars of rest, then four quarter notes.
  TMelody melody;
  TVoice voice;
  voice.tempo = 125;
  voice.events.push_back({true, 0, 2 * qkt::kWholeNote, false});
  for (int note : {36, 38, 40, 41}) voice.events.push_back({false, static_cast<uint8_t>(note), qkt::kQuarterNote, false});
  melody.voices.push_back(voice);
  std::string bytes;
  TMidiWriteError error;
  ASSERT_TRUE(MidiFileBytes(melody, bytes, error)) << MidiWriteErrorText(error);
  const TMidiFile file = ReadFixture(bytes);
  TSilentAudio audio;
  TfrmMidiImport dialog(file, "late.mid", audio);
  auto* keep = dialog.findChild<QCheckBox*>("chkKeepSilence");
  ASSERT_NE(nullptr, keep);
  EXPECT_EQ("先頭の無音を残す(&S)", keep->text());
  EXPECT_FALSE(keep->isChecked());
  EXPECT_FALSE(dialog.Options().keepSilence);
  EXPECT_EQ(0, LeadingRest(Heard(dialog)));

  keep->setChecked(true);
  EXPECT_TRUE(dialog.Options().keepSilence);
  TImportOptions expected;
  expected.name = "late.mid";
  expected.voices = {1};
  expected.keepSilence = true;
  EXPECT_EQ(ImportMidiMml(file, expected).mml, dialog.Mml());
  EXPECT_EQ(2 * qkt::kWholeNote, LeadingRest(Heard(dialog)));
  keep->setChecked(false);
  EXPECT_EQ(0, LeadingRest(Heard(dialog)));
}

}  // namespace
