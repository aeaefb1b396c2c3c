#include "model/Cp932.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>

// Qt's "cp932" converter follows an IBM table that swaps the control codes 1A, 1C and 7F;
// Windows code page 932 keeps 00 to 7F as they are, so those bytes never go through it.

namespace {

bool IsLead(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
bool IsTrail(unsigned char b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}
bool IsKana(unsigned char b) {
    return b >= 0xA1 && b <= 0xDF;
}

// One character of the byte stream, by how it is read.
enum class Unit : unsigned char { Ascii, Converted, Faulty };

constexpr char16_t Sub = 0x1A; // what the converter gives for a pair it has no character for

} // namespace

// The converter drops a lead byte at the very end and turns other faults into a control code.
// So the bytes are split into characters here first: a faulty byte becomes U+FFFD, and the
// converter only ever sees whole characters (each of which is one UTF-16 unit).
QString DecodeCp932(const QByteArray& bytes) {
    QList<Unit> units;
    units.reserve(bytes.size());
    QByteArray converted;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size();) {
        if (b[i] < 0x80) {
            units.append(Unit::Ascii);
            i += 1;
        } else if (IsKana(b[i])) {
            units.append(Unit::Converted);
            converted.append(char(b[i]));
            i += 1;
        } else if (IsLead(b[i]) && i + 1 < bytes.size() && IsTrail(b[i + 1])) {
            units.append(Unit::Converted);
            converted.append(char(b[i])).append(char(b[i + 1]));
            i += 2;
        } else {
            units.append(Unit::Faulty);
            i += 1;
        }
    }

    QString decoded;
    if (!converted.isEmpty()) {
        QStringDecoder decoder("cp932", QStringConverter::Flag::Stateless);
        decoded = decoder.decode(converted);
    }
    const qsizetype convertedUnits = std::count(units.cbegin(), units.cend(), Unit::Converted);
    const bool lined = decoded.size() == convertedUnits; // always so with this code page

    QString text;
    text.reserve(units.size());
    qsizetype i = 0;
    qsizetype k = 0;
    for (Unit u : units) {
        switch (u) {
        case Unit::Ascii:
            text.append(QChar(char16_t(b[i])));
            i += 1;
            break;
        case Unit::Faulty:
            text.append(QChar::ReplacementCharacter);
            i += 1;
            break;
        case Unit::Converted: {
            const QChar c = lined ? decoded.at(k++) : QChar(QChar::ReplacementCharacter);
            text.append(c.unicode() == Sub ? QChar(QChar::ReplacementCharacter) : c);
            i += IsKana(b[i]) ? 1 : 2;
            break;
        }
        }
    }
    return text;
}

std::optional<QByteArray> EncodeCp932(const QString& text) {
    QStringEncoder encoder("cp932", QStringConverter::Flag::Stateless);
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    QString run; // characters beyond ASCII, handed to the converter together
    auto flush = [&] {
        if (run.isEmpty())
            return true;
        bytes.append(encoder.encode(run));
        run.clear();
        return !encoder.hasError();
    };
    for (QChar c : text) {
        if (c.unicode() < 0x80) {
            if (!flush())
                return std::nullopt;
            bytes.append(char(c.unicode()));
        } else if (c == QChar::ReplacementCharacter) {
            // U+FFFD stands for bytes already lost when a damaged file was read; it is written
            // as "?" so that such a program can still be saved.
            if (!flush())
                return std::nullopt;
            bytes.append('?');
        } else {
            run.append(c);
        }
    }
    if (!flush())
        return std::nullopt;
    return bytes;
}
