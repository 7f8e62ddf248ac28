/*
 * Shows the choices for importing a MIDI file as MML and keeps the resulting import in step with
 * them. The constructor builds the controls and runs a first import; from then on, a change to a
 * use box, the tempo, the transposition, the bars or the silence box leads to Reimport, which
 * gathers the choices through Options and replaces FImport. The summary, the lengths, the enabled
 * buttons, Mml and the preview all follow from that one FImport. The solo and mute boxes bypass
 * Reimport and affect just what the preview plays.
 */
#include "uMidiImportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStringList>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "uAudioOutput.h"
#include "uFrontEnd.h"
#include "uImportPreview.h"
#include "uMessages.h"
#include "uMidiImportText.h"
#include "uMmlWriter.h"
#include "uQktFormat.h"
#include "uRender.h"

namespace {

// The voice list's columns: its use box in the first, then these.
constexpr int kSoloColumn = 4;
constexpr int kMuteColumn = 5;

// The catalogue's text of id, for the dialog.
QString Words(TMessage id) { return QString::fromUtf8(MessageText(id)); }

// A track's name, which files give in UTF-8 or in Shift_JIS.
QString NameText(const std::string& bytes) { return QString::fromStdString(TextToUtf8(bytes)); }

}  // namespace

// The file is copied into FFile, so later imports don't depend on the caller's object; audio is
// held by reference and has to outlive the dialog, whose destructor still calls it.
TfrmMidiImport::TfrmMidiImport(const TMidiFile& file, const QString& fileName, TAudioOutput& audio,
                               QWidget* parent)
    : QDialog(parent), FFile(file), FFileName(fileName.toStdString()), FAudio(audio) {
  setObjectName("frmMidiImport");
  setWindowTitle(QString::fromStdString(MessageOf(TMessage::kImportDialogTitle, {fileName.toStdString()})));
  auto* layout = new QVBoxLayout(this);

  auto* voicesLabel = new QLabel(Words(TMessage::kVoicesLabel), this);
  layout->addWidget(voicesLabel);
  lstVoices = new QTreeWidget(this);
  lstVoices->setObjectName("lstVoices");
  lstVoices->setAccessibleName(Words(TMessage::kVoicesName));
  lstVoices->setRootIsDecorated(false);
  lstVoices->setHeaderLabels({Words(TMessage::kVoiceColumn), Words(TMessage::kNameColumn),
                              Words(TMessage::kNotesColumn), Words(TMessage::kRangeColumn),
                              Words(TMessage::kSoloColumn), Words(TMessage::kMuteColumn)});
  voicesLabel->setBuddy(lstVoices);
  const std::vector<TVoiceCandidate> voices = ListVoices(FFile);
  // The import's own choice checked first; a file of thousands of voices
  // shows its busiest, and says how many it leaves out.
  const std::vector<int> kept = DefaultVoices(voices);
  const std::vector<int> listed = ListedVoices(voices);
  for (const int number : listed) {
    // Voice numbers start at 1 while the vector starts at 0: number 7 is voices[6]. The list may
    // skip voices, so a row's position doesn't tell its number, and the number is stored in the
    // row for CheckedVoices to read back.
    const TVoiceCandidate& v = voices[static_cast<std::size_t>(number - 1)];
    auto* item = new QTreeWidgetItem(lstVoices);
    item->setData(0, Qt::UserRole, number);
    item->setText(0, QString::fromStdString(MessageOf(TMessage::kVoiceItem, {std::to_string(number), std::to_string(v.track + 1),
                                                                          std::to_string(v.channel + 1)})));
    item->setText(1, NameText(v.name));
    item->setText(2, QString::number(v.notes));
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(3, QString::fromStdString(KeyRangeName(v.lowest, v.highest)));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    const bool keep = std::find(kept.begin(), kept.end(), number) != kept.end();
    item->setCheckState(0, keep ? Qt::Checked : Qt::Unchecked);
    // Heard or not in the preview only: the import stays as it is.
    item->setCheckState(kSoloColumn, Qt::Unchecked);
    item->setCheckState(kMuteColumn, Qt::Unchecked);
  }
  lstVoices->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  layout->addWidget(lstVoices, 1);
  lblUnlisted = new QLabel(this);
  lblUnlisted->setObjectName("lblUnlisted");
  lblUnlisted->setText(QString::fromStdString(
      MessageOf(TMessage::kVoicesUnlisted, {std::to_string(voices.size() - listed.size())})));
  // With 65,535 voices and 200 rows the label counts 65,335; with every voice listed it would
  // count 0, so it is hidden.
  lblUnlisted->setVisible(listed.size() < voices.size());
  layout->addWidget(lblUnlisted);

  auto* form = new QFormLayout;
  cmbTempo = new QComboBox(this);
  cmbTempo->setObjectName("cmbTempo");
  cmbTempo->setAccessibleName(Words(TMessage::kTempoName));
  // The tempo goes in as item data besides its text: Tempo reads it from there, and findData looks
  // it up there when the import's choice is shown.
  for (const qkt::Tempo& tempo : qkt::kTempos) cmbTempo->addItem(QString::number(tempo.value), tempo.value);
  form->addRow(Words(TMessage::kTempoLabel), cmbTempo);
  spnTranspose = new QSpinBox(this);
  spnTranspose->setObjectName("spnTranspose");
  spnTranspose->setAccessibleName(Words(TMessage::kTransposeName));
  spnTranspose->setRange(-127, 127);
  spnTranspose->setSuffix(Words(TMessage::kTransposeSuffix));
  form->addRow(Words(TMessage::kTransposeLabel), spnTranspose);
  // The bars taken, as the import numbers them; 0 at either end is the
  // piece's own end. A bar past the piece is the import's to refuse, in
  // its words, so no bound of the dialog's own counts them differently.
  const int bars = std::numeric_limits<int>::max();
  auto* range = new QHBoxLayout;
  spnFromBar = new QSpinBox(this);
  spnFromBar->setObjectName("spnFromBar");
  spnFromBar->setAccessibleName(Words(TMessage::kFromBarName));
  spnFromBar->setRange(0, bars);
  // Qt shows the special text in place of the number when a spin box stands at its minimum, so it
  // appears at 0 because the range starts there. The same holds for the end bar.
  spnFromBar->setSpecialValueText(Words(TMessage::kFromBarStart));
  spnToBar = new QSpinBox(this);
  spnToBar->setObjectName("spnToBar");
  spnToBar->setAccessibleName(Words(TMessage::kToBarName));
  spnToBar->setRange(0, bars);
  spnToBar->setSpecialValueText(Words(TMessage::kToBarEnd));
  range->addWidget(spnFromBar);
  range->addWidget(new QLabel(Words(TMessage::kBarRangeTo), this));
  range->addWidget(spnToBar);
  range->addStretch(1);
  form->addRow(Words(TMessage::kBarRangeLabel), range);
  // A form row whose field is a layout gives its label no buddy by itself, so the label's shortcut
  // is pointed at the first bar box here.
  if (auto* rangeLabel = qobject_cast<QLabel*>(form->labelForField(range))) rangeLabel->setBuddy(spnFromBar);
  chkKeepSilence = new QCheckBox(Words(TMessage::kKeepSilenceLabel), this);
  chkKeepSilence->setObjectName("chkKeepSilence");
  form->addRow(QString(), chkKeepSilence);
  layout->addLayout(form);

  // FFile doesn't change after construction, so its length is worked out once. It must be set
  // before the first Reimport, which writes it into lblLengths.
  FMidiSeconds = MidiSeconds(FFile);
  lblLengths = new QLabel(this);
  lblLengths->setObjectName("lblLengths");
  layout->addWidget(lblLengths);

  memSummary = new QPlainTextEdit(this);
  memSummary->setObjectName("memSummary");
  memSummary->setAccessibleName(Words(TMessage::kSummaryName));
  memSummary->setReadOnly(true);
  layout->addWidget(memSummary, 1);

  auto* buttons = new QHBoxLayout;
  btnPreview = new QPushButton(Words(TMessage::kPreviewButton), this);
  btnPreview->setObjectName("btnPreview");
  btnPreview->setAccessibleName(Words(TMessage::kPreviewName));
  // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then start
  // the preview instead of accepting.
  btnPreview->setAutoDefault(false);
  buttons->addWidget(btnPreview);
  btnsOkCancel = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  btnsOkCancel->setObjectName("btnsOkCancel");
  btnsOkCancel->button(QDialogButtonBox::Ok)->setText(Words(TMessage::kOkButton));
  btnsOkCancel->button(QDialogButtonBox::Cancel)->setText(Words(TMessage::kCancelButton));
  buttons->addWidget(btnsOkCancel, 1);
  layout->addLayout(buttons);

  // This comes after the last widget is made, since Reimport reads or writes nearly all of them,
  // and before the connections, so that filling the controls triggers no imports.
  Reimport();
  connect(lstVoices, &QTreeWidget::itemChanged, this, &TfrmMidiImport::lstVoicesItemChanged);
  connect(spnFromBar, qOverload<int>(&QSpinBox::valueChanged), this, &TfrmMidiImport::Reimport);
  connect(spnToBar, qOverload<int>(&QSpinBox::valueChanged), this, &TfrmMidiImport::Reimport);
  connect(chkKeepSilence, &QCheckBox::toggled, this, &TfrmMidiImport::Reimport);
  // The flag is set before Reimport because Options reads it. It isn't cleared again: going back
  // to the value the import had chosen still counts as the user's choice.
  connect(spnTranspose, qOverload<int>(&QSpinBox::valueChanged), this, [this] {
    FTransposeSet = true;
    Reimport();
  });
  connect(cmbTempo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
    FTempoSet = true;
    Reimport();
  });
  connect(btnPreview, &QPushButton::clicked, this, &TfrmMidiImport::btnPreviewClick);
  connect(btnsOkCancel, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(btnsOkCancel, &QDialogButtonBox::rejected, this, &QDialog::reject);
  resize(560, 480);
}

// Covers a dialog destroyed without passing through done, as when it is deleted while the preview
// plays.
TfrmMidiImport::~TfrmMidiImport() { FAudio.Stop(); }

int TfrmMidiImport::Tempo() const { return cmbTempo->currentData().toInt(); }

std::vector<int> TfrmMidiImport::CheckedVoices(int column) const {
  std::vector<int> numbers;
  for (int i = 0; i < lstVoices->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = lstVoices->topLevelItem(i);
    if (item->checkState(column) == Qt::Checked) numbers.push_back(item->data(0, Qt::UserRole).toInt());
  }
  return numbers;
}

TImportOptions TfrmMidiImport::Options() const {
  TImportOptions options;
  options.name = FFileName;
  options.voices = CheckedVoices(0);
  options.transposeSet = FTransposeSet;
  options.transpose = spnTranspose->value();
  // 0 leaves the tempo to the import. The box shows the import's last choice, and passing that on
  // as if the user had picked it would pin the tempo when the voices or bars change.
  options.tempo = FTempoSet ? Tempo() : 0;
  options.fromBar = spnFromBar->value();
  options.toBar = spnToBar->value();
  options.keepSilence = chkKeepSilence->isChecked();
  return options;
}

// Starts from the voices of the last import, not from the use boxes. Mute comes before solo in the
// call; both are plain lists of numbers, so swapping them would still compile. With voices 1 and 2
// imported and 2 both soloed and muted, nothing is heard.
std::vector<int> TfrmMidiImport::Heard() const {
  std::vector<int> imported;
  for (const TImportedVoice& v : FImport.summary.voices) imported.push_back(v.number);
  return HeardVoices(imported, CheckedVoices(kMuteColumn), CheckedVoices(kSoloColumn));
}

void TfrmMidiImport::lstVoicesItemChanged(QTreeWidgetItem*, int column) {
  if (column == 0) {
    Reimport();
    return;
  }
  // A voice soloed or muted while the preview plays is heard so at once.
  if (FAudio.IsPlaying()) btnPreviewClick();
}

void TfrmMidiImport::Reimport() {
  const TImportOptions options = Options();
  // No voice is no choice: the import would take its own.
  FImport = options.voices.empty() ? TImport{} : ImportMidiMml(FFile, options);
  if (FImport.ok) {
    // What the import chose shows until the user chooses otherwise.
    const QSignalBlocker blockTranspose(spnTranspose);
    // Without the blockers, showing the import's choice would emit the change signals, mark it as
    // the user's and call Reimport from within itself.
    const QSignalBlocker blockTempo(cmbTempo);
    if (!FTransposeSet) spnTranspose->setValue(FImport.transpose);
    // A tempo missing from the list gives -1 from findData, which leaves the box with nothing
    // selected.
    if (!FTempoSet) cmbTempo->setCurrentIndex(cmbTempo->findData(FImport.tempo));
    QStringList lines;
    for (const std::string& line : ImportSummaryLines(FImport)) lines << QString::fromStdString(line);
    memSummary->setPlainText(lines.join('\n'));
    lblLengths->setText(QString::fromStdString(ImportLengthsText(FMidiSeconds, ImportSeconds(FImport))));
  } else if (options.voices.empty()) {
    memSummary->setPlainText(MessageText(TMessage::kNoVoiceChosen));
  } else {
    memSummary->setPlainText(MessageText(TMessage::kCannotImport) +
                             QString::fromStdString(ImportErrorText(FImport.error)));
  }
  lblLengths->setVisible(FImport.ok);
  btnPreview->setEnabled(FImport.ok);
  btnsOkCancel->button(QDialogButtonBox::Ok)->setEnabled(FImport.ok);
}

std::string TfrmMidiImport::Mml() const { return FImport.mml; }

void TfrmMidiImport::btnPreviewClick() {
  // The button is disabled when the import failed, but lstVoicesItemChanged calls this directly,
  // so the check is needed here too.
  if (!FImport.ok) return;
  FAudio.Stop();  // a second click starts over
  TMelody melody;
  std::string error;
  if (!PreviewMelody(FImport, Heard(), melody, error)) {
    // Appended so that the summary stays readable above it; the next Reimport replaces the whole
    // text and the message with it.
    memSummary->appendPlainText(QString::fromStdString(error));
    return;
  }
  if (!FAudio.Start(RenderMelody(melody), kSampleRate)) {
    memSummary->appendPlainText(MessageText(TMessage::kNoAudio));
  }
}

// Both accept and reject end here in QDialog, so OK, Cancel and closing the window silence the
// preview at once, even if the dialog object lives on for its import to be read.
void TfrmMidiImport::done(int result) {
  FAudio.Stop();
  QDialog::done(result);
}
