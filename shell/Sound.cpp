#include "shell/Sound.h"
#include "interpreter/Clock.h"
#include "shell/WaveData.h"
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QMediaDevices>
#include <QPointer>

static void initSoundResources() {
    // The sounds live in a static library; naming them keeps the linker from dropping them.
    Q_INIT_RESOURCE(sounds);
}

namespace {

QtMessageHandler previousHandler = nullptr;

// The audio backend reports a machine without a sound server as a warning on its first use;
// no sound is no fault here, so that one message is not printed.
void quietAudioProbe(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("PulseAudioService")))
        return;
    previousHandler(type, context, text);
}

bool audioDeviceAvailable() {
    static bool probed = false;
    if (!probed) {
        probed = true;
        previousHandler = qInstallMessageHandler(quietAudioProbe);
        const bool none = QMediaDevices::defaultAudioOutput().isNull();
        qInstallMessageHandler(previousHandler);
        return !none;
    }
    return !QMediaDevices::defaultAudioOutput().isNull();
}

} // namespace

QByteArray LoadSoundResource(int id, const QString& typeName) {
    static const bool once = (initSoundResources(), true);
    Q_UNUSED(once);
    QFile file(QStringLiteral(":/sounds/%1/%2.wav").arg(typeName).arg(id));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void PlayResourceSound(int id, const QString& typeName) {
    const QByteArray data = LoadSoundResource(id, typeName);
    if (!data.isEmpty())
        SoundPlayer::instance().play(data);
}

SoundPlayer& SoundPlayer::instance() {
    // Owned by the application so that the audio output goes before the application does.
    static QPointer<SoundPlayer> player;
    if (!player)
        player = new SoundPlayer(QCoreApplication::instance());
    return *player;
}

SoundPlayer::SoundPlayer(QObject* parent) : QObject(parent), buffer_(new QBuffer(this)) {
    elapsed_.start();
}

quint32 SoundPlayer::now() const {
    return clock_ ? clock_->now() : quint32(elapsed_.elapsed());
}

void SoundPlayer::setClock(Clock* clock) {
    stopOutput();
    clock_ = clock;
    timed_ = false;
}

bool SoundPlayer::isPlaying() const {
    if (!timed_)
        return false;
    const qint32 left = Clock::diff(playingUntil_, now());
    if (left > 0)
        return true;
    // The device may lag behind the samples' own time; it is waited for, but only so long, so
    // that a device that never reports the end cannot silence every later sound.
    constexpr qint32 deviceGraceMs = 1000;
    return sink_ && sink_->state() == QAudio::ActiveState && left > -deviceGraceMs;
}

bool SoundPlayer::play(const QByteArray& wave) {
    if (isPlaying())
        return false;
    const WaveData info = WaveData::parse(wave);
    if (!info.valid || info.dataSize == 0)
        return false;
    stopOutput();
    soundBuffer_ = wave;
    timed_ = true;
    playingUntil_ = now() + quint32(info.durationMs());
    if (audioDeviceAvailable())
        startOutput(info.dataOffset, info.dataSize, info.channels, info.sampleRate,
                    info.bitsPerSample);
    return true;
}

void SoundPlayer::stopOutput() {
    if (sink_) {
        sink_->disconnect(this);
        sink_->stop();
        sink_->deleteLater();
        sink_ = nullptr;
    }
    buffer_->close();
}

void SoundPlayer::startOutput(qsizetype offset, qsizetype size, int channels, int rate, int bits) {
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleFormat(bits == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (!device.isFormatSupported(format))
        return;
    // The device reads the samples straight out of SoundBuffer, which stays as it is until the
    // sound has ended.
    buffer_->setData(QByteArray::fromRawData(soundBuffer_.constData() + offset, size));
    buffer_->open(QIODevice::ReadOnly);
    sink_ = new QAudioSink(device, format, this);
    connect(sink_, &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::IdleState && sink_)
            sink_->stop(); // every sample has been played
    });
    sink_->start(buffer_);
}
