// The wire format and the console's archive, without a broker: what is accepted, what is
// dropped, and how received programs land on disk.
#include "network/net/ClassProtocol.h"
#include "network/net/ProgramArchive.h"
#include "tests/PlantedLink.h"
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace ClassProtocol;

// tst_protocol checks, with no broker, the ClassProtocol encode and decode functions, the name and
// print rules, and ProgramArchive's files. Each slot builds its own inputs, and each archive test
// uses its own QTemporaryDir, so no test sees another's files.
class tst_protocol : public QObject {
    Q_OBJECT
private slots:
    void topics();
    void decodeProgram_data();
    void decodeProgram();
    void encodeKeepsToTheLimits();
    void handInIds_data();
    void handInIds();
    void nameRule_data();
    void nameRule();
    void lookAlikesOfTheTeacher_data();
    void lookAlikesOfTheTeacher();
    void printable_data();
    void printable();
    void statusMessages_data();
    void statusMessages();
    void archiveKeepsEveryProgram();
    void archiveNamesStayInsideTheFolder_data();
    void archiveNamesStayInsideTheFolder();
    void archiveNeverWritesThroughALink_data();
    void archiveNeverWritesThroughALink();
    void archiveWritesAsTheProgramSaves();
    void archiveIsTheTeachersAlone();
    void ledgerSurvivesDamage_data();
    void ledgerSurvivesDamage();
    void readProgramLines();
};

// Topic pads the class number to two digits (3 becomes "03"), puts it after "zeko/class/" and ends
// with the channel's word. 0, 3, 12 and 15 give a topic, while 16 and -1 give an empty string, so
// a caller has to check for empty before it uses the result.
void tst_protocol::topics() {
    QCOMPARE(Topic(0, Channel::Server), QStringLiteral("zeko/class/00/server"));
    QCOMPARE(Topic(3, Channel::Network), QStringLiteral("zeko/class/03/network"));
    QCOMPARE(Topic(12, Channel::Inbox), QStringLiteral("zeko/class/12/inbox"));
    QCOMPARE(Topic(15, Channel::Programs), QStringLiteral("zeko/class/15/programs"));
    QVERIFY(Topic(16, Channel::Server).isEmpty());
    QVERIFY(Topic(-1, Channel::Inbox).isEmpty());
}

// Builds the text of a JSON array of `count` strings, each `length` letters 'a', with a comma
// before every element but the first. For count 2 and length 3 it gives ["aaa","aaa"]. The rows
// below use it to land exactly on the line-count and line-length limits.
static QByteArray Lines(int count, int length) {
    QByteArray lines = "[";
    for (int i = 0; i < count; ++i)
        lines += (i ? ",\"" : "\"") + QByteArray(length, 'a') + "\"";
    return lines + "]";
}

// Each row pairs a raw payload with whether DecodeProgram must accept it. 1000 lines of 256
// characters pass, while 1001 lines or one line of 257 fail. A field of the wrong JSON type, a
// missing "from" or "lines", a line end inside a line, a character outside code page 932, a
// 65-character name and a payload over 256 KiB are each refused.
void tst_protocol::decodeProgram_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("accepted");
    // Only this row has its decoded fields checked further, found in decodeProgram by its data tag
    // "program".
    const QByteArray good = R"({"from":"たろう","comment":"","lines":["出力  3  ON","終了"]})";
    QTest::newRow("program") << good << true;
    QTest::newRow("with id") << QByteArray(R"({"from":"a","comment":"c","lines":[],"id":"x"})")
                             << true;
    QTest::newRow("1000 lines of 256")
        << "{\"from\":\"a\",\"comment\":\"\",\"lines\":" + Lines(1000, 256) + "}" << true;
    // A payload cut off in the middle of the object is not valid JSON, and it decodes to no
    // program at all, not to a partial one.
    QTest::newRow("not JSON") << QByteArray("{\"from\":\"a\",") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("array") << QByteArray(R"(["a","b"])") << false;
    QTest::newRow("no lines") << QByteArray(R"({"from":"a","comment":""})") << false;
    QTest::newRow("no from") << QByteArray(R"({"comment":"","lines":[]})") << false;
    QTest::newRow("from a number") << QByteArray(R"({"from":7,"comment":"","lines":[]})") << false;
    QTest::newRow("lines a string")
        << QByteArray(R"({"from":"a","comment":"","lines":"x"})") << false;
    QTest::newRow("a line a number")
        << QByteArray(R"({"from":"a","comment":"","lines":["x",3]})") << false;
    QTest::newRow("id a number") << QByteArray(R"({"from":"a","comment":"","lines":[],"id":1})")
                                 << false;
    QTest::newRow("1001 lines") << "{\"from\":\"a\",\"comment\":\"\",\"lines\":" + Lines(1001, 1) +
                                       "}"
                                << false;
    QTest::newRow("line of 257") << "{\"from\":\"a\",\"comment\":\"\",\"lines\":" + Lines(1, 257) +
                                        "}"
                                 << false;
    QTest::newRow("line end inside a line")
        << QByteArray(R"({"from":"a","comment":"","lines":["x\r\ny"]})") << false;
    // The emoji has no code page 932 form. The archive writes its lines in that encoding (see
    // archiveKeepsEveryProgram), and a line it could not write that way is refused here already.
    QTest::newRow("not code page 932")
        << QByteArray(R"({"from":"a","comment":"","lines":["😀"]})") << false;
    QTest::newRow("name of 65") << "{\"from\":\"" + QByteArray(65, 'n') +
                                       "\",\"comment\":\"\",\"lines\":[]}"
                                << false;
    // The fields are valid besides the extra "pad", so the refusal comes from size alone: 256 ×
    // 1024 padding bytes plus the fields pass the 256 KiB limit.
    QTest::newRow("over 256 KiB") << "{\"from\":\"a\",\"comment\":\"\",\"lines\":[]," +
                                         QByteArray("\"pad\":\"") + QByteArray(256 * 1024, 'p') +
                                         "\"}"
                                  << false;
}

// For every row, has_value() must match the expected acceptance. Only the "program" row also has
// from and lines compared, which checks that Japanese text comes through decoding unchanged.
void tst_protocol::decodeProgram() {
    QFETCH(QByteArray, payload);
    QFETCH(bool, accepted);
    const auto program = DecodeProgram(payload);
    QCOMPARE(program.has_value(), accepted);
    if (program && QByteArray(QTest::currentDataTag()) == "program") {
        QCOMPARE(program->from, QStringLiteral("たろう"));
        QCOMPARE(program->lines,
                 QStringList({QStringLiteral("出力  3  ON"), QStringLiteral("終了")}));
    }
}

// A program must round-trip through EncodeProgram and DecodeProgram exactly, including an empty
// line. EncodeProgram refuses by returning an empty QByteArray, never a cut-down payload.
void tst_protocol::encodeKeepsToTheLimits() {
    const Program program{
        QStringLiteral("はなこ"),
        QStringLiteral("見てね"),
        {QStringLiteral("出力  1  ON"), QString(), QStringLiteral("時間  1.5 秒")},
        QStringLiteral("token")};
    // operator== compares the whole Program, so from, comment, the lines and the fourth field all
    // come back as they were sent.
    const auto back = DecodeProgram(EncodeProgram(program));
    QVERIFY(back);
    QCOMPARE(*back, program);

    // 1000 lines of 256 ASCII letters sit at both limits at once and still encode. One line more
    // makes the whole encoding empty.
    Program big{QStringLiteral("a"), QString(), QStringList(1000, QString(256, u'a')), {}};
    QVERIFY(!EncodeProgram(big).isEmpty());
    big.lines.append(QStringLiteral("one too many"));
    QVERIFY(EncodeProgram(big).isEmpty());
    // 1,000 full lines of Japanese text would pass 256 KiB in UTF-8: refused as a whole.
    const Program wide{QStringLiteral("a"), QString(), QStringList(1000, QString(256, u'出')), {}};
    // The limit counts encoded bytes, not characters. Each '出' takes three bytes in UTF-8, so 1000
    // × 256 × 3 is about 768,000 bytes, far past 262,144.
    QVERIFY(EncodeProgram(wide).isEmpty());
    // A line end inside one line is refused on encoding, as it is on decoding (the "line end
    // inside a line" row).
    QVERIFY(
        EncodeProgram({QStringLiteral("a"), QString(), {QStringLiteral("a\nb")}, {}}).isEmpty());
}

// An empty id means no id and is accepted, and so is a UUID-shaped one. A line end, a slash, a
// non-ASCII character or 65 characters are each refused.
void tst_protocol::handInIds_data() {
    QTest::addColumn<QString>("handIn");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("none") << QString() << true;
    QTest::newRow("uuid") << QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0") << true;
    QTest::newRow("a line end") << QStringLiteral("a\nb") << false;
    QTest::newRow("a slash") << QStringLiteral("../x") << false;
    QTest::newRow("not ASCII") << QStringLiteral("あ") << false;
    QTest::newRow("65 long") << QString(65, u'a') << false;
}

// The id lands in the console's ledger, a line each: nothing else passes.
void tst_protocol::handInIds() {
    // One id is checked three ways. EncodeProgram returns empty for a refused id. DecodeProgram
    // refuses a payload that carries it under "handin". A receipt round-trips only for an id that
    // is accepted and not empty.
    QFETCH(QString, handIn);
    QFETCH(bool, accepted);
    const Program program{QStringLiteral("a"), QString(), {QStringLiteral("終了")}, {}, handIn};
    const QByteArray payload = EncodeProgram(program);
    QCOMPARE(!payload.isEmpty(), accepted);
    // Built by hand, not through EncodeProgram, so the decoder also meets ids that the encoder
    // would refuse to write.
    QJsonObject forged{{QStringLiteral("from"), QStringLiteral("a")},
                       {QStringLiteral("comment"), QString()},
                       {QStringLiteral("lines"), QJsonArray()},
                       {QStringLiteral("handin"), handIn}};
    QCOMPARE(DecodeProgram(QJsonDocument(forged).toJson()).has_value(), accepted);
    // An empty id is allowed in a program but not in a receipt, which is why the expected value is
    // accepted && !handIn.isEmpty().
    QCOMPARE(DecodeReceipt(EncodeReceipt(handIn)).has_value(), accepted && !handIn.isEmpty());
    if (accepted)
        QCOMPARE(DecodeProgram(payload)->handIn, handIn);
}

// Each row holds a name as sent, CleanName's result, and PupilShownName's result beside a teacher
// shown as "山田先生". Cleaning trims the name, removes format and bidi characters and drops ESC and
// BEL. It turns line ends, CR and runs of white space into one space and cuts the name to 64
// characters. A name that comes out empty is replaced by the pupil id.
void tst_protocol::nameRule_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("clean");
    QTest::addColumn<QString>("shown"); // beside a teacher shown as "山田先生"
    const QString id = QStringLiteral("zeko-7f3a9c1e-0000-4000-8000-000000000001");
    QTest::newRow("plain") << QStringLiteral("たろう") << QStringLiteral("たろう")
                           << QStringLiteral("たろう");
    // A cleaned name equal to "先生" or to the teacher's shown name gets the id's first nine
    // characters added in full-width brackets, "（zeko-7f3a）". "たろう" gets no such suffix.
    QTest::newRow("先生") << QStringLiteral("先生") << QStringLiteral("先生")
                          << QStringLiteral("先生（zeko-7f3a）");
    QTest::newRow("先生 padded with spaces and a zero-width space")
        << QStringLiteral(" 先\u200b生\u3000") << QStringLiteral("先生")
        << QStringLiteral("先生（zeko-7f3a）");
    QTest::newRow("the teacher's shown name")
        << QStringLiteral("山田先生") << QStringLiteral("山田先生")
        << QStringLiteral("山田先生（zeko-7f3a）");
    QTest::newRow("right-to-left override")
        << QStringLiteral("abc\u202egpj.exe") << QStringLiteral("abcgpj.exe")
        << QStringLiteral("abcgpj.exe");
    QTest::newRow("bidi embedding and isolate") << QStringLiteral("a\u202bb\u2067c\u2069")
                                                << QStringLiteral("abc") << QStringLiteral("abc");
    // The line end becomes a space, so the name stays on one line, and the text after it cannot
    // show as a log entry of its own.
    QTest::newRow("newline with a forged line")
        << QStringLiteral("x\n[12:00:00] 先生 さんからプログラム（1 行）を受信しました")
        << QStringLiteral("x [12:00:00] 先生 さんからプログラム（1 行）を受信しました")
        << QStringLiteral("x [12:00:00] 先生 さんからプログラム（1 行）を受信しました");
    QTest::newRow("ESC sequences, BEL, CR")
        << QStringLiteral("\x1b[2J\x1b]0;owned\x07ok\rdone") << QStringLiteral("[2J]0;ownedok done")
        << QStringLiteral("[2J]0;ownedok done");
    QTest::newRow("zero-width joiner")
        << QStringLiteral("はな\u200dこ") << QStringLiteral("はなこ") << QStringLiteral("はなこ");
    QTest::newRow("runs of white space")
        << QStringLiteral("a \t\t  b") << QStringLiteral("a b") << QStringLiteral("a b");
    // The cut counts UTF-16 units, so 65 'あ' become 64.
    QTest::newRow("65 characters")
        << QString(65, u'あ') << QString(64, u'あ') << QString(64, u'あ');
    // 63 letters plus an emoji (a surrogate pair, two units) make 65 units. Cutting at 64 would
    // split the pair, so the whole pair goes and 63 letters remain.
    QTest::newRow("a pair not cut in two")
        << QString(63, u'a') + QStringLiteral("😀") << QString(63, u'a') << QString(63, u'a');
    // An empty name, or one made only of format characters, cleans to the full pupil id, and the
    // same id is what is shown.
    QTest::newRow("empty") << QString() << id << id;
    QTest::newRow("only format characters")
        << QStringLiteral("\u202e\u200b\u200d\u2066\ufeff") << id << id;
}

// Besides the two results, every shown name, suffix included, must fit MaxNameLength, and
// EncodeProgram must accept every cleaned name as the sender.
void tst_protocol::nameRule() {
    QFETCH(QString, name);
    QFETCH(QString, clean);
    QFETCH(QString, shown);
    const QString id = QStringLiteral("zeko-7f3a9c1e-0000-4000-8000-000000000001");
    QCOMPARE(CleanName(name, id), clean);
    const QString teacher = QStringLiteral("山田先生");
    QCOMPARE(PupilShownName(name, id, teacher), shown);
    QVERIFY(shown.size() <= MaxNameLength);
    // What the rule lets through travels.
    QVERIFY(!EncodeProgram({clean, QString(), {}, id}).isEmpty());
}

// Names that look like "先生" (or the teacher's shown name) on a screen: each is shown with
// the pupil's id beside it, or, where the name holds a character that is refused, as the id.
void tst_protocol::lookAlikesOfTheTeacher_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("refused");
    // QChar(0xd800) is a high surrogate with no low half after it, so this string is not valid
    // UTF-16.
    const QString lone = QStringLiteral("先生") + QChar(0xd800);
    // One table holds the thirty look-alike rows. The loop below gives each the same expected
    // result, not refused, so each must show the id suffix.
    const struct {
        const char* row;
        QString name;
    } cases[] = {
        {"plain", QStringLiteral("先生")},
        {"spaces and a zero-width space", QStringLiteral(" 先\u200b生\u3000")},
        {"zero-width non-joiner", QStringLiteral("先\u200c生")},
        {"zero-width joiner", QStringLiteral("先\u200d生")},
        {"word joiner", QStringLiteral("先\u2060生")},
        {"byte order mark", QStringLiteral("先\ufeff生")},
        {"soft hyphen", QStringLiteral("先\u00ad生")},
        {"right-to-left override", QStringLiteral("\u202e先生")},
        {"isolate", QStringLiteral("先\u2066生\u2069")},
        {"direction marks", QStringLiteral("先\u200e生\u200f")},
        {"function application", QStringLiteral("先\u2061生")},
        {"Mongolian vowel separator", QStringLiteral("先\u180e生")},
        {"a line end after", QStringLiteral("先生\n")},
        {"a tab before", QStringLiteral("\t先生")},
        {"no-break space", QStringLiteral("先生\u00a0")},
        {"line separator", QStringLiteral("先生\u2028")},
        {"variation selector 1", QStringLiteral("先\ufe00生")},
        {"variation selector 16", QStringLiteral("先生\ufe0f")},
        {"variation selector 17", QStringLiteral("先生\U000e0100")},
        {"combining grapheme joiner", QStringLiteral("先\u034f生")},
        {"combining acute", QStringLiteral("先\u0301生")},
        {"combining enclosing circle", QStringLiteral("先生\u20dd")},
        {"combining voiced sound mark", QStringLiteral("先\u3099生")},
        {"Hangul filler", QStringLiteral("先\u3164生")},
        {"Hangul choseong filler", QStringLiteral("先\u115f生")},
        {"Hangul jungseong filler", QStringLiteral("先\u1160生")},
        {"halfwidth Hangul filler", QStringLiteral("先\uffa0生")},
        {"blank braille pattern", QStringLiteral("先\u2800生")},
        {"Kangxi radical 生", QStringLiteral("先\u2f63")},
        {"the teacher's name with the Kangxi radical", QStringLiteral("山田先\u2f63")},
    };
    // Every case row expects the name to be kept and marked. Only the two rows added after the
    // loop expect it refused outright.
    for (const auto& c : cases)
        QTest::newRow(c.row) << c.name << false;
    QTest::newRow("private use") << QStringLiteral("先生\ue000") << true;
    QTest::newRow("lone surrogate half") << lone << true;
}

// For a refused name, CleanName and PupilShownName both give the bare id. Otherwise the shown name
// must be exactly the cleaned name followed by "（zeko-7f3a）".
void tst_protocol::lookAlikesOfTheTeacher() {
    QFETCH(QString, name);
    QFETCH(bool, refused);
    const QString id = QStringLiteral("zeko-7f3a9c1e-0000-4000-8000-000000000001");
    const QString shown = PupilShownName(name, id, QStringLiteral("山田先生"));
    if (refused) {
        QCOMPARE(CleanName(name, id), id);
        QCOMPARE(shown, id);
    } else {
        // Comparing with CleanName's own output, not a fixed string, lets each row keep whatever
        // visible characters the cleaning leaves, while the suffix is still required.
        QCOMPARE(shown, CleanName(name, id) + QStringLiteral("（zeko-7f3a）"));
    }
}

// The log and the terminal show what came from outside, escaped, on one line.
void tst_protocol::printable_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("printed");
    QTest::newRow("escape sequences and line ends")
        << QStringLiteral("a\x1b[31mb\x07\r\nc") << QStringLiteral("a\\x1b[31mb\\x07\\x0d\\x0ac");
    QTest::newRow("right-to-left override")
        << QStringLiteral("abc\u202egpj.exe") << QStringLiteral("abc\\u202egpj.exe");
    QTest::newRow("nothing to escape")
        << QStringLiteral("先生（zeko-7f3a） ３組") << QStringLiteral("先生（zeko-7f3a） ３組");
    QTest::newRow("line separator")
        << QStringLiteral("x\u2028[12:00:00] 先生") << QStringLiteral("x\\u2028[12:00:00] 先生");
    QTest::newRow("paragraph separator")
        << QStringLiteral("x\u2029[12:00:00] 先生") << QStringLiteral("x\\u2029[12:00:00] 先生");
    QTest::newRow("next line") << QStringLiteral("x\u0085y") << QStringLiteral("x\\x85y");
    QTest::newRow("vertical tab and form feed")
        << QStringLiteral("x\x0by\x0cz") << QStringLiteral("x\\x0by\\x0cz");
    QTest::newRow("lone surrogate half")
        << QStringLiteral("x") + QChar(0xdc00) << QStringLiteral("x\\udc00");
    QTest::newRow("a pair stays") << QStringLiteral("x😀") << QStringLiteral("x😀");
}

void tst_protocol::printable() {
    QFETCH(QString, text);
    QFETCH(QString, printed);
    // The whole string is compared, so an escape too many or too few fails the row.
    QCOMPARE(Printable(text), printed);
}

// One payload goes to both decoders. Codes 220 and 999 decode as server statuses, with optional
// text, and 620 and 621 decode as network statuses. Any other code, a code given as text, a
// fraction, a huge number, a text that is a number, non-JSON or an empty payload gives neither.
void tst_protocol::statusMessages_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("serverCode"); // 0: not a server message
    QTest::addColumn<QString>("serverText");
    QTest::addColumn<int>("networkCode"); // 0: not a network message
    QTest::newRow("220") << QByteArray(R"({"code":220,"text":"３組 サーバ"})") << 220
                         << QStringLiteral("３組 サーバ") << 0;
    QTest::newRow("220 without text") << QByteArray(R"({"code":220})") << 220 << QString() << 0;
    QTest::newRow("999") << QByteArray(R"({"code":999})") << 999 << QString() << 0;
    QTest::newRow("620") << QByteArray(R"({"code":620})") << 0 << QString() << 620;
    QTest::newRow("621") << QByteArray(R"({"code":621})") << 0 << QString() << 621;
    QTest::newRow("other code") << QByteArray(R"({"code":500})") << 0 << QString() << 0;
    QTest::newRow("code as text") << QByteArray(R"({"code":"620"})") << 0 << QString() << 0;
    QTest::newRow("code with fraction") << QByteArray(R"({"code":620.5})") << 0 << QString() << 0;
    // 1e300 has no fractional part but lies far beyond the range of int, and the row expects it
    // refused, not turned into some code.
    QTest::newRow("huge code") << QByteArray(R"({"code":1e300})") << 0 << QString() << 0;
    QTest::newRow("text a number") << QByteArray(R"({"code":220,"text":5})") << 0 << QString() << 0;
    QTest::newRow("not JSON") << QByteArray("code=620") << 0 << QString() << 0;
    QTest::newRow("cleared") << QByteArray() << 0 << QString() << 0;
}

// DecodeNetworkStatus's empty optional becomes 0 through value_or, the same 0 the rows use for
// "not a network message".
void tst_protocol::statusMessages() {
    QFETCH(QByteArray, payload);
    QFETCH(int, serverCode);
    QFETCH(QString, serverText);
    QFETCH(int, networkCode);
    const auto server = DecodeServerStatus(payload);
    QCOMPARE(server ? server->code : 0, serverCode);
    QCOMPARE(server ? server->text : QString(), serverText);
    QCOMPARE(DecodeNetworkStatus(payload).value_or(0), networkCode);
    // Only for accepted server codes: the text must also survive EncodeServerStatus followed by
    // DecodeServerStatus.
    if (serverCode)
        QCOMPARE(DecodeServerStatus(EncodeServerStatus(serverCode, serverText))->text, serverText);
}

// Three saves of one program in the same second must make three different files. The first is
// named time_name.zkw and the third ends in "-3". The contents are the lines in code page 932,
// each ended by CRLF.
void tst_protocol::archiveKeepsEveryProgram() {
    QTemporaryDir dir;
    ProgramArchive archive(dir.filePath(QStringLiteral("received")));
    // A fixed time makes every name predictable: the time in the form yyyyMMdd-hhmmss, then an
    // underscore and the stem.
    const QDateTime when(QDate(2026, 4, 1), QTime(10, 20, 30));
    const Program program{QStringLiteral("たろう"),
                          QString(),
                          {QStringLiteral("出力  3  ON"), QStringLiteral("終了")},
                          {}};
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        QString error;
        const QString path =
            archive.save(program, when, ProgramArchive::PupilKey({}, program.from), &error);
        QVERIFY2(!path.isEmpty(), qPrintable(error));
        paths.append(path);
    }
    // Putting the paths in a QSet drops duplicates, so a size of 3 proves that no save overwrote
    // another.
    QCOMPARE(QSet<QString>(paths.begin(), paths.end()).size(), 3);
    QCOMPARE(QFileInfo(paths[0]).fileName(), QStringLiteral("20260401-102030_たろう.zkw"));
    QCOMPARE(QFileInfo(paths[2]).fileName(), QStringLiteral("20260401-102030_たろう-3.zkw"));
    QFile file(paths[1]);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringEncoder cp932("cp932");
    // The expected bytes come from the same encoder, so the check is on the encoding and on the
    // CRLF after each line, the last one included.
    const QByteArray expected = cp932.encode(QStringLiteral("出力  3  ON\r\n終了\r\n"));
    QCOMPARE(file.readAll(), expected);
}

// Each sender name becomes a stem in which slashes, dots and spaces each turn into '_', and an
// empty name becomes "noname". "../../etc/passwd" gives six underscores, then "etc_passwd".
void tst_protocol::archiveNamesStayInsideTheFolder_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("stem");
    QTest::newRow("climbing out") << QStringLiteral("../../etc/passwd")
                                  << QStringLiteral("______etc_passwd");
    QTest::newRow("absolute") << QStringLiteral("/tmp/x") << QStringLiteral("_tmp_x");
    QTest::newRow("empty") << QString() << QStringLiteral("noname");
    QTest::newRow("spaces and dots") << QStringLiteral("a b.c") << QStringLiteral("a_b_c");
}

// Saves twice, one second apart so the names differ: once with a key from PupilKey, once with the
// raw name as the key. Both files must sit directly in the folder, and the first must carry the
// expected stem.
void tst_protocol::archiveNamesStayInsideTheFolder() {
    QFETCH(QString, from);
    QFETCH(QString, stem);
    QTemporaryDir dir;
    ProgramArchive archive(dir.path());
    QString error;
    // The key comes from outside too: as the console makes it from a name, and as it is.
    const QString path = archive.save({from, QString(), {QStringLiteral("終了")}, {}},
                                      QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)),
                                      ProgramArchive::PupilKey({}, from), &error);
    const QString raw = archive.save({from, QString(), {QStringLiteral("終了")}, {}},
                                     QDateTime(QDate(2026, 1, 2), QTime(3, 4, 6)), from, &error);
    // A saved file whose absolute path equals the folder's shows that no "..", slash or absolute
    // part of the key moved it anywhere else.
    QCOMPARE(QFileInfo(raw).absolutePath(), QDir(dir.path()).absolutePath());
    QCOMPARE(QFileInfo(path).absolutePath(), QDir(dir.path()).absolutePath());
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("20260102-030405_") + stem + ".zkw");
}

// A link planted at the name the next program would get, to a file elsewhere or to nothing:
// the program goes to the next free name and the link's target is never written.
void tst_protocol::archiveNeverWritesThroughALink_data() {
    // PlantedLink::addRows supplies the rows and the "dangling" column fetched below.
    PlantedLink::addRows();
}

void tst_protocol::archiveNeverWritesThroughALink() {
    QFETCH(bool, dangling);
    QTemporaryDir dir;
    const PlantedLink link(dangling);
    // The link sits on exactly the name this save would take first, so the archive must pass over
    // it to "-2", and link.untouched() must still hold afterwards.
    QVERIFY(link.plantAt(dir.filePath(QStringLiteral("20260401-102030_taro.zkw"))));
    ProgramArchive archive(dir.path());
    QString error;
    const QString path = archive.save(
        {QStringLiteral("taro"), QString(), {QStringLiteral("終了")}, {}},
        QDateTime(QDate(2026, 4, 1), QTime(10, 20, 30)), QStringLiteral("taro"), &error);
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("20260401-102030_taro-2.zkw"));
    QVERIFY(link.untouched());
}

// Control bytes keep their byte, as in the program's own files.
void tst_protocol::archiveWritesAsTheProgramSaves() {
    QTemporaryDir dir;
    ProgramArchive archive(dir.path());
    QString error;
    // 0x1A, 0x1C and 0x7F are written as those single bytes, and the line still ends in CRLF.
    // Nothing here is escaped the way Printable escapes text for the log.
    const QString line = QStringLiteral("a") + QChar(0x1A) + QChar(0x1C) + QChar(0x7F);
    const QString path = archive.save({QStringLiteral("taro"), QString(), {line}, {}},
                                      QDateTime(QDate(2026, 4, 1), QTime(10, 20, 30)),
                                      QStringLiteral("taro"), &error);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("a\x1a\x1c\x7f\r\n"));
}

// The folder, the programs and the ledger hold the pupils' names: no other account reads them,
// also in a folder an earlier version made open to all.
void tst_protocol::archiveIsTheTeachersAlone() {
    // With umask 022, new files would be readable by group and others, so it must be the archive
    // itself that narrows the folder and files to the owner. The old umask is restored before the
    // modes are read.
    const mode_t saved = ::umask(022);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("received03"));
    QVERIFY(QDir().mkpath(folder));
    // The folder starts at 0755 (owner rwx, group and others r-x), so the archive must narrow a
    // folder that already exists, not only create new ones as 0700.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadGroup | QFile::ExeGroup |
                                              QFile::ReadOther | QFile::ExeOther));
    ProgramArchive archive(folder);
    QString error;
    const QString path =
        archive.save({QStringLiteral("たろう"), QString(), {QStringLiteral("終了")}, {}},
                     QDateTime(QDate(2026, 4, 1), QTime(10, 20, 30)),
                     ProgramArchive::PupilKey({}, QStringLiteral("たろう")), &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));
    // noteHandIn writes the ".handins" ledger in the same folder, and its mode is checked below as
    // well.
    QVERIFY(archive.noteHandIn(QStringLiteral("a-1")));
    ::umask(saved);
    // stat gives the mode, and only the permission bits are kept. -1 marks a path stat could not
    // read, which never equals an expected mode.
    const auto mode = [](const QString& p) {
        struct stat info {};
        return ::stat(QFile::encodeName(p).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
    };
    QCOMPARE(mode(folder), 0700);
    QCOMPARE(mode(path), 0600);
    QCOMPARE(mode(QDir(folder).filePath(QStringLiteral(".handins"))), 0600);
}

// The ledger as a cut write, junk or a full disk may leave it: a line without its end is no
// id, and the next id noted stands on a line of its own, so that a restarted console knows it.
void tst_protocol::ledgerSurvivesDamage_data() {
    // Each row seeds ".handins" with damaged bytes. "known" lists ids that a fresh archive must
    // find, and "unknown" lists pieces of the damage that it must not take for ids.
    QTest::addColumn<QByteArray>("ledger");
    QTest::addColumn<QStringList>("known");   // ids a restarted console knows
    QTest::addColumn<QStringList>("unknown"); // texts of the damage it does not take for ids
    const QByteArray one = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\n";
    const QStringList oneId{QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0")};
    QTest::newRow("none") << QByteArray() << QStringList() << QStringList();
    QTest::newRow("whole") << one << oneId << QStringList();
    QTest::newRow("an id cut short")
        << one + "1a2b3c4d-5e6f" << oneId << QStringList{QStringLiteral("1a2b3c4d-5e6f")};
    QTest::newRow("junk without an end")
        << one + "%$#junk" << oneId << QStringList{QStringLiteral("%$#junk")};
    // NUL bytes after a whole line give no id, and they do not hide the line before them.
    QTest::newRow("NUL bytes") << one + QByteArray(100, '\0') << oneId << QStringList();
    // 10 << 20 is 10 MiB. Whether or not this long line has its end, its first 64 'a's must not be
    // taken as an id, and a whole line after it still counts.
    QTest::newRow("one 10 MB line without an end")
        << one + QByteArray(10 << 20, 'a') << oneId << QStringList{QString(64, u'a')};
    QTest::newRow("one 10 MB line with its end")
        << QByteArray(10 << 20, 'a') + "\n" + one << oneId << QStringList{QString(64, u'a')};
    // Lines with nothing on them are skipped, not taken as ids.
    QTest::newRow("only line ends") << QByteArray("\n\n\n") << QStringList() << QStringList();
    // chopped(1) removes the final '\n', and the id, complete as it looks, is then not known.
    QTest::newRow("the last line end lost") << one.chopped(1) << QStringList() << oneId;
}

// A first archive notes a fresh id, and a second one opened later on the same folder must know it
// and the row's known ids, but none of the unknown texts. The file must then end with the fresh id
// and its '\n'.
void tst_protocol::ledgerSurvivesDamage() {
    QFETCH(QByteArray, ledger);
    QFETCH(QStringList, known);
    QFETCH(QStringList, unknown);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral(".handins"));
    // An empty row writes no file, so the archive also starts once with no ledger at all.
    if (!ledger.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(ledger), ledger.size());
    }
    const QString fresh = QStringLiteral("9e8d7c6b-5a49-3827-1605-f4e3d2c1b0a9");
    {
        ProgramArchive archive(dir.path());
        QVERIFY(!archive.hasHandIn(fresh));
        QVERIFY(archive.noteHandIn(fresh));
        QVERIFY(archive.hasHandIn(fresh));
    }
    ProgramArchive restarted(dir.path());
    QVERIFY(restarted.hasHandIn(fresh));
    for (const QString& id : known)
        QVERIFY2(restarted.hasHandIn(id), qPrintable(id));
    for (const QString& text : unknown)
        QVERIFY2(!restarted.hasHandIn(text), qPrintable(text));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Splitting on '\n' leaves an empty last piece exactly when the file ends with a line end, and
    // the piece before it must be the fresh id.
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.last(), QByteArray());
    QCOMPARE(lines.at(lines.size() - 2), fresh.toUtf8());
}

// ReadProgramLines decodes a code page 932 file and splits it on CRLF into lines without their
// ends. It keeps the empty middle line and adds none after the final CRLF, so three lines come
// back.
void tst_protocol::readProgramLines() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.zkw"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QStringEncoder cp932("cp932");
    file.write(cp932.encode(QStringLiteral("出力  1  ON\r\n\r\n時間  2 秒\r\n")));
    file.close();
    QStringList lines;
    QString error;
    QVERIFY(ReadProgramLines(path, &lines, &error));
    QCOMPARE(lines,
             QStringList({QStringLiteral("出力  1  ON"), QString(), QStringLiteral("時間  2 秒")}));
    // A path that does not exist makes it return false. Only that return value is checked, not
    // lines or error.
    QVERIFY(!ReadProgramLines(dir.filePath(QStringLiteral("none.zkw")), &lines, &error));
}

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, since no slot here makes a widget.
QTEST_GUILESS_MAIN(tst_protocol)
#include "tst_protocol.moc"
