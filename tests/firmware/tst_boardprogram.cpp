// The lines of a program turned into the board's records, and the lines the board refuses.
#include "firmware/board_format.h"
#include "model/BoardProgram.h"
#include <QtTest>

namespace {
QByteArray Record(int kind, int a = 0, int b = 0, int c = 0) {
    const char bytes[] = {char(kind), char(a), char(b), char(c)};
    return QByteArray(bytes, 4);
}
} // namespace

class TestBoardProgram : public QObject {
    Q_OBJECT
private slots:
    void records_data();
    void records();
    void refused_data();
    void refused();
    void imageFrame();
};

void TestBoardProgram::records_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("record");
    QTest::newRow("output on") << QStringLiteral("出力  3  ON") << Record(ZB_OUT_ON, 2);
    QTest::newRow("output off") << QStringLiteral("出力  8  OFF") << Record(ZB_OUT_OFF, 7);
    // The wait polls every 10 ms while the elapsed time is not above the limit.
    QTest::newRow("0.5 s") << QStringLiteral("時間  0.5  秒") << Record(ZB_TIME, 50);
    QTest::newRow("40 s") << QStringLiteral("時間  40 秒") << Record(ZB_TIME, 0xA0, 0x0F);
    QTest::newRow("free 0.3 s") << QStringLiteral("時間  0.3  秒") << Record(ZB_TIME, 30);
    QTest::newRow("longest wait") << QStringLiteral("時間  99999  秒")
                                  << Record(ZB_TIME, 0x00, 0xD6, 0x83); // 86 400 s
    QTest::newRow("jump") << QStringLiteral("飛べ  12行へ") << Record(ZB_JUMP, 12);
    QTest::newRow("count") << QStringLiteral("ｶｳﾝﾀ 10回 飛べ  20行へ") << Record(ZB_COUNT, 10, 20);
    QTest::newRow("count 99") << QStringLiteral("ｶｳﾝﾀ 99回 飛べ  1 行へ")
                              << Record(ZB_COUNT, 99, 1);
    QTest::newRow("input on") << QStringLiteral("入力 ON 飛べ  5 行へ") << Record(ZB_INPUT_ON, 5);
    QTest::newRow("input off") << QStringLiteral("入力 OFF 飛べ  1 行へ")
                               << Record(ZB_INPUT_OFF, 1);
    QTest::newRow("empty line") << QString() << Record(ZB_END);
}

void TestBoardProgram::records() {
    QFETCH(QString, line);
    QFETCH(QByteArray, record);
    const BoardProgram program = CompileBoardProgram({QStringLiteral("出力  1  ON"), line});
    QVERIFY2(program.ok(), qPrintable(program.message));
    QCOMPARE(program.image.mid(ZB_HEADER_SIZE + ZB_RECORD_SIZE, ZB_RECORD_SIZE), record);
}

void TestBoardProgram::refused_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("badLine");
    const QString ok = QStringLiteral("出力  1  ON");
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
void TestBoardProgram::refused() {
    QFETCH(QStringList, lines);
    QFETCH(int, badLine);
    const BoardProgram program = CompileBoardProgram(lines);
    QVERIFY(!program.ok());
    QCOMPARE(program.badLine, badLine);
    QVERIFY2(program.message.startsWith(
                 QStringLiteral("%1 行目「%2」").arg(badLine + 1).arg(lines.at(badLine))),
             qPrintable(program.message));
}

void TestBoardProgram::imageFrame() {
    const QStringList lines{QStringLiteral("出力  1  ON"), QStringLiteral("飛べ  1 行へ")};
    const QByteArray image = CompileBoardProgram(lines).image;
    QCOMPARE(image.size(), ZB_IMAGE_SIZE(2));
    QCOMPARE(quint8(image[0]), quint8(ZB_MAGIC));
    QCOMPARE(quint8(image[1]), quint8(ZB_VERSION));
    QCOMPARE(quint8(image[2]), quint8(2));
    // CRC-16/CCITT-FALSE of "123456789" is 0x29B1: the checksum is the one the board computes.
    QCOMPARE(zb_crc16(0xFFFF, reinterpret_cast<const uint8_t*>("123456789"), 9), quint16(0x29B1));
    const quint16 crc = zb_crc16(0xFFFF, reinterpret_cast<const uint8_t*>(image.constData()),
                                 quint16(image.size() - 2));
    QCOMPARE(quint8(image[image.size() - 2]), quint8(crc >> 8));
    QCOMPARE(quint8(image[image.size() - 1]), quint8(crc & 0xFF));

    QStringList many(ZB_MAX_LINES + 1, QStringLiteral("出力  1  ON"));
    const BoardProgram tooLong = CompileBoardProgram(many);
    QVERIFY(!tooLong.ok());
    QVERIFY(tooLong.message.contains(QString::number(ZB_MAX_LINES)));
    QVERIFY(!CompileBoardProgram({}).ok());
}

QTEST_GUILESS_MAIN(TestBoardProgram)
#include "tst_boardprogram.moc"
