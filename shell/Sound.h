#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <memory>

class AudioOutput;
class Clock;

// Plays a built-in sound ("OPENINGWAVE" 101, "KEY" 102, "BEEP" 103) once, asynchronously, from
// memory. Returns at once; a request that comes while one of our sounds still plays is dropped.
void PlayResourceSound(int id, const QString& typeName);

// The bytes of a built-in sound resource, empty when there is none of that id and type name.
QByteArray LoadSoundResource(int id, const QString& typeName);

// The system's one sound channel. A sound counts as playing until its samples have had their
// time on the clock, and for as long as the audio device still plays it; the same rule holds
// with no audio device at all (then nothing is heard), so the drop rule is the same everywhere.
class SoundPlayer : public QObject {
    Q_OBJECT
public:
    static SoundPlayer& instance();

    // Takes the WAVE data unless a sound still plays; returns whether it was taken. Data that
    // cannot be played is not taken and sounds nothing, not even a default sound.
    bool play(const QByteArray& wave);
    bool isPlaying() const;

    // The WAVE data of the sound that plays or played last; untouched while it plays.
    const QByteArray& SoundBuffer() const { return soundBuffer_; }

    // Puts a test's clock in place of the real one (nullptr: the real one again) and forgets
    // the sound in progress.
    void setClock(Clock* clock);

private:
    explicit SoundPlayer(QObject* parent);
    ~SoundPlayer() override;
    quint32 now() const;
    void stopOutput();
    // The sound device, loaded with the first sound; null when there is none.
    AudioOutput* output();

    QByteArray soundBuffer_;
    std::unique_ptr<AudioOutput> output_;
    bool outputLoaded_ = false;
    Clock* clock_ = nullptr;
    QElapsedTimer elapsed_;
    bool timed_ = false;       // a sound was taken and playingUntil_ counts
    quint32 playingUntil_ = 0; // clock reading at which its samples have all had their time
};
