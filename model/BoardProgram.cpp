#include "model/BoardProgram.h"

#include "firmware/board_format.h"
#include "model/LineGrammar.h"

#include <cmath>
#include <optional>

namespace {

struct Record {
    quint8 kind = ZB_END;
    quint8 a = 0, b = 0, c = 0;
};

// A target the board can follow: the target field, and for jump and input lines the number
// the interpreter reads from the whole text must name the same line.
std::optional<quint8> Target(const QString& line, bool wholeTextToo) {
    const std::optional<int> field = TargetField(line);
    if (!field || *field < 1)
        return std::nullopt;
    if (wholeTextToo && NumberInText(line) != float(*field))
        return std::nullopt;
    return quint8(*field);
}

// The wait of a time line in 10 ms passes, as the interpreter reads and bounds it: it polls
// while the elapsed whole milliseconds are not above seconds * 1000.
std::optional<quint32> TimePasses(const QString& line) {
    bool digit = false;
    for (QChar c : line)
        digit = digit || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    if (!digit)
        return std::nullopt;
    float x = NumberInText(line);
    if (!std::isfinite(x) || x < 0.0f)
        x = 0.0f;
    if (x > 86400.0f)
        x = 86400.0f; // the interpreter's longest wait
    const auto limit = quint32(std::floor(x * 1000.0f));
    return limit / 10;
}

QString LineMessage(int index, const QString& line, const QString& reason) {
    return QStringLiteral("%1 行目「%2」は、ボードで実行できません。\n%3")
        .arg(index + 1)
        .arg(line, reason);
}

} // namespace

BoardProgram CompileBoardProgram(const QStringList& lines) {
    BoardProgram result;
    if (lines.isEmpty()) {
        result.message = QStringLiteral("転送するプログラムがありません。");
        return result;
    }
    if (lines.size() > ZB_MAX_LINES) {
        result.message = QStringLiteral("プログラムが長すぎます。ボードには %1 行まで転送できます"
                                        "（このプログラムは %2 行）。")
                             .arg(ZB_MAX_LINES)
                             .arg(lines.size());
        return result;
    }
    QList<Record> records;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        Record r;
        QString reason;
        if (line.isEmpty()) {
            r.kind = ZB_END;
        } else {
            switch (Classify(line)) {
            case LineKind::OutputOn:
            case LineKind::OutputOff: {
                const float n = NumberInText(line);
                if (n >= 1.0f && n <= 8.0f && n == std::floor(n)) {
                    r.kind = Classify(line) == LineKind::OutputOn ? ZB_OUT_ON : ZB_OUT_OFF;
                    r.a = quint8(int(n) - 1);
                } else {
                    reason = QStringLiteral("出力の番号は 1 から 8 です。");
                }
                break;
            }
            case LineKind::Time:
                if (const std::optional<quint32> passes = TimePasses(line)) {
                    r.kind = ZB_TIME;
                    r.a = quint8(*passes & 0xFF);
                    r.b = quint8((*passes >> 8) & 0xFF);
                    r.c = quint8((*passes >> 16) & 0xFF);
                } else {
                    reason = QStringLiteral("時間が読めません。");
                }
                break;
            case LineKind::Jump:
                if (const std::optional<quint8> t = Target(line, true)) {
                    r.kind = ZB_JUMP;
                    r.a = *t;
                } else {
                    reason = QStringLiteral("飛び先の行が読めません。");
                }
                break;
            case LineKind::Count: {
                const std::optional<int> count = CountField(line);
                const std::optional<quint8> t = Target(line, false);
                if (count && t) {
                    r.kind = ZB_COUNT;
                    r.a = quint8(*count);
                    r.b = *t;
                } else {
                    reason = QStringLiteral("回数か飛び先の行が読めません。");
                }
                break;
            }
            case LineKind::Input: {
                const QString head = line.left(5);
                const std::optional<quint8> t = Target(line, true);
                if (head == QStringLiteral("入力 ON") && t) {
                    r.kind = ZB_INPUT_ON;
                    r.a = *t;
                } else if (head == QStringLiteral("入力 OF") && t) {
                    r.kind = ZB_INPUT_OFF;
                    r.a = *t;
                } else {
                    reason = QStringLiteral("入力の ON／OFF か飛び先の行が読めません。");
                }
                break;
            }
            case LineKind::MyCommand:
                reason = QStringLiteral("マイ命令は、ゼコ君で中身に置き換えてから転送します。");
                break;
            case LineKind::End:
                reason = QStringLiteral("ゼコ君の命令ではありません。");
                break;
            }
        }
        if (!reason.isEmpty()) {
            result.badLine = i;
            result.message = LineMessage(i, line, reason);
            return result;
        }
        records.append(r);
    }

    QByteArray image;
    image.append(char(ZB_MAGIC));
    image.append(char(ZB_VERSION));
    image.append(char(records.size()));
    for (const Record& r : records) {
        image.append(char(r.kind));
        image.append(char(r.a));
        image.append(char(r.b));
        image.append(char(r.c));
    }
    const quint16 crc = zb_crc16(0xFFFF, reinterpret_cast<const uint8_t*>(image.constData()),
                                 quint16(image.size()));
    image.append(char(crc >> 8));
    image.append(char(crc & 0xFF));
    result.image = image;
    return result;
}
