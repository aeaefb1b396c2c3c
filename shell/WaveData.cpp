/*
 * Reads a RIFF WAVE file held in memory. It checks the 12-byte header, then walks the chunks from
 * offset 12, taking the format fields and the place and size of the samples, and stops once both
 * are found. Whether the file can be played is decided only at the end, from all the fields
 * together; frameCount and durationMs are derived from them and give 0 for a file that is not
 * valid.
 */
#include "shell/WaveData.h"
#include <QtEndian>

namespace {
quint32 u32(const QByteArray& b, qsizetype at) {
    // Reads four little-endian bytes at the given offset; the callers keep that offset within the
    // file.
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint16 u16(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}
} // namespace

WaveData WaveData::parse(const QByteArray& file) {
    WaveData w;
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE")
        return w;
    bool haveFormat = false;
    bool haveData = false;
    int formatTag = 0;
    int blockAlign = 0;
    qsizetype at = 12;
    // Chunks follow one another, each padded to an even length.
    while (at + 8 <= file.size() && !(haveFormat && haveData)) {
        const QByteArray id = file.mid(at, 4);
        const qint64 size = u32(file, at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt ") {
            if (size < 16 || body + 16 > file.size())
                return w;
            formatTag = u16(file, body);
            w.channels = u16(file, body + 2);
            w.sampleRate = int(u32(file, body + 4));
            blockAlign = u16(file, body + 12);
            w.bitsPerSample = u16(file, body + 14);
            haveFormat = true;
        } else if (id == "data") {
            w.dataOffset = body;
            // A file cut short plays what it has.
            w.dataSize = qsizetype(qMin<qint64>(size, file.size() - body));
            haveData = true;
        }
        // Odd sizes are padded: a chunk of 15 bytes is followed by the next header at body + 16.
        at = body + qsizetype(size + (size & 1));
    }
    w.valid = haveFormat && haveData && formatTag == 1 && w.channels >= 1 && w.channels <= 2 &&
              (w.bitsPerSample == 8 || w.bitsPerSample == 16) && w.sampleRate > 0 &&
              blockAlign == w.channels * w.bitsPerSample / 8;
    return w;
}

qint64 WaveData::frameCount() const {
    if (!valid)
        return 0;
    // Bytes per frame is channels × bits ÷ 8: 16-bit stereo gives 4, so 44100 bytes make 11025
    // frames.
    return dataSize / (channels * bitsPerSample / 8);
}

qint64 WaveData::durationMs() const {
    if (!valid)
        return 0;
    // Rounds up: 1 frame at 44100 Hz gives (1000 + 44099) / 44100 = 1 ms rather than 0.
    return (frameCount() * 1000 + sampleRate - 1) / sampleRate;
}
