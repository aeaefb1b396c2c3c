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
    const auto limit = quint32(std::floor(TimeLineSeconds(line) * 1000.0f));
    return limit / 10;
}

QString LineMessage(const QString& file, int index, const QString& line, const QString& reason) {
    const QString where =
        file.isEmpty() ? QString() : QStringLiteral("マイ命令「%1」の ").arg(file);
    return QStringLiteral("%1%2 行目「%3」は、ボードで実行できません。\n%4")
        .arg(where)
        .arg(index + 1)
        .arg(line, reason);
}

// One line as a record; the reason when the board cannot run it. A my-command line is left to
// the caller.
std::optional<Record> LineRecord(const QString& line, QString* reason) {
    Record r;
    if (line.isEmpty())
        return r; // an end line
    // A text that is no command, or an output other than 1 to 8, as the check names them.
    *reason = UnrunnableReason(line);
    if (!reason->isEmpty())
        return std::nullopt;
    switch (Classify(line)) {
    case LineKind::OutputOn:
    case LineKind::OutputOff:
        r.kind = Classify(line) == LineKind::OutputOn ? ZB_OUT_ON : ZB_OUT_OFF;
        r.a = quint8(*OutputNumber(line) - 1); // UnrunnableReason refused any other
        return r;
    case LineKind::Time:
        if (const std::optional<quint32> passes = TimePasses(line)) {
            r.kind = ZB_TIME;
            r.a = quint8(*passes & 0xFF);
            r.b = quint8((*passes >> 8) & 0xFF);
            r.c = quint8((*passes >> 16) & 0xFF);
            return r;
        }
        *reason = QStringLiteral("時間が読めません。");
        return std::nullopt;
    case LineKind::Jump:
        if (const std::optional<quint8> t = Target(line, true)) {
            r.kind = ZB_JUMP;
            r.a = *t;
            return r;
        }
        *reason = QStringLiteral("飛び先の行が読めません。");
        return std::nullopt;
    case LineKind::Count: {
        const std::optional<int> count = CountField(line);
        const std::optional<quint8> t = Target(line, false);
        if (count && t) {
            r.kind = ZB_COUNT;
            r.a = quint8(*count);
            r.b = *t;
            return r;
        }
        *reason = QStringLiteral("回数か飛び先の行が読めません。");
        return std::nullopt;
    }
    case LineKind::Input: {
        const std::optional<bool> jumpsWhenOn = InputJumpsWhenOn(line);
        const std::optional<quint8> t = Target(line, true);
        if (jumpsWhenOn && t) {
            r.kind = *jumpsWhenOn ? ZB_INPUT_ON : ZB_INPUT_OFF;
            r.a = *t;
            return r;
        }
        *reason = QStringLiteral("入力の ON／OFF か飛び先の行が読めません。");
        return std::nullopt;
    }
    case LineKind::MyCommand:
        *reason = QStringLiteral("マイ命令の中では、マイ命令は使えません。");
        return std::nullopt;
    case LineKind::End:
        break; // refused above
    }
    return std::nullopt;
}

// One file's lines; the program's own file has no name.
struct Part {
    QString name;
    QStringList lines;
};

} // namespace

BoardProgram CompileBoardProgram(const QStringList& lines, const QString& fileName,
                                 const MyCommandReader& readMyCommand) {
    BoardProgram result;
    if (lines.isEmpty()) {
        result.message = QStringLiteral("転送するプログラムがありません。");
        return result;
    }
    QList<Part> parts{{QString(), lines}};
    QList<Record> records;
    auto refuse = [&result](const QString& file, int index, const QString& message) {
        result.badFile = file;
        result.badLine = index;
        result.message = message;
        return result;
    };
    // Every part is read once: the program's my-command lines add the files they call as
    // further parts, and a line of a my-command file that calls one is refused.
    for (int p = 0; p < parts.size(); ++p) {
        const Part part = parts.at(p);
        for (int i = 0; i < part.lines.size(); ++i) {
            const QString& line = part.lines.at(i);
            QString reason;
            std::optional<Record> r;
            if (p == 0 && !line.isEmpty() && Classify(line) == LineKind::MyCommand) {
                const QString name = MyCommandName(line);
                qsizetype called = 1;
                while (called < parts.size() && parts.at(called).name != name)
                    ++called;
                if (called == parts.size()) {
                    std::optional<QStringList> body;
                    if (readMyCommand)
                        body = readMyCommand(name, &reason);
                    else
                        reason = QStringLiteral("マイ命令のファイルが読めません。");
                    if (body)
                        parts.append({name, *body});
                }
                if (called < parts.size())
                    r = Record{ZB_CALL, quint8(called), 0, 0};
            } else {
                r = LineRecord(line, &reason);
            }
            if (!r)
                return refuse(part.name, i, LineMessage(part.name, i, line, reason));
            records.append(*r);
        }
    }

    const qsizetype size = ZB_IMAGE_SIZE(parts.size(), records.size());
    if (parts.size() > 255 || size > ZB_MAX_IMAGE) {
        const qsizetype limit =
            qMax(qsizetype(0), (ZB_MAX_IMAGE - ZB_IMAGE_SIZE(parts.size(), 0)) / ZB_RECORD_SIZE);
        const QString name = fileName.isEmpty() ? QStringLiteral("このプログラム")
                                                : QStringLiteral("「%1」").arg(fileName);
        return refuse(QString(), -1,
                      QStringLiteral("%1はボードに入りきりません。\n"
                                     "マイ命令と合わせて %2 行 (%3 バイト) ありますが、"
                                     "ボードに入るのは %4 行 (%5 バイト) までです。")
                          .arg(name)
                          .arg(records.size())
                          .arg(size)
                          .arg(limit)
                          .arg(ZB_MAX_IMAGE));
    }

    QByteArray image;
    image.append(char(ZB_MAGIC));
    image.append(char(ZB_VERSION));
    image.append(char(parts.size()));
    for (const Part& part : parts)
        image.append(char(part.lines.size()));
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
