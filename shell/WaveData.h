#pragma once
#include <QByteArray>
#include <QtGlobal>

// What the player needs to know of a RIFF WAVE file held in memory.
struct WaveData {
    bool valid = false; // uncompressed PCM, 8 or 16 bits, with a format and a data chunk
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    qsizetype dataOffset = 0; // where the samples start in the file's bytes
    qsizetype dataSize = 0;   // bytes of samples actually present

    // Reads the chunks of a WAVE file; anything it cannot play comes back not valid.
    static WaveData parse(const QByteArray& file);

    qint64 frameCount() const;
    // How long the samples last, rounded up to the next millisecond.
    qint64 durationMs() const;
};
