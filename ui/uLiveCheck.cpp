#include "uLiveCheck.h"

#include <QFutureWatcher>
#include <QTextDocument>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <string>
#include <utility>


namespace {

// The pause after a keystroke before the text is checked.
constexpr int kCheckDelayMs = 150;
// Pieces larger than this are checked on a worker, so typing never waits.
constexpr std::size_t kWorkerBytes = 1 << 20;
// Every mistake is marked, not only the one the compile stops at.
constexpr bool kAllErrors = true;

}  // namespace

TLiveCheck::TLiveCheck(QTextDocument* text, QObject* parent)
    : QObject(parent), FText(text), tmrCheck(new QTimer(this)) {
  tmrCheck->setObjectName("tmrCheck");
  tmrCheck->setSingleShot(true);
  tmrCheck->setInterval(kCheckDelayMs);
  connect(tmrCheck, &QTimer::timeout, this, &TLiveCheck::Run);
  connect(FText, &QTextDocument::contentsChanged, this, [this] {
    ++FGeneration;  // what a worker is checking is out of date now
    tmrCheck->start();
  });
}

TChecked TLiveCheck::CheckNow() {
  tmrCheck->stop();
  ++FGeneration;
  TChecked result = CheckEditorText(FText->toPlainText().toStdString(), 0, kAllErrors);
  emit checked(result);
  return result;
}

void TLiveCheck::Run() {
  tmrCheck->stop();
  const int generation = ++FGeneration;
  std::string text = FText->toPlainText().toStdString();
  if (text.size() < kWorkerBytes) {
    emit checked(CheckEditorText(text, 0, kAllErrors));
    return;
  }
  auto* watcher = new QFutureWatcher<TChecked>(this);
  connect(watcher, &QFutureWatcher<TChecked>::finished, this, [this, watcher, generation] {
    watcher->deleteLater();
    if (generation == FGeneration) emit checked(watcher->result());
  });
  watcher->setFuture(QtConcurrent::run([text = std::move(text)] { return CheckEditorText(text, 0, kAllErrors); }));
}
