// The lines of a program turned into the board's records, and the lines the board refuses.
#include "firmware/board_format.h"
#include "model/BoardProgram.h"
#include <QMap>
#include <QtTest>

namespace {
// Lays out one record as its kind byte and three argument bytes, unused ones zero; each value is
// cut to its low byte by the char cast, so 0xA0 arrives as the byte 0xA0.
QByteArray Record(int kind, int a = 0, int b = 0, int c = 0) {
    const char bytes[] = {char(kind), char(a), char(b), char(c)};
    return QByteArray(bytes, 4);
}
} // namespace

class tst_boardprogram : public QObject {
    Q_OBJECT
private slots:
    // Each data row pairs one program line with the four bytes it must compile to.
    void records_data();
    void records();
    void refused_data();
    void refused();
    void imageFrame();
    void myCommandsStoredOnce();
    void myCommandsRefused();
};

void tst_boardprogram::records_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("record");
    // Output numbers count from 1 in the line and from 0 in the record: output 3 becomes 2, output
    // 8 becomes 7.
    QTest::newRow("output on") << QStringLiteral("出力  3  ON") << Record(ZB_OUT_ON, 2);
    QTest::newRow("output off") << QStringLiteral("出力  8  OFF") << Record(ZB_OUT_OFF, 7);
    // The wait polls every 10 ms while the elapsed time is not above the limit.
    QTest::newRow("0.5 s") << QStringLiteral("時間  0.5  秒") << Record(ZB_TIME, 50);
    // Times are stored in tens of milliseconds, low byte first: 40 s is 4000 units, 0x0FA0, so
    // 0xA0 then 0x0F.
    QTest::newRow("40 s") << QStringLiteral("時間  40 秒") << Record(ZB_TIME, 0xA0, 0x0F);
    QTest::newRow("free 0.3 s") << QStringLiteral("時間  0.3  秒") << Record(ZB_TIME, 30);
    // 99999 s comes out as 86 400 s, 8 640 000 units, 0x83D600, written 0x00, 0xD6, 0x83.
    QTest::newRow("longest wait") << QStringLiteral("時間  99999  秒")
                                  << Record(ZB_TIME, 0x00, 0xD6, 0x83); // 86 400 s
    // Line numbers keep the 1-based number written in the line, unlike output numbers.
    QTest::newRow("jump") << QStringLiteral("飛べ  12行へ") << Record(ZB_JUMP, 12);
    QTest::newRow("count") << QStringLiteral("ｶｳﾝﾀ 10回 飛べ  20行へ") << Record(ZB_COUNT, 10, 20);
    QTest::newRow("count 99") << QStringLiteral("ｶｳﾝﾀ 99回 飛べ  1 行へ")
                              << Record(ZB_COUNT, 99, 1);
    QTest::newRow("input on") << QStringLiteral("入力 ON 飛べ  5 行へ") << Record(ZB_INPUT_ON, 5);
    QTest::newRow("input off") << QStringLiteral("入力 OFF 飛べ  1 行へ")
                               << Record(ZB_INPUT_OFF, 1);
    // An empty line still takes a record slot, as an end record.
    QTest::newRow("empty line") << QString() << Record(ZB_END);
}

// The line under test is compiled second, after a fixed output line, and only its record is
// compared: ZB_RECORDS_AT(1) is where records begin in a one-part image, and one ZB_RECORD_SIZE
// skips the first line's record.
void tst_boardprogram::records() {
    QFETCH(QString, line);
    QFETCH(QByteArray, record);
    const BoardProgram program = CompileBoardProgram({QStringLiteral("出力  1  ON"), line});
    QVERIFY2(program.ok(), qPrintable(program.message));
    QCOMPARE(program.image.mid(ZB_RECORDS_AT(1) + ZB_RECORD_SIZE, ZB_RECORD_SIZE), record);
}

void tst_boardprogram::refused_data() {
    QTest::addColumn<QStringList>("lines");
    // badLine is the zero-based index of the line that must be refused, so each row also checks
    // that the lines before it were accepted.
    QTest::addColumn<int>("badLine");
    const QString ok = QStringLiteral("出力  1  ON");
    // Compiled from its lines alone, a program that calls a my-command is refused at the call.
    QTest::newRow("my-command left in") << QStringList{ok, QStringLiteral("マイ命令  A.zkw")} << 1;
    QTest::newRow("output 9") << QStringList{QStringLiteral("出力  9  ON")} << 0;
    QTest::newRow("output 1.5") << QStringList{ok, ok, QStringLiteral("出力  1.5  OFF")} << 2;
    QTest::newRow("time without number") << QStringList{QStringLiteral("時間  秒")} << 0;
    QTest::newRow("jump to line 0") << QStringList{ok, QStringLiteral("飛べ  0 行へ")} << 1;
    QTest::newRow("count without count")
        << QStringList{QStringLiteral("ｶｳﾝﾀ xx回 飛べ  1 行へ")} << 0;
    QTest::newRow("input neither way") << QStringList{QStringLiteral("入力 XY 飛べ  1 行へ")} << 0;
    QTest::newRow("free choice text") << QStringList{ok, QStringLiteral("時間  自由")} << 1;
}

// The message names the line by number and text; nothing is built.
void tst_boardprogram::refused() {
    QFETCH(QStringList, lines);
    QFETCH(int, badLine);
    const BoardProgram program = CompileBoardProgram(lines);
    QVERIFY(!program.ok());
    QCOMPARE(program.badLine, badLine);
    // The message counts lines from 1: badLine 2 in the "output 1.5" row must start with 3 行目 and
    // that line's text.
    QVERIFY2(program.message.startsWith(
                 QStringLiteral("%1 行目「%2」").arg(badLine + 1).arg(lines.at(badLine))),
             qPrintable(program.message));
}

void tst_boardprogram::imageFrame() {
    const QStringList lines{QStringLiteral("出力  1  ON"), QStringLiteral("飛べ  1 行へ")};
    const QByteArray image = CompileBoardProgram(lines).image;
    // Two records in one part, so the image is ZB_IMAGE_SIZE(1, 2) bytes: header, the part's line
    // counts, records and a two-byte checksum.
    QCOMPARE(image.size(), ZB_IMAGE_SIZE(1, 2));
    QCOMPARE(quint8(image[0]), quint8(ZB_MAGIC));
    QCOMPARE(quint8(image[1]), quint8(ZB_VERSION));
    QCOMPARE(quint8(image[2]), quint8(1)); // one part: the program
    QCOMPARE(quint8(image[3]), quint8(2)); // of two lines
    // CRC-16/CCITT-FALSE of "123456789" is 0x29B1: the checksum is the one the board computes.
    QCOMPARE(zb_crc16(0xFFFF, reinterpret_cast<const uint8_t*>("123456789"), 9), quint16(0x29B1));
    // The CRC covers every byte but the last two, starts from 0xFFFF, and is stored high byte
    // first.
    const quint16 crc = zb_crc16(0xFFFF, reinterpret_cast<const uint8_t*>(image.constData()),
                                 quint16(image.size() - 2));
    QCOMPARE(quint8(image[image.size() - 2]), quint8(crc >> 8));
    QCOMPARE(quint8(image[image.size() - 1]), quint8(crc & 0xFF));

    // Exactly ZB_MAX_RECORDS lines in a single part still fit, while a program of no lines is
    // refused.
    QVERIFY(CompileBoardProgram(QStringList(ZB_MAX_RECORDS, QStringLiteral("出力  1  ON"))).ok());
    QVERIFY(!CompileBoardProgram({}).ok());
}

namespace {
// My-command files held in memory, read as the transfer tool reads the class folder.
MyCommandReader Files(const QMap<QString, QStringList>& files) {
    // The reader answers by file name; an unknown name gives no lines and a reason for the
    // message.
    return [files](const QString& name, QString* reason) -> std::optional<QStringList> {
        if (!files.contains(name)) {
            *reason = name + QStringLiteral(" がありません。");
            return std::nullopt;
        }
        return files.value(name);
    };
}
} // namespace

// The program, then each my-command file it calls, once, however often it is called.
void tst_boardprogram::myCommandsStoredOnce() {
    const QStringList lines{QStringLiteral("マイ命令  a.zkw"), QStringLiteral("出力  1  ON"),
                            QStringLiteral("マイ命令  b.zkw"), QStringLiteral("マイ命令  a.zkw")};
    // a.zkw is called twice but must appear once, as part 1, and b.zkw as part 2, numbered in
    // order of first call.
    const BoardProgram program = CompileBoardProgram(
        lines, QStringLiteral("p.zkw"),
        Files({{QStringLiteral("a.zkw"), {QStringLiteral("出力  2  ON"), QString()}},
               {QStringLiteral("b.zkw"), {QStringLiteral("飛べ  1 行へ")}}}));
    QVERIFY2(program.ok(), qPrintable(program.message));
    const QByteArray& image = program.image;
    QCOMPARE(image.size(), ZB_IMAGE_SIZE(3, 4 + 2 + 1));
    // From the header's last byte: 3 parts, then line counts 4, 2 and 1; a.zkw's empty second line
    // still counts.
    QCOMPARE(image.mid(ZB_HEADER_SIZE - 1, 4), QByteArray("\x03\x04\x02\x01", 4));
    QCOMPARE(image.mid(ZB_RECORDS_AT(3), 7 * ZB_RECORD_SIZE),
             Record(ZB_CALL, 1) + Record(ZB_OUT_ON, 0) + Record(ZB_CALL, 2) + Record(ZB_CALL, 1) +
                 Record(ZB_OUT_ON, 1) + Record(ZB_END) + Record(ZB_JUMP, 1));
}

// A file that cannot be read, a my-command inside a my-command, and a program too large for
// the board: refused, naming the file.
void tst_boardprogram::myCommandsRefused() {
    const QStringList calls{QStringLiteral("出力  1  ON"), QStringLiteral("マイ命令  a.zkw")};
    BoardProgram program = CompileBoardProgram(calls, QString(), Files({}));
    QVERIFY(!program.ok());
    // A file that cannot be read is blamed on the calling line in the program, index 1, and the
    // reader's reason is passed on.
    QCOMPARE(program.badLine, 1);
    QVERIFY2(program.message.contains(QStringLiteral("a.zkw がありません。")),
             qPrintable(program.message));

    program = CompileBoardProgram(
        calls, QString(),
        Files({{QStringLiteral("a.zkw"),
                {QStringLiteral("出力  2  ON"), QStringLiteral("マイ命令  b.zkw")}}}));
    QVERIFY(!program.ok());
    QCOMPARE(program.badFile, QStringLiteral("a.zkw"));
    QCOMPARE(program.badLine, 1);
    QVERIFY2(
        program.message.startsWith(QStringLiteral("マイ命令「a.zkw」の 2 行目「マイ命令  b.zkw」")),
        qPrintable(program.message));

    // Two parts leave room for 126 lines: a program of 126 lines and a my-command of one are
    // one too many.
    const QStringList big(ZB_MAX_RECORDS - 2, QStringLiteral("出力  1  ON"));
    const auto body = Files({{QStringLiteral("a.zkw"), {QStringLiteral("出力  2  ON")}}});
    // The program as large as two parts allow, its last line the call, still compiles.
    QVERIFY(CompileBoardProgram(big + QStringList{calls[1]}, QString(), body).ok());
    // One line more, the output line before the call, is refused, and the message names the file
    // and gives both 127 and the 126 allowed.
    program = CompileBoardProgram(big + calls, QStringLiteral("big.zkw"), body);
    QVERIFY(!program.ok());
    QVERIFY2(program.message.contains(QStringLiteral("「big.zkw」")), qPrintable(program.message));
    QVERIFY2(program.message.contains(QStringLiteral("127 行")), qPrintable(program.message));
    QVERIFY2(program.message.contains(QStringLiteral("126 行")), qPrintable(program.message));
}

// Runs the test slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(tst_boardprogram)
#include "tst_boardprogram.moc"
