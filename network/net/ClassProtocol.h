#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// What travels between the class server, the classroom console and the pupils: one topic
// per class and purpose, JSON in UTF-8. Everything read from the wire passes the checks
// here first; a message that breaks one is dropped whole.
namespace ClassProtocol {

inline constexpr int MaxClassNumber = 15; // "クラスなし" is 0, "１組" to "１５組" are 1 to 15
inline constexpr int MaxLines = 1000;
inline constexpr int MaxLineLength = 256;
inline constexpr int MaxNameLength = 64;
inline constexpr int MaxCommentLength = 256;
inline constexpr int MaxTextLength = 256;
inline constexpr int MaxIdLength = 64;
inline constexpr qsizetype MaxPayloadBytes = 256 * 1024;

inline constexpr int ServerRunning = 220;
inline constexpr int ServerEnded = 999;
inline constexpr int NetworkOpen = 620;
inline constexpr int NetworkClosed = 621;

// Inbox, Pupils, Direct and Receipts have one sub-topic per pupil connection, named by its
// client id; Direct carries what the teacher sends to that connection alone, Receipts the
// console's confirmations of its hand-ins.
enum class Channel { Server, Network, Inbox, Programs, Pupils, Direct, Receipts };

bool IsClassNumber(int classNumber);
// "zeko/class/NN/<channel>", NN in two digits; empty for a class number out of range.
QString Topic(int classNumber, Channel channel);
// "zeko/class/NN/<channel>/<client id>", the topic one pupil connection writes.
QString PupilTopic(int classNumber, Channel channel, const QString& clientId);
// The client id in a topic written by PupilTopic; empty when the topic is not one of them.
QString ClientIdOf(int classNumber, Channel channel, const QString& topic);
// "zeko/class/+/server": every class's server state. Every login may read them (only the
// teacher's writes them), so that a pupil who chose another class learns which class the
// server serves.
QString AllServerTopics();
// The class whose server state a topic carries; -1 for any other topic.
int ServerClassOf(const QString& topic);
// The login of a class's pupils: "class03".
QString ClassLogin(int classNumber);
// What a relayed program carries for a sender that logged in with the class login: a token
// its own client knows, from which no client id can be read back.
QString RelayId(const QString& clientId);

struct Program {
    QString from;
    QString comment;
    QStringList lines;
    // The sending client's own token, handed on by the relay so that a pupil does not get
    // back the program it sent itself. Empty for programs the teacher sends.
    QString id;
    // A pupil's hand-in carries its own random id: the console answers it on the pupil's
    // receipts topic once the file is kept, and takes a hand-in sent again only once.
    QString handIn = {};
    bool operator==(const Program&) const = default;
};

// An empty result when the program breaks a limit; nothing is sent then.
QByteArray EncodeProgram(const Program& program);
std::optional<Program> DecodeProgram(const QByteArray& payload);

// The console's limit on one pupil's hand-ins: at most handIns in any ms milliseconds; what
// goes beyond it is dropped unread. A server that names it lets a pupil's outbox go as fast as
// it takes them.
struct HandInLimit {
    int handIns = 0;
    int ms = 0;
    bool isValid() const { return handIns > 0 && ms >= 100 && ms <= 3600000; }
    bool operator==(const HandInLimit&) const = default;
};

// What the console takes unless told otherwise, and what a pupil keeps to when the server
// does not name its limit.
inline constexpr HandInLimit DefaultHandInLimit{6, 60000};

struct ServerStatus {
    int code = 0; // ServerRunning or ServerEnded
    QString text;
    HandInLimit limit = {}; // none when the server does not say
};
QByteArray EncodeServerStatus(int code, const QString& text = {}, const HandInLimit& limit = {});
std::optional<ServerStatus> DecodeServerStatus(const QByteArray& payload);

QByteArray EncodeNetworkStatus(bool open);
// NetworkOpen or NetworkClosed.
std::optional<int> DecodeNetworkStatus(const QByteArray& payload);

// A pupil connection's presence, retained on its presence topic while it is connected.
struct Presence {
    QString name;
    qint64 since = 0; // milliseconds since the epoch, UTC, by the pupil's clock
    bool operator==(const Presence&) const = default;
};
QByteArray EncodePresence(const Presence& presence);
std::optional<Presence> DecodePresence(const QByteArray& payload);

// The console's word that the hand-in with this id is kept on its disk.
QByteArray EncodeReceipt(const QString& handIn);
std::optional<QString> DecodeReceipt(const QByteArray& payload);
// The console's word that it did not take the hand-in with this id: the teacher has closed
// the network. Under a key of its own, so that no pupil's program takes it for a receipt.
QByteArray EncodeRefusal(const QString& handIn);
std::optional<QString> DecodeRefusal(const QByteArray& payload);

// The one rule for a sender's name, used before sending and on receipt: control and format
// characters (bidi overrides and embeddings, zero-width characters) go, runs of white space
// fold to one space, the ends are trimmed, the length is cut to MaxNameLength. A name with a
// private-use character or a lone surrogate half is refused, and a refused name, or one that
// draws nothing (its skeleton is empty), becomes the client id (itself cleaned the same way).
QString CleanName(const QString& name, const QString& clientId);
// What a name looks like, for telling look-alikes: without default-ignorable code points
// (Hangul fillers among them), variation selectors, combining marks and the blank braille
// pattern, with compatibility forms folded (NFKC: the Kangxi radical ⽣ is 生).
QString Skeleton(const QString& name);
// The name a pupil's program is shown under: the clean name, with the client id beside it
// when it would pass for the teacher (its skeleton is that of "先生" or of the teacher's shown
// name), as "先生（zeko-7f3a）"; never longer than MaxNameLength.
QString PupilShownName(const QString& name, const QString& clientId, const QString& teacherName);
// Outside text made safe for a terminal or a log line: every control or format character, every
// line or paragraph separator (U+0085, U+2028, U+2029…) and a lone surrogate half is written
// as an escape, "\x1b", "\u2029" or "\ud800".
QString Printable(const QString& text);

// True when every character survives code page 932, the encoding of program files.
bool FitsProgramFile(const QString& text);

} // namespace ClassProtocol
