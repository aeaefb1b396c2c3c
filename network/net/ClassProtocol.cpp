/*
 * Builds and checks what travels between the class server, the console and the pupils: topic names
 * for each class and channel, compact JSON for programs, server and network state, presence,
 * receipts and refusals, and the cleaning of senders' names. Each Decode function first passes the
 * bytes through ReadObject, then checks each field's type and the header's limits, and returns
 * nothing at the first failure. Programs meet the same Fits check when encoded and when decoded.
 * Names go through HasRefusedCharacter, Clean and Skeleton, which CleanName and PupilShownName
 * combine; Printable serves text bound for a terminal or log.
 */
#include "network/net/ClassProtocol.h"
#include "model/Cp932.h"
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace ClassProtocol {

bool IsClassNumber(int classNumber) {
    // Class 0 is valid as well, so 16 numbers in all; Topic and everything built on it return
    // empty for any other number.
    return classNumber >= 0 && classNumber <= MaxClassNumber;
}

QString Topic(int classNumber, Channel channel) {
    if (!IsClassNumber(classNumber))
        return {};
    // Indexed by the Channel value, so these names must stay in the enum's order; a new channel
    // needs its name at the same place here.
    static const char* const names[] = {"server", "network", "inbox",   "programs",
                                        "pupils", "direct",  "receipts"};
    // Class 3 and Channel::Inbox give "zeko/class/03/inbox"; the two-digit field keeps every
    // class's topics the same length.
    return QStringLiteral("zeko/class/%1/%2")
        .arg(classNumber, 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(names[static_cast<int>(channel)]));
}

QString PupilTopic(int classNumber, Channel channel, const QString& clientId) {
    const QString base = Topic(classNumber, channel);
    // An empty base stays empty, so an invalid class never yields a topic of just "/" plus the id.
    return base.isEmpty() ? base : base + QLatin1Char('/') + clientId;
}

QString ClientIdOf(int classNumber, Channel channel, const QString& topic) {
    const QString base = Topic(classNumber, channel) + QLatin1Char('/');
    // A size of 1 means Topic returned empty for a bad class number and only the '/' is left.
    if (base.size() == 1 || !topic.startsWith(base))
        return {};
    const QString id = topic.mid(base.size());
    // An id holding '/' would name a deeper topic, so it is refused; a topic equal to the base
    // itself gives an empty id, which reads the same as no match.
    return id.contains(QLatin1Char('/')) || id.size() > MaxIdLength ? QString() : id;
}

QString AllServerTopics() {
    return QStringLiteral("zeko/class/+/server");
}

int ServerClassOf(const QString& topic) {
    // Compares against each of the 16 concrete topics, so a message that arrived through the "+"
    // wildcard of AllServerTopics is mapped back to its class number.
    for (int classNumber = 0; classNumber <= MaxClassNumber; ++classNumber)
        if (topic == Topic(classNumber, Channel::Server))
            return classNumber;
    return -1;
}

QString RelayId(const QString& clientId) {
    // The same client id always gives the same token: "r-" and the first 32 hex digits (16 bytes)
    // of its SHA-256, 34 characters in all, inside MaxIdLength.
    return QStringLiteral("r-") +
           QString::fromLatin1(
               QCryptographicHash::hash(clientId.toUtf8(), QCryptographicHash::Sha256)
                   .toHex()
                   .left(32));
}

QString ClassLogin(int classNumber) {
    // Same two-digit form as in Topic: 7 gives "class07".
    return QStringLiteral("class%1").arg(classNumber, 2, 10, QLatin1Char('0'));
}

bool FitsProgramFile(const QString& text) {
    return EncodeCp932(text).has_value();
}

namespace {

// A line is one program line: no line ends inside and no NUL.
bool IsLine(const QString& line) {
    // Sizes here and below count UTF-16 units, so a character outside the BMP uses two of the 256.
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
        // The ASCII test is needed because QChar::isDigit also accepts other scripts' digits; an
        // empty string passes, which lets a program carry no hand-in id.
        if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-') ||
            c.unicode() > 0x7f)
            return false;
    }
    return true;
}

bool Fits(const Program& p) {
    // The id is held only to its length and to having no NUL, not to the hand-in id's character
    // set.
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
    // Empty and oversized payloads are refused before any parsing work is done.
    if (payload.isEmpty() || payload.size() > MaxPayloadBytes)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
    // A top-level array or scalar is refused; every message is an object.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

std::optional<int> ReadCode(const QJsonObject& object) {
    const QJsonValue value = object.value(QStringLiteral("code"));
    if (!value.isDouble())
        return std::nullopt;
    // JSON numbers arrive as doubles; the range test keeps the cast to int defined and also
    // rejects NaN, and the round-trip test rejects fractions such as 220.5.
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
    // Constructed only after Fits has passed, so every field already keeps its limit.
    QJsonObject object{{QStringLiteral("from"), program.from},
                       {QStringLiteral("comment"), program.comment},
                       {QStringLiteral("lines"), QJsonArray::fromStringList(program.lines)}};
    // Left out when empty; DecodeProgram reads a missing key as an empty string, so the value
    // comes back unchanged.
    if (!program.id.isEmpty())
        object.insert(QStringLiteral("id"), program.id);
    if (!program.handIn.isEmpty())
        object.insert(QStringLiteral("handin"), program.handIn);
    QByteArray payload = Write(object);
    // Checked again after writing, since a program within every per-field limit can still exceed
    // MaxPayloadBytes as JSON (1000 lines of 256 characters alone).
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
    // Refuses an oversized array before copying any of its elements.
    if (array.size() > MaxLines)
        return std::nullopt;
    Program program{from.toString(), comment.toString(), {}, id.toString(), handIn.toString()};
    program.lines.reserve(array.size());
    for (const QJsonValue& line : array) {
        if (!line.isString())
            return std::nullopt;
        program.lines.append(line.toString());
    }
    // The same Fits the encoder uses, so a program accepted here keeps every limit EncodeProgram
    // enforces.
    if (!Fits(program))
        return std::nullopt;
    return program;
}

QByteArray EncodeServerStatus(int code, const QString& text, const HandInLimit& limit) {
    QJsonObject object{{QStringLiteral("code"), code}};
    // Only a running server carries text and a limit; ServerEnded is written as the bare code.
    if (code == ServerRunning) {
        object.insert(QStringLiteral("text"), text.left(MaxTextLength));
        if (limit.isValid()) {
            object.insert(QStringLiteral("limit"), limit.handIns);
            object.insert(QStringLiteral("limit_ms"), limit.ms);
        }
    }
    return Write(object);
}

namespace {
// A limit the server names, when it is one a server could mean; none otherwise.
HandInLimit ReadLimit(const QJsonObject& object) {
    const QJsonValue handIns = object.value(QStringLiteral("limit"));
    const QJsonValue ms = object.value(QStringLiteral("limit_ms"));
    // toInt(0) gives 0 for a missing or non-integer value, which isValid refuses:
    // {"limit":6,"limit_ms":60000} gives {6, 60000}, while a limit_ms of 50 gives no limit.
    const HandInLimit limit{handIns.toInt(0), ms.toInt(0)};
    return limit.isValid() ? limit : HandInLimit{};
}
} // namespace

std::optional<ServerStatus> DecodeServerStatus(const QByteArray& payload) {
    const auto object = ReadObject(payload);
    if (!object)
        return std::nullopt;
    const auto code = ReadCode(*object);
    // A missing or malformed code is an empty optional, which equals neither code and so is
    // refused below; an ended server's other fields are ignored.
    if (code == ServerEnded)
        return ServerStatus{ServerEnded, {}};
    if (code != ServerRunning)
        return std::nullopt;
    const QJsonValue text = object->value(QStringLiteral("text"));
    // A missing text is allowed and reads as an empty string.
    if (!(text.isUndefined() || text.isString()))
        return std::nullopt;
    if (!IsShortText(text.toString(), MaxTextLength))
        return std::nullopt;
    return ServerStatus{ServerRunning, text.toString(), ReadLimit(*object)};
}

QByteArray EncodeNetworkStatus(bool open) {
    return Write(QJsonObject{{QStringLiteral("code"), open ? NetworkOpen : NetworkClosed}});
}

std::optional<int> DecodeNetworkStatus(const QByteArray& payload) {
    const auto object = ReadObject(payload);
    if (!object)
        return std::nullopt;
    const auto code = ReadCode(*object);
    // Any other code, including none, drops the message.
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
    // The name is held only to its length and to having no NUL here; cleaning for display is
    // CleanName's job.
    if (!name.isString() || !IsShortText(name.toString(), MaxNameLength) || !since.isDouble())
        return std::nullopt;
    const double ms = since.toDouble();
    // Between 2000 and 2200: anything else is no time of a lesson.
    if (!(ms >= 946684800000.0 && ms <= 7258118400000.0))
        return std::nullopt;
    // A fractional millisecond value is truncated by the cast.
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
    // Read under "handin", so a refusal, which has no such key, never decodes as a receipt.
    if (!handIn.isString() || handIn.toString().isEmpty() || !IsToken(handIn.toString()))
        return std::nullopt;
    return handIn.toString();
}

QByteArray EncodeRefusal(const QString& handIn) {
    // The reason is always the same and DecodeRefusal does not read it; only the id matters.
    return Write(QJsonObject{{QStringLiteral("refused"), handIn},
                             {QStringLiteral("reason"), QStringLiteral("network_closed")}});
}

std::optional<QString> DecodeRefusal(const QByteArray& payload) {
    const auto object = ReadObject(payload);
    if (!object)
        return std::nullopt;
    const QJsonValue handIn = object->value(QStringLiteral("refused"));
    if (!handIn.isString() || handIn.toString().isEmpty() || !IsToken(handIn.toString()))
        return std::nullopt;
    return handIn.toString();
}

namespace {

// Control characters, and the invisible ones that change how the text around them shows.
bool IsHidden(char32_t c) {
    // Covers control, format, surrogate and unassigned code points.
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

// What ends a line somewhere: the controls, U+0085, U+2028, U+2029 and whatever else
// Unicode makes a mandatory break.
bool BreaksLine(char32_t c) {
    // Mandatory break, carriage return, line feed and next line by the ICU line-break property,
    // with line and paragraph separators taken from the general category.
    switch (u_getIntPropertyValue(UChar32(c), UCHAR_LINE_BREAK)) {
    case U_LB_MANDATORY_BREAK:
    case U_LB_CARRIAGE_RETURN:
    case U_LB_LINE_FEED:
    case U_LB_NEXT_LINE:
        return true;
    default:
        return u_charType(UChar32(c)) == U_LINE_SEPARATOR ||
               u_charType(UChar32(c)) == U_PARAGRAPH_SEPARATOR;
    }
}

// A name that holds either is refused whole: private use shows as anything a font likes, and a
// lone surrogate half becomes U+FFFD on the way, which would pass "先生\uFFFD" for a name.
bool HasRefusedCharacter(const QString& name) {
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // A valid pair is judged as one code point, so supplementary private-use characters are
        // caught as well as those in the BMP.
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            if (QChar::category(QChar::surrogateToUcs4(c, name.at(i + 1))) ==
                QChar::Other_PrivateUse)
                return true;
            ++i;
        } else if (c.isSurrogate() || c.category() == QChar::Other_PrivateUse) {
            return true;
        }
    }
    return false;
}

// Drops what does not show, or shows only as a touch on its neighbour: default-ignorable code
// points (among them the Hangul fillers), variation selectors, combining marks, and the blank
// braille pattern, which is a letter that draws nothing.
icu::UnicodeString WithoutInvisible(const icu::UnicodeString& text) {
    constexpr UChar32 BlankBraille = 0x2800;
    icu::UnicodeString out;
    for (int32_t i = 0; i < text.length();) {
        // char32At returns a lone surrogate as itself, and U16_LENGTH then steps by 1, so the loop
        // always advances.
        const UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
            u_hasBinaryProperty(c, UCHAR_VARIATION_SELECTOR) || (U_GET_GC_MASK(c) & U_GC_M_MASK) ||
            c == BlankBraille)
            continue;
        out.append(c);
    }
    return out;
}

QString Clean(const QString& text, int limit) {
    QString clean;
    bool space = false;
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isSpace(c)) {
            // Set only once something visible has been kept, so leading white space is dropped;
            // trailing white space is never written, because the space goes in only before the
            // next kept character.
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
        // Cutting can leave a trailing space, as "ab c" cut to 3 gives "ab ", so the result is
        // trimmed again.
        clean = clean.trimmed();
    }
    return clean;
}

} // namespace

QString Skeleton(const QString& name) {
    // QString and icu::UnicodeString both hold UTF-16, so the units are handed over as they stand.
    const icu::UnicodeString text(reinterpret_cast<const UChar*>(name.constData()),
                                  int32_t(name.size()));
    // Stripping before NFKC keeps marks from composing into precomposed letters: "e" with U+0301
    // stays "e" instead of becoming "é".
    icu::UnicodeString folded = WithoutInvisible(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    // If ICU cannot supply NFKC, the skeleton is only the stripped text.
    if (U_SUCCESS(status)) {
        const icu::UnicodeString normal = nfkc->normalize(folded, status);
        // Folding may bring marks and fillers of its own (U+3164 becomes U+1160).
        if (U_SUCCESS(status))
            folded = WithoutInvisible(normal);
    }
    return QString(reinterpret_cast<const QChar*>(folded.getBuffer()), folded.length());
}

QString CleanName(const QString& name, const QString& clientId) {
    // A refused name becomes empty, so its skeleton is empty and the client id is used, as with a
    // name of only spaces or fillers.
    const QString clean = HasRefusedCharacter(name) ? QString() : Clean(name, MaxNameLength);
    // A name that draws nothing is no name either.
    return Skeleton(clean).isEmpty() ? Clean(clientId, MaxNameLength) : clean;
}

QString PupilShownName(const QString& name, const QString& clientId, const QString& teacherName) {
    const QString clean = CleanName(name, clientId);
    const QString skeleton = Skeleton(clean);
    const QString teacher = Skeleton(Clean(teacherName, MaxNameLength));
    // With no teacher name, only a look-alike of "先生" is marked; an empty teacher skeleton must
    // not match a pupil's name, even though a cleaned name never has an empty skeleton.
    if (skeleton != Skeleton(QStringLiteral("先生")) && (teacher.isEmpty() || skeleton != teacher))
        return clean;
    // "zeko-" and four hex digits: enough to tell one pupil's computer from the teacher.
    const QString beside = QStringLiteral("（") + Clean(clientId, 9) + QStringLiteral("）");
    // The bracket holds at most 9 characters plus the two full-width brackets, 11 in all; the name
    // is cut to leave room, so the result stays within MaxNameLength.
    return clean.left(MaxNameLength - beside.size()) + beside;
}

QString Printable(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate half without its other half is written as itself, escaped.
        char32_t c = text.at(i).unicode();
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() &&
            text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (!IsHidden(c) && !BreaksLine(c))
            out.append(QString::fromUcs4(&c, 1));
        else if (c < 0x100)
            out.append(QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0')));
        else
            out.append(QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0')));
    }
    return out;
}

} // namespace ClassProtocol
