// The Firmata message encoders, the 7-bit packing and the incremental parser.
#include "platform/core/FirmataProtocol.h"
#include <QtTest>

using namespace Firmata;
using Type = Message::Type;

// Registered so that Message and Sender values can sit in the parser's data table and be fetched.
Q_DECLARE_METATYPE(Firmata::Message)
Q_DECLARE_METATYPE(Firmata::Sender)

namespace {
// Builds a byte array from ints, each cut to its low eight bits, so that 0x80 and above can be
// written without char casts.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(char(quint8(v)));
    return out;
}

// A Message with only type, channel and value set; the other fields keep their defaults.
Message msg(Type type, int channel = 0, int value = 0) {
    Message m;
    m.type = type;
    m.channel = channel;
    m.value = value;
    return m;
}

Message version(int major, int minor) {
    Message m;
    m.type = Type::Version;
    m.major = major;
    m.minor = minor;
    return m;
}

Message sysex(quint8 command, const QByteArray& data) {
    Message m;
    m.type = Type::Sysex;
    m.command = command;
    m.data = data;
    return m;
}

// All 256 byte values in order, to check that neither packing loses any of them.
QByteArray allByteValues() {
    QByteArray out;
    for (int i = 0; i < 256; ++i)
        out.append(char(quint8(i)));
    return out;
}
} // namespace

class tst_firmataprotocol : public QObject {
    Q_OBJECT
private slots:
    void encoders_data();
    void encoders();
    void sysexRefusesWhatCannotBeFramed();
    void packingRoundTrips_data();
    void packingRoundTrips();
    void packingRefusesBadData();
    void parser_data();
    void parser();
    void parserReadsWhatTheEncodersWrite();
};

void tst_firmataprotocol::encoders_data() {
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<QByteArray>("expected");

    // Port 0 with 0xFC: status 0x90 plus the port, then the low seven bits 0x7C and the top bit
    // 0x01.
    QTest::newRow("port 0, pins 2-7") << digitalPortMessage(0, 0xFC) << bytes({0x90, 0x7C, 0x01});
    QTest::newRow("port 1, pins 8 and 9")
        << digitalPortMessage(1, 0x03) << bytes({0x91, 0x03, 0x00});
    QTest::newRow("port 15, all off") << digitalPortMessage(15, 0) << bytes({0x9F, 0x00, 0x00});
    // Port 17 keeps its low four bits and becomes 1, giving 0x91; 0x80 splits into 0x00 and 0x01.
    QTest::newRow("port masked to four bits")
        << digitalPortMessage(17, 0x80) << bytes({0x91, 0x00, 0x01});
    QTest::newRow("analog 14 bits") << analogMessage(3, 0x3FFF) << bytes({0xE3, 0x7F, 0x7F});
    // 0x4001 masked to fourteen bits is 0x0001, giving the bytes 0x01 and 0x00.
    QTest::newRow("analog masked to 14 bits")
        << analogMessage(0, 0x4001) << bytes({0xE0, 0x01, 0x00});
    QTest::newRow("pin 2 output") << setPinModeMessage(2, PinMode::Output)
                                  << bytes({0xF4, 0x02, 0x01});
    // Pull-up is mode 0x0B, output 0x01 and input 0x00, as the neighbouring rows show.
    QTest::newRow("pin 10 pull-up")
        << setPinModeMessage(10, PinMode::Pullup) << bytes({0xF4, 0x0A, 0x0B});
    QTest::newRow("pin 10 input") << setPinModeMessage(10, PinMode::Input)
                                  << bytes({0xF4, 0x0A, 0x00});
    QTest::newRow("pin 13 high") << setDigitalPinValueMessage(13, true)
                                 << bytes({0xF5, 0x0D, 0x01});
    QTest::newRow("report port 1") << reportDigitalMessage(1, true) << bytes({0xD1, 0x01});
    QTest::newRow("stop port 0") << reportDigitalMessage(0, false) << bytes({0xD0, 0x00});
    QTest::newRow("report analog 5") << reportAnalogMessage(5, true) << bytes({0xC5, 0x01});
    QTest::newRow("version query") << versionQuery() << bytes({0xF9});
    QTest::newRow("version report") << versionReport(2, 5) << bytes({0xF9, 0x02, 0x05});
    QTest::newRow("reset") << systemResetMessage() << bytes({0xFF});
    QTest::newRow("sysex") << sysexMessage(ReportFirmware, bytes({0x02, 0x05, 0x41, 0x00}))
                           << bytes({0xF0, 0x79, 0x02, 0x05, 0x41, 0x00, 0xF7});
    QTest::newRow("empty sysex") << sysexMessage(0x01, {}) << bytes({0xF0, 0x01, 0xF7});
    // Each byte becomes two, its low seven bits and then its top bit, so 'A' gives 0x41 0x00 and
    // 0xFF gives 0x7F 0x01.
    QTest::newRow("two-byte text") << encodeTwoByte("A\xFF") << bytes({0x41, 0x00, 0x7F, 0x01});
    // 0xFF 0x00 0x81 as one stream from the low end: bits 0-7 set, then bits 16 and 23.
    QTest::newRow("7-bit stream") << encode7Bit(bytes({0xFF, 0x00, 0x81}))
                                  << bytes({0x7F, 0x01, 0x04, 0x04});
}

void tst_firmataprotocol::encoders() {
    QFETCH(QByteArray, encoded);
    QFETCH(QByteArray, expected);
    // Compared as spaced hex so that a failure prints readable bytes.
    QCOMPARE(encoded.toHex(' '), expected.toHex(' '));
}

// Sysex framing refuses a command or a data byte with the top bit set, since such a byte would
// read as a status byte, and returns an empty array.
void tst_firmataprotocol::sysexRefusesWhatCannotBeFramed() {
    QVERIFY(sysexMessage(0x80, {}).isEmpty());
    QVERIFY(sysexMessage(0x71, bytes({0x01, 0x80})).isEmpty());
}

void tst_firmataprotocol::packingRoundTrips_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("one byte") << bytes({0xA5});
    QTest::newRow("seven bytes") << bytes({1, 2, 3, 4, 5, 6, 0xFF});
    QTest::newRow("eight bytes") << bytes({0x80, 0, 0xFF, 0x7F, 0x01, 0xFE, 0x55, 0xAA});
    QTest::newRow("every byte value") << allByteValues();
}

void tst_firmataprotocol::packingRoundTrips() {
    QFETCH(QByteArray, data);
    const QByteArray twoByte = encodeTwoByte(data);
    // The two-byte form doubles the size exactly.
    QCOMPARE(twoByte.size(), data.size() * 2);
    QCOMPARE(decodeTwoByte(twoByte), std::optional<QByteArray>(data));

    const QByteArray packed = encode7Bit(data);
    // The 7-bit packing needs ceil(8n/7) bytes: 8 bytes are 64 bits and take 10, and 256 bytes
    // take 293.
    QCOMPARE(packed.size(), (data.size() * 8 + 6) / 7);
    QCOMPARE(decode7Bit(packed), std::optional<QByteArray>(data));
    // Both forms can be framed as sysex.
    QVERIFY(!sysexMessage(0x01, twoByte).isEmpty());
    QVERIFY(!sysexMessage(0x01, packed).isEmpty());
}

void tst_firmataprotocol::packingRefusesBadData() {
    // An odd length cannot be two-byte data, and a byte with its top bit set is refused by both
    // decoders.
    QCOMPARE(decodeTwoByte(bytes({0x41})), std::nullopt);
    QCOMPARE(decodeTwoByte(bytes({0x41, 0x80})), std::nullopt);
    QCOMPARE(decode7Bit(bytes({0x7F, 0x81})), std::nullopt);
}

void tst_firmataprotocol::parser_data() {
    QTest::addColumn<Sender>("sender");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QList<Message>>("expected");
    QTest::addColumn<int>("discarded");

    const Sender board = Sender::Board;
    const Sender host = Sender::Host;

    // A board's 0xF9 carries two bytes, major then minor; the sysex keeps its data as it was, and
    // 0x91 0x7B 0x00 reads as port 1 with 0x7B.
    QTest::newRow("start-up of a board")
        << board
        << bytes({0xF9, 0x02, 0x05, 0xF0, 0x79, 0x02, 0x05, 0x53, 0x00, 0xF7, 0x91, 0x7B, 0x00})
        << QList<Message>{version(2, 5), sysex(0x79, bytes({0x02, 0x05, 0x53, 0x00})),
                          msg(Type::Digital, 1, 0x7B)}
        << 0;
    // 0x7C plus 0x01 shifted left by seven gives 0xFC.
    QTest::newRow("digital with the top pin")
        << board << bytes({0x90, 0x7C, 0x01}) << QList<Message>{msg(Type::Digital, 0, 0xFC)} << 0;
    // 0x7F plus 0x07 shifted left by seven gives 0x3FF.
    QTest::newRow("analog") << board << bytes({0xE2, 0x7F, 0x07})
                            << QList<Message>{msg(Type::Analog, 2, 0x3FF)} << 0;
    // From a host, 0xF9 is a bare query with no bytes after it, so 0xF4 starts the next message at
    // once.
    QTest::newRow("query from a host")
        << host << bytes({0xF9, 0xF4, 0x02, 0x01})
        << QList<Message>{msg(Type::VersionQuery), msg(Type::SetPinMode, 2, 1)} << 0;
    QTest::newRow("host set-up")
        << host << bytes({0xF4, 0x0A, 0x0B, 0xD1, 0x01, 0xF5, 0x0D, 0x01, 0xC3, 0x00, 0xFF})
        << QList<Message>{msg(Type::SetPinMode, 10, 0x0B), msg(Type::ReportDigital, 1, 1),
                          msg(Type::SetPinValue, 13, 1), msg(Type::ReportAnalog, 3, 0),
                          msg(Type::SystemReset)}
        << 0;
    // A status byte inside a half message drops it: 0x91 0x05 counts as one discard although two
    // bytes were lost, and the version still reads whole.
    QTest::newRow("restart in the middle of a message")
        << board << bytes({0x91, 0x05, 0xF9, 0x02, 0x05}) << QList<Message>{version(2, 5)} << 1;
    // Data bytes with no status, an unknown command and a stray sysex end are all dropped before
    // the digital message reads.
    QTest::newRow("stray data and unknown commands")
        << board << bytes({0x01, 0x02, 0xF1, 0x03, 0xF7, 0x90, 0x00, 0x00})
        << QList<Message>{msg(Type::Digital, 0, 0)} << 5;
    QTest::newRow("sysex cut by a command") << board << bytes({0xF0, 0x71, 0x41, 0x90, 0x01, 0x00})
                                            << QList<Message>{msg(Type::Digital, 0, 1)} << 1;
    QTest::newRow("sysex without its command")
        << board << bytes({0xF0, 0xF7}) << QList<Message>{} << 1;
    // With the parser's limit of 4, four data bytes make a sysex; a fifth discards the whole sysex
    // as one, and the message after it still reads.
    QTest::newRow("sysex at its limit") << board << bytes({0xF0, 0x01, 1, 2, 3, 4, 0xF7})
                                        << QList<Message>{sysex(0x01, bytes({1, 2, 3, 4}))} << 0;
    QTest::newRow("sysex past its limit, then a message")
        << board << bytes({0xF0, 0x01, 1, 2, 3, 4, 5, 0xF7, 0x90, 0x01, 0x00})
        << QList<Message>{msg(Type::Digital, 0, 1)} << 1;
}

void tst_firmataprotocol::parser() {
    QFETCH(Sender, sender);
    QFETCH(QByteArray, stream);
    QFETCH(QList<Message>, expected);
    QFETCH(int, discarded);

    // Whole, byte by byte and in uneven pieces: the result must not depend on how the bytes
    // arrive.
    for (int piece : {int(stream.size()), 1, 2, 3}) {
        // The 4 is the sysex data limit the rows above are built around.
        Parser parser(sender, 4);
        QList<Message> got;
        // feed returns only the messages completed within this piece and holds any partial one for
        // the next call.
        for (qsizetype i = 0; i < stream.size(); i += piece)
            got += parser.feed(stream.mid(i, piece));
        QCOMPARE(got, expected);
        // discarded() counts over the whole stream, so it too must not depend on the size of the
        // pieces.
        QCOMPARE(parser.discarded(), discarded);
    }
}

void tst_firmataprotocol::parserReadsWhatTheEncodersWrite() {
    Parser fromHost(Sender::Host);
    // Encoder output fed back in one piece must read as the messages it was built from, and the
    // sysex data must decode to the UTF-8 bytes of the text.
    const QList<Message> got =
        fromHost.feed(setPinModeMessage(9, PinMode::Output) + digitalPortMessage(1, 0x83) +
                      sysexMessage(0x71, encodeTwoByte("ゼコ")));
    QCOMPARE(got.size(), 3);
    QCOMPARE(got[0], msg(Type::SetPinMode, 9, 1));
    QCOMPARE(got[1], msg(Type::Digital, 1, 0x83));
    QCOMPARE(got[2].command, quint8(0x71));
    QCOMPARE(decodeTwoByte(got[2].data), std::optional<QByteArray>(QByteArray("ゼコ")));

    // A reset parser forgets the half message it held.
    Parser fromBoard(Sender::Board);
    // Two bytes of a three-byte digital message: nothing is complete yet.
    QVERIFY(fromBoard.feed(bytes({0x90, 0x01})).isEmpty());
    fromBoard.reset();
    // After reset the 0x00 has no message left to finish, so it yields nothing, and the version
    // that follows parses normally.
    QVERIFY(fromBoard.feed(bytes({0x00})).isEmpty());
    QCOMPARE(fromBoard.feed(bytes({0xF9, 0x02, 0x03})), QList<Message>{version(2, 3)});
}

QTEST_GUILESS_MAIN(tst_firmataprotocol)
#include "tst_firmataprotocol.moc"
