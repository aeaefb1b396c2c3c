#include "shell/Sound.h"
#include "interpreter/Clock.h"
#include "platform/core/InstalledFiles.h"
#include "shell/AudioOutput.h"
#include "shell/WaveData.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QPointer>

static void initSoundResources() {
    // The sounds live in a static library; naming them keeps the linker from dropping them.
    Q_INIT_RESOURCE(sounds);
}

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

SoundPlayer::SoundPlayer(QObject* parent) : QObject(parent) {
    elapsed_.start();
}

SoundPlayer::~SoundPlayer() = default;

AudioOutput* SoundPlayer::output() {
    if (!outputLoaded_) {
        outputLoaded_ = true;
        for (const QString& folder : SoundModuleFolders(QCoreApplication::applicationDirPath())) {
            QLibrary module(QDir(folder).filePath(QStringLiteral("zekoaudio")));
            if (auto create = reinterpret_cast<CreateAudioOutputFunction>(
                    module.resolve(CreateAudioOutputName))) {
                output_.reset(create());
                break;
            }
        }
    }
    return output_.get();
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
    return output_ && output_->active() && left > -deviceGraceMs;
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
    if (AudioOutput* device = output())
        device->start(soundBuffer_.constData() + info.dataOffset, info.dataSize, info.channels,
                      info.sampleRate, info.bitsPerSample);
    return true;
}

void SoundPlayer::stopOutput() {
    if (output_)
        output_->stop();
}
