#include "uMidiImportDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uAudioOutput.h"
#include "uCheckText.h"
#include "uMidiFixture.h"
#include "uQktReader.h"
#include "uQtApplication.h"

namespace {

class TSilentAudio : public TAudioOutput {
 public:
  bool Start(std::vector<int16_t>, int) override { return true; }
  void Stop() override {}
  bool IsPlaying() const override { return false; }
  long long PlayedUSecs() const override { return 0; }
};

TMidiFile ReadFixture(const std::string& bytes) {
  TMidiFile file;
  std::string error;
  EXPECT_TRUE(ReadMidi(bytes, file, error)) << error;
  return file;
}

// The dialog's MML compiled and read back as the phone would play it.
TMelody Heard(const TfrmMidiImport& dialog) {
  TMelody melody;
  const TChecked checked = CheckText(dialog.Mml());
  EXPECT_TRUE(checked.ok) << dialog.Mml();
  std::string error;
  if (checked.ok) {
    EXPECT_TRUE(ReadMelody(checked.melody, melody, error)) << error;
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
  // Five voices of 1, 3, 2, 5 and 4 notes: the four busiest are kept.
  const TMidiFile file = ReadFixture(
      MidiOfVoices({{36}, {36, 38, 40}, {36, 38}, {36, 38, 40, 41, 43}, {36, 38, 40, 41}}));
  TSilentAudio audio;
  TfrmMidiImport dialog(file, "five.mid", audio);
  auto* voices = dialog.findChild<QTreeWidget*>("lstVoices");
  ASSERT_EQ(5, voices->topLevelItemCount());
  std::vector<bool> checked;
  for (int row = 0; row < 5; ++row) checked.push_back(voices->topLevelItem(row)->checkState(0) == Qt::Checked);
  EXPECT_EQ(std::vector<bool>({false, true, true, true, true}), checked);
  TImportOptions options;
  options.name = "five.mid";
  EXPECT_EQ(ImportMidi(file, options).mml, dialog.Mml());
}

TEST(MmlAtTempo, ChangesOnlyTheTempoAndSaysSo) {
  const TMidiFile file = ReadFixture(TwoVoiceMidi());
  TImportOptions options;
  const TImport imported = ImportMidi(file, options);
  ASSERT_TRUE(imported.ok) << imported.error;
  EXPECT_EQ(imported.mml, MmlAtTempo(imported, imported.tempo));
  const std::string faster = MmlAtTempo(imported, 150);
  EXPECT_NE(std::string::npos, faster.find("; tempo changed to t150 on import\r\n")) << faster;
  const TChecked a = CheckText(imported.mml);
  const TChecked b = CheckText(faster);
  ASSERT_TRUE(a.ok && b.ok);
  TMelody before;
  TMelody after;
  std::string error;
  ASSERT_TRUE(ReadMelody(a.melody, before, error) && ReadMelody(b.melody, after, error)) << error;
  ASSERT_EQ(before.voices.size(), after.voices.size());
  for (std::size_t v = 0; v < before.voices.size(); ++v) {
    EXPECT_EQ(150, after.voices[v].tempo);
    ASSERT_EQ(before.voices[v].events.size(), after.voices[v].events.size());
    for (std::size_t e = 0; e < before.voices[v].events.size(); ++e) {
      EXPECT_EQ(before.voices[v].events[e].note, after.voices[v].events[e].note);
      EXPECT_EQ(before.voices[v].events[e].ticks, after.voices[v].events[e].ticks);
    }
  }
}

}  // namespace
