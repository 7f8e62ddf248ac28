#include "uAudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QObject>

#include <utility>

namespace {

class TSystemAudioOutput : public TAudioOutput {
 public:
  ~TSystemAudioOutput() override { Stop(); }

  bool Start(std::vector<int16_t> pcm, int sampleRate) override {
    Stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (QMediaDevices::audioOutputs().isEmpty() || device.isNull()) return false;
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    FBuffer = std::make_unique<QBuffer>();
    FBuffer->setData(reinterpret_cast<const char*>(pcm.data()),
                     static_cast<qsizetype>(pcm.size() * sizeof(int16_t)));
    FBuffer->open(QIODevice::ReadOnly);
    FSink = std::make_unique<QAudioSink>(device, format);
    // At the end of the sound the sink idles; let the device go, but keep
    // the objects until the next start or stop, so no slot frees its sender.
    QObject::connect(FSink.get(), &QAudioSink::stateChanged, FSink.get(),
                     [this](QAudio::State state) {
                       if (state == QAudio::IdleState && FSink) FSink->stop();
                     });
    // The sink pulls from the buffer on the GUI thread's event loop.
    if (!FSink->isNull()) FSink->start(FBuffer.get());
    if (FSink->isNull() || FSink->error() != QAudio::NoError) {
      Stop();
      return false;
    }
    return true;
  }

  void Stop() override {
    if (FSink) {
      FSink->disconnect();
      FSink->stop();
    }
    FSink.reset();
    FBuffer.reset();
  }

  bool IsPlaying() const override { return FSink && FSink->state() == QAudio::ActiveState; }
  long long PlayedUSecs() const override { return FSink ? FSink->processedUSecs() : 0; }

 private:
  // The sink reads from the buffer, so it is declared after it and goes first.
  std::unique_ptr<QBuffer> FBuffer;
  std::unique_ptr<QAudioSink> FSink;
};

}  // namespace

std::unique_ptr<TAudioOutput> MakeSystemAudioOutput() {
  return std::make_unique<TSystemAudioOutput>();
}
