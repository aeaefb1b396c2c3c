#include "network/net/ClassProtocol.h"
#include "model/Cp932.h"
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ClassProtocol {

bool IsClassNumber(int classNumber) {
    return classNumber >= 0 && classNumber <= MaxClassNumber;
}

QString Topic(int classNumber, Channel channel) {
    if (!IsClassNumber(classNumber))
        return {};
    static const char* const names[] = {"server", "network", "inbox",   "programs",
                                        "pupils", "direct",  "receipts"};
    return QStringLiteral("zeko/class/%1/%2")
        .arg(classNumber, 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(names[static_cast<int>(channel)]));
}

QString PupilTopic(int classNumber, Channel channel, const QString& clientId) {
    const QString base = Topic(classNumber, channel);
    return base.isEmpty() ? base : base + QLatin1Char('/') + clientId;
}

QString ClientIdOf(int classNumber, Channel channel, const QString& topic) {
    const QString base = Topic(classNumber, channel) + QLatin1Char('/');
    if (base.size() == 1 || !topic.startsWith(base))
        return {};
    const QString id = topic.mid(base.size());
    return id.contains(QLatin1Char('/')) || id.size() > MaxIdLength ? QString() : id;
}

QString RelayId(const QString& clientId) {
    return QStringLiteral("r-") +
           QString::fromLatin1(
               QCryptographicHash::hash(clientId.toUtf8(), QCryptographicHash::Sha256)
                   .toHex()
                   .left(32));
}

QString ClassLogin(int classNumber) {
    return QStringLiteral("class%1").arg(classNumber, 2, 10, QLatin1Char('0'));
}

bool FitsProgramFile(const QString& text) {
    return EncodeCp932(text).has_value();
}

namespace {

// A line is one program line: no line ends inside and no NUL.
bool IsLine(const QString& line) {
    if (line.size() > MaxLineLength)
        return false;
    for (QChar c : line) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            return false;
    }
    return true;
}

bool IsShortText(const QString& text, int limit) {
    if (text.size() > limit)
        return false;
    for (QChar c : text) {
        if (c == QChar(0))
            return false;
    }
    return true;
}

// A hand-in id: ASCII letters, digits and '-' only, so that it is a safe line of the
// console's ledger and a safe part of a file name.
bool IsToken(const QString& text) {
    if (text.size() > MaxIdLength)
        return false;
    for (QChar c : text) {
        if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-') ||
            c.unicode() > 0x7f)
            return false;
    }
    return true;
}

bool Fits(const Program& p) {
    if (!IsShortText(p.from, MaxNameLength) || !IsShortText(p.comment, MaxCommentLength) ||
        !IsShortText(p.id, MaxIdLength) || !IsToken(p.handIn) || p.lines.size() > MaxLines)
        return false;
    for (const QString& line : p.lines) {
        if (!IsLine(line))
            return false;
    }
    // The lines must be storable as a program file; one converter checks them all.
    return FitsProgramFile(p.lines.join(QLatin1Char('\n')));
}

std::optional<QJsonObject> ReadObject(const QByteArray& payload) {
    if (payload.isEmpty() || payload.size() > MaxPayloadBytes)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

std::optional<int> ReadCode(const QJsonObject& object) {
    const QJsonValue value = object.value(QStringLiteral("code"));
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!(d > -1e9 && d < 1e9) || d != static_cast<double>(static_cast<int>(d)))
        return std::nullopt;
    return static_cast<int>(d);
}

QByteArray Write(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

QByteArray EncodeProgram(const Program& program) {
    if (!Fits(program))
        return {};
    QJsonObject object{{QStringLiteral("from"), program.from},
                       {QStringLiteral("comment"), program.comment},
                       {QStringLiteral("lines"), QJsonArray::fromStringList(program.lines)}};
    if (!program.id.isEmpty())
        object.insert(QStringLiteral("id"), program.id);
    if (!program.handIn.isEmpty())
        object.insert(QStringLiteral("handin"), program.handIn);
    QByteArray payload = Write(object);
    if (payload.size() > MaxPayloadBytes)
        return {};
    return payload;
}

std::optional<Program> DecodeProgram(const QByteArray& payload) {
    const auto object = ReadObject(payload);
    if (!object)
        return std::nullopt;
    const QJsonValue from = object->value(QStringLiteral("from"));
    const QJsonValue comment = object->value(QStringLiteral("comment"));
    const QJsonValue lines = object->value(QStringLiteral("lines"));
    const QJsonValue id = object->value(QStringLiteral("id"));
    const QJsonValue handIn = object->value(QStringLiteral("handin"));
    if (!from.isString() || !comment.isString() || !lines.isArray() ||
        !(id.isUndefined() || id.isString()) || !(handIn.isUndefined() || handIn.isString()))
        return std::nullopt;
    const QJsonArray array = lines.toArray();
    if (array.size() > MaxLines)
        return std::nullopt;
    Program program{from.toString(), comment.toString(), {}, id.toString(), handIn.toString()};
    program.lines.reserve(array.size());
    for (const QJsonValue& line : array) {
        if (!line.isString())
            return std::nullopt;
        program.lines.append(line.toString());
    }
    if (!Fits(program))
        return std::nullopt;
    return program;
}

QByteArray EncodeServerStatus(int code, const QString& text) {
    QJsonObject object{{QStringLiteral("code"), code}};
    if (code == ServerRunning)
        object.insert(QStringLiteral("text"), text.left(MaxTextLength));
    return Write(object);
}

std::optional<ServerStatus> DecodeServerStatus(const QByteArray& payload) {
    const auto object = ReadObject(payload);
    if (!object)
        return std::nullopt;
    const auto code = ReadCode(*object);
    if (code == ServerEnded)
        return ServerStatus{ServerEnded, {}};
    if (code != ServerRunning)
        return std::nullopt;
    const QJsonValue text = object->value(QStringLiteral("text"));
    if (!(text.isUndefined() || text.isString()))
        return std::nullopt;
    if (!IsShortText(text.toString(), MaxTextLength))
        return std::nullopt;
    return ServerStatus{ServerRunning, text.toString()};
}

QByteArray EncodeNetworkStatus(bool open) {
    return Write(QJsonObject{{QStringLiteral("code"), open ? NetworkOpen : NetworkClosed}});
}

std::optional<int> DecodeNetworkStatus(const QByteArray& payload) {
    const auto object = ReadObject(payload);
    if (!object)
        return std::nullopt;
    const auto code = ReadCode(*object);
    if (code != NetworkOpen && code != NetworkClosed)
        return std::nullopt;
    return code;
}

QByteArray EncodePresence(const Presence& presence) {
    return Write(QJsonObject{{QStringLiteral("name"), presence.name.left(MaxNameLength)},
                             {QStringLiteral("since"), double(presence.since)}});
}

std::optional<Presence> DecodePresence(const QByteArray& payload) {
    const auto object = ReadObject(payload);
    if (!object)
        return std::nullopt;
    const QJsonValue name = object->value(QStringLiteral("name"));
    const QJsonValue since = object->value(QStringLiteral("since"));
    if (!name.isString() || !IsShortText(name.toString(), MaxNameLength) || !since.isDouble())
        return std::nullopt;
    const double ms = since.toDouble();
    // Between 2000 and 2200: anything else is no time of a lesson.
    if (!(ms >= 946684800000.0 && ms <= 7258118400000.0))
        return std::nullopt;
    return Presence{name.toString(), qint64(ms)};
}

QByteArray EncodeReceipt(const QString& handIn) {
    return Write(QJsonObject{{QStringLiteral("handin"), handIn}});
}

std::optional<QString> DecodeReceipt(const QByteArray& payload) {
    const auto object = ReadObject(payload);
    if (!object)
        return std::nullopt;
    const QJsonValue handIn = object->value(QStringLiteral("handin"));
    if (!handIn.isString() || handIn.toString().isEmpty() || !IsToken(handIn.toString()))
        return std::nullopt;
    return handIn.toString();
}

namespace {

// Control characters, and the invisible ones that change how the text around them shows.
bool IsHidden(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
        return true;
    default:
        return false;
    }
}

QString Clean(const QString& text, int limit) {
    QString clean;
    bool space = false;
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isSpace(c)) {
            space = !clean.isEmpty();
            continue;
        }
        if (IsHidden(c))
            continue;
        if (space)
            clean.append(QLatin1Char(' '));
        space = false;
        clean.append(QString::fromUcs4(&c, 1));
    }
    // Cut between characters, never inside a surrogate pair.
    if (clean.size() > limit) {
        clean.truncate(limit);
        if (clean.back().isHighSurrogate())
            clean.chop(1);
        clean = clean.trimmed();
    }
    return clean;
}

} // namespace

QString CleanName(const QString& name, const QString& clientId) {
    const QString clean = Clean(name, MaxNameLength);
    return clean.isEmpty() ? Clean(clientId, MaxNameLength) : clean;
}

QString PupilShownName(const QString& name, const QString& clientId, const QString& teacherName) {
    const QString clean = CleanName(name, clientId);
    if (clean != QStringLiteral("先生") && clean != CleanName(teacherName, QString()))
        return clean;
    // "zeko-" and four hex digits: enough to tell one pupil's computer from the teacher.
    const QString beside = QStringLiteral("（") + Clean(clientId, 9) + QStringLiteral("）");
    return clean.left(MaxNameLength - beside.size()) + beside;
}

QString Printable(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (!IsHidden(c))
            out.append(QString::fromUcs4(&c, 1));
        else if (c < 0x100)
            out.append(QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0')));
        else
            out.append(QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0')));
    }
    return out;
}

} // namespace ClassProtocol
