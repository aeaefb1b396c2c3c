// The sound device through Qt Multimedia, built as the module the sound channel loads on its
// first sound.
#include "shell/AudioOutput.h"
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QByteArray>
#include <QMediaDevices>

namespace {

QtMessageHandler previousHandler = nullptr;

// The audio backend reports a machine without a sound server as a warning on its first use;
// no sound is no fault here, so that one message is not printed.
void quietAudioProbe(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("PulseAudioService")))
        return;
    previousHandler(type, context, text);
}

class QtAudioOutput : public AudioOutput {
public:
    ~QtAudioOutput() override { stop(); }

    bool start(const char* samples, qsizetype size, int channels, int rate, int bits) override {
        stop();
        if (!deviceAvailable())
            return false;
        QAudioFormat format;
        format.setSampleRate(rate);
        format.setChannelCount(channels);
        format.setSampleFormat(bits == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (!device.isFormatSupported(format))
            return false;
        // The device reads the samples where they lie.
        buffer_.setData(QByteArray::fromRawData(samples, size));
        buffer_.open(QIODevice::ReadOnly);
        sink_ = new QAudioSink(device, format);
        QObject::connect(sink_, &QAudioSink::stateChanged, sink_, [this](QAudio::State state) {
            if (state == QAudio::IdleState && sink_)
                sink_->stop(); // every sample has been played
        });
        sink_->start(&buffer_);
        return true;
    }

    void stop() override {
        if (sink_) {
            sink_->disconnect();
            sink_->stop();
            sink_->deleteLater();
            sink_ = nullptr;
        }
        buffer_.close();
    }

    bool active() const override { return sink_ && sink_->state() == QAudio::ActiveState; }

private:
    bool deviceAvailable() {
        if (!probed_) {
            probed_ = true;
            previousHandler = qInstallMessageHandler(quietAudioProbe);
            const bool none = QMediaDevices::defaultAudioOutput().isNull();
            qInstallMessageHandler(previousHandler);
            return !none;
        }
        return !QMediaDevices::defaultAudioOutput().isNull();
    }

    QBuffer buffer_;
    QAudioSink* sink_ = nullptr;
    bool probed_ = false;
};

} // namespace

extern "C" Q_DECL_EXPORT AudioOutput* zekoCreateAudioOutput() {
    return new QtAudioOutput;
}
