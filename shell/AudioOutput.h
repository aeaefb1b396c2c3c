#pragma once
#include <QtGlobal>

// The sound device, behind the few operations the sound channel needs. It lives in a module
// of its own (shell/audio), loaded on the first sound, so that the media back end and its
// libraries stay off the way to the first window.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Starts playing PCM samples that stay in place until stop(); false when there is no
    // device or it cannot play this format.
    virtual bool start(const char* samples, qsizetype size, int channels, int rate, int bits) = 0;
    virtual void stop() = 0;
    // True while the device still plays what it was given.
    virtual bool active() const = 0;
};

// The module's one entry point.
extern "C" {
using CreateAudioOutputFunction = AudioOutput* (*)();
}
inline constexpr char CreateAudioOutputName[] = "zekoCreateAudioOutput";
