// A USB board speaking Firmata, played by the test on a pseudo-terminal: the set-up, the bytes
// of a run, the input, the failures that hand over to the simulated board, the pin mapping.
#include "firmata_helper.h"
#include "interp_helper.h"
#include "platform/core/BoardSlot.h"
#include "platform/core/OpenBoard.h"
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The set-up of the default mapping: outputs on pins 2-9, the input on pin 10 with the
// pull-up, reports of port 1.
const QByteArray DefaultSetup =
    Bytes({0xF9, 0xF4, 2, 1, 0xF4, 3, 1, 0xF4, 4, 1, 0xF4, 5,  1,    0xF4, 6,
           1,    0xF4, 7, 1, 0xF4, 8, 1, 0xF4, 9, 1, 0xF4, 10, 0x0B, 0xD1, 1});

BoardOptions quick() {
    BoardOptions options;
    options.pins.handshakeMs = 400;
    return options;
}

QString choiceFor(const FirmataPeer& peer) {
    return QStringLiteral("firmata:") + peer.device();
}
} // namespace

class tst_firmataboard : public QObject {
    Q_OBJECT
private slots:
    void handshakeSetsThePinsUp();
    void runWritesOnlyChangedPortsAtOnce();
    void inputChangeDuringAWaitChangesTheRun();
    void silentBoardLeavesTheSimulatedBoard();
    void boardHangingUpMidRunHandsOver();
    void reconnectTakesTheBoardAgain();
    void mappingFromTheSettings();
    void settingsThatMakeNoSense_data();
    void settingsThatMakeNoSense();
    void firstAnsweringPortIsTaken();
};

void tst_firmataboard::handshakeSetsThePinsUp() {
    FirmataPeer peer;
    RecordingMessages messages;
    BoardSlot slot(choiceFor(peer), messages, quick());
    QVERIFY(slot.hardware());
    QVERIFY(messages.shown.isEmpty());
    QCOMPARE(BoardDescription(slot), QStringLiteral("USB ") + peer.device());
    QCOMPARE(SimulatedBoardIn(slot), nullptr);
    QVERIFY(peer.waitForBytes(DefaultSetup.size()));
    QCOMPARE(peer.received().toHex(' '), DefaultSetup.toHex(' '));

    // The board reported port 1 with pin 10 high: nothing pressed, the input is off.
    QTRY_COMPARE(slot.InputWord(889), quint16(0));
    QCOMPARE(static_cast<FirmataBoard*>(slot.hardware())->versionMajor(), 2);

    // A board that restarts is set up again and given the outputs the lamps show.
    slot.OutputWord(888, 0x81);
    const QByteArray outputs = Bytes({0x90, 0x04, 0, 0x91, 0x02, 0});
    QVERIFY(peer.waitForBytes(DefaultSetup.size() + outputs.size()));
    peer.restart();
    const QByteArray again = DefaultSetup + outputs + DefaultSetup.mid(1) + outputs;
    QTRY_COMPARE(peer.received().toHex(' '), again.toHex(' '));
    QVERIFY(messages.shown.isEmpty());
}

void tst_firmataboard::runWritesOnlyChangedPortsAtOnce() {
    FirmataPeer peer;
    RecordingMessages messages;
    BoardSlot slot(choiceFor(peer), messages, quick());
    QVERIFY(slot.hardware());
    QVERIFY(peer.waitForBytes(DefaultSetup.size()));

    Rig rig;
    rig.board.through = &slot;
    rig.load({Line::on(1), Line::on(7), Line::on(1), Line::on(6), Line::time(QStringLiteral("2")),
              Line::off(1), Line::off(7)});
    // Output 1 is pin 2 (port 0, bit 2), output 6 pin 7 (port 0, bit 7), output 7 pin 8
    // (port 1, bit 0). The repeated "出力  1  ON" changes no port and sends nothing.
    const QByteArray beforeTheWait =
        DefaultSetup + Bytes({0x90, 0, 0, 0x91, 0, 0, 0x90, 0x04, 0, 0x91, 0x01, 0, 0x90, 0x04, 1});
    QByteArray seenInTheWait;
    // No event pass runs the port here: what has arrived was written by the lines themselves.
    rig.pump.at(1500, [&] {
        peer.waitForBytes(beforeTheWait.size());
        seenInTheWait = peer.received();
    });
    rig.run();
    QCOMPARE(seenInTheWait.toHex(' '), beforeTheWait.toHex(' '));

    // Then the two offs, and the end of the run switches port 0 off; port 1 is off already.
    const QByteArray whole = beforeTheWait + Bytes({0x90, 0, 1, 0x91, 0, 0, 0x90, 0, 0});
    QVERIFY(peer.waitForBytes(whole.size()));
    QTest::qWait(20);
    QCOMPARE(peer.received().toHex(' '), whole.toHex(' '));
    QVERIFY(messages.shown.isEmpty());
}

void tst_firmataboard::inputChangeDuringAWaitChangesTheRun() {
    FirmataPeer peer;
    RecordingMessages messages;
    BoardSlot slot(choiceFor(peer), messages, quick());
    auto* firmata = dynamic_cast<FirmataBoard*>(slot.hardware());
    QVERIFY(firmata);

    Rig rig;
    rig.board.through = &slot;
    // The window's event passes read the port, as the application's waits do.
    rig.pump.onPass = [] { QCoreApplication::processEvents(); };
    rig.load({Line::inputOff(1), Line::on(1)});
    qint32 pressedAt = -1;
    rig.pump.at(2000, [&] {
        // The button to GND: the board reports pin 10 low, which reads ON.
        peer.setPin(10, false);
        QTRY_VERIFY(firmata->input());
        pressedAt = rig.elapsed();
    });
    rig.run();

    QVERIFY(pressedAt >= 2000);
    QVERIFY(rig.panel.inputLamp);
    // Line 1 repeated until the press, then line 2 ran and switched output 1 on.
    QVERIFY(rig.view.timesSelected(0) > 5);
    QCOMPARE(rig.view.timesSelected(1), 1);
    QCOMPARE(rig.view.selections.indexOf(1), rig.view.selections.lastIndexOf(0) + 1);
    const QByteArray tail = Bytes({0x90, 0x04, 0, 0x90, 0, 0});
    QTRY_VERIFY(peer.received().endsWith(tail));
    QVERIFY(messages.shown.isEmpty());
}

void tst_firmataboard::silentBoardLeavesTheSimulatedBoard() {
    FirmataPeer peer(false);
    RecordingMessages messages;
    BoardSlot slot(choiceFor(peer), messages, quick());
    QCOMPARE(slot.hardware(), nullptr);
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].icon, Messages::Icon::Error);
    QVERIFY(messages.shown[0].text.contains(peer.device()));
    QVERIFY(messages.shown[0].text.contains(QStringLiteral("返事がありません")));
    QVERIFY(messages.shown[0].text.contains(QStringLiteral("シミュレーション")));
    QVERIFY(peer.received().startsWith(Bytes({0xF9}))); // it was asked

    // The lamps' board takes the calls, and the pupil's clicks switch its input.
    QCOMPARE(BoardDescription(slot), QStringLiteral("シミュレーション"));
    SimulatedBoard* simulated = SimulatedBoardIn(slot);
    QVERIFY(simulated);
    slot.OutputWord(888, 0x81);
    QCOMPARE(simulated->outputWord(), quint16(0x81));
    simulated->setInput(true);
    QCOMPARE(slot.InputWord(889), quint16(128 | 4));
    QCOMPARE(messages.shown.size(), 1);
}

void tst_firmataboard::boardHangingUpMidRunHandsOver() {
    FirmataPeer peer;
    RecordingMessages messages;
    BoardSlot slot(choiceFor(peer), messages, quick());
    QVERIFY(slot.hardware());
    QSignalSpy changed(&slot, &BoardSlot::boardChanged);

    Rig rig;
    rig.board.through = &slot;
    rig.pump.onPass = [] { QCoreApplication::processEvents(); };
    rig.load({Line::on(1), Line::time(QStringLiteral("2")), Line::on(2), Line::inputOn(6),
              Line::on(3), Line::on(4)});
    QList<quint16> simulatedOutputs;
    rig.pump.at(500, [&] { peer.hangUp(); });
    rig.pump.at(2300, [&] {
        QVERIFY(SimulatedBoardIn(slot));
        simulatedOutputs.append(SimulatedBoardIn(slot)->outputWord());
    });
    rig.run();

    // One message; every line ran, the input test on the simulated board (off) went on to
    // line 5, and the simulated board kept the output word.
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY(messages.shown[0].text.contains(QStringLiteral("接続が切れました")));
    QVERIFY(messages.shown[0].text.contains(peer.device()));
    for (int row = 0; row < 6; ++row)
        QCOMPARE(rig.view.timesSelected(row), 1);
    QCOMPARE(simulatedOutputs, (QList<quint16>{3}));
    QCOMPARE(slot.simulated()->outputWord(), quint16(0));
    QCOMPARE(BoardDescription(slot), QStringLiteral("シミュレーション"));
    QCOMPARE(changed.size(), 1);

    // A second run meets no further message.
    rig.run();
    QCOMPARE(messages.shown.size(), 1);
}

void tst_firmataboard::reconnectTakesTheBoardAgain() {
    FirmataPeer peer(false);
    RecordingMessages messages;
    BoardSlot slot(choiceFor(peer), messages, quick());
    QVERIFY(!slot.hardware());
    slot.OutputWord(888, 0x03); // the lamps of outputs 1 and 2 are on

    // The teacher has loaded StandardFirmata and asks again.
    peer.answers = true;
    QSignalSpy changed(&slot, &BoardSlot::boardChanged);
    QVERIFY(ReconnectBoard(slot));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(messages.shown.size(), 1); // only the first failure's
    QCOMPARE(BoardDescription(slot), QStringLiteral("USB ") + peer.device());
    // The board is given what the lamps show: pins 2 and 3, port 1 off.
    const QByteArray expected = Bytes({0x90, 0x0C, 0, 0x91, 0, 0});
    QTRY_VERIFY(peer.received().endsWith(DefaultSetup + expected));

    // Pulled out while idle, met by the next output with no event pass in between: one
    // message, and the lamps' word is kept.
    peer.hangUp();
    slot.OutputWord(888, 0x07);
    QCOMPARE(messages.shown.size(), 2);
    QVERIFY(messages.shown[1].text.contains(QStringLiteral("接続が切れました")));
    QVERIFY(SimulatedBoardIn(slot));
    QCOMPARE(SimulatedBoardIn(slot)->outputWord(), quint16(0x07));
    QCoreApplication::processEvents();
    QCOMPARE(messages.shown.size(), 2);

    // A board that has gone away for good: one message per attempt, the simulated board again.
    QVERIFY(!ReconnectBoard(slot));
    QCOMPARE(messages.shown.size(), 3);
    QVERIFY(messages.shown[2].text.contains(peer.device()));
    QVERIFY(SimulatedBoardIn(slot));

    // A board that is no slot has nothing to connect to.
    SimulatedBoard plain;
    QVERIFY(!ReconnectBoard(plain));
    QCOMPARE(SimulatedBoardIn(plain), &plain);
}

void tst_firmataboard::mappingFromTheSettings() {
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    {
        QSettings settings(QStringLiteral("zeko"), QStringLiteral("zeko"));
        settings.setValue(QStringLiteral("board/firmata_outputs"),
                          QStringLiteral("13,12,11,10,9,8,7,6"));
        settings.setValue(QStringLiteral("board/firmata_input"), 2);
        settings.setValue(QStringLiteral("board/firmata_input_active_low"), false);
        settings.setValue(QStringLiteral("board/firmata_input_pullup"), false);
        settings.setValue(QStringLiteral("board/firmata_handshake_ms"), 400);
    }
    FirmataPeer peer;
    peer.setPin(2, false);
    RecordingMessages messages;
    std::unique_ptr<IoBoard> board = OpenBoard(choiceFor(peer), messages);
    QVERIFY(messages.shown.isEmpty());
    QCOMPARE(BoardDescription(*board), QStringLiteral("USB ") + peer.device());

    const QByteArray setup =
        Bytes({0xF9, 0xF4, 13, 1, 0xF4, 12, 1, 0xF4, 11, 1, 0xF4, 10, 1,    0xF4, 9,
               1,    0xF4, 8,  1, 0xF4, 7,  1, 0xF4, 6,  1, 0xF4, 2,  0x00, 0xD0, 1});
    QVERIFY(peer.waitForBytes(setup.size()));
    QCOMPARE(peer.received().toHex(' '), setup.toHex(' '));

    // Output 1 is pin 13 (port 1, bit 5), output 8 pin 6 (port 0, bit 6); ports in order.
    board->OutputWord(888, 0x81);
    const QByteArray outputs = setup + Bytes({0x90, 0x40, 0, 0x91, 0x20, 0});
    QVERIFY(peer.waitForBytes(outputs.size()));
    QCOMPARE(peer.received().toHex(' '), outputs.toHex(' '));

    // The input is active high here: a high pin 2 reads ON.
    QTRY_COMPARE(board->InputWord(889), quint16(0));
    peer.setPin(2, true);
    QTRY_COMPARE(board->InputWord(889), quint16(128 | 4));
}

void tst_firmataboard::settingsThatMakeNoSense_data() {
    QTest::addColumn<QString>("file"); // the settings file's [board] section
    QTest::addColumn<QList<int>>("outputs");
    QTest::addColumn<int>("input");
    QTest::addColumn<QString>("problem");

    const QList<int> standard{2, 3, 4, 5, 6, 7, 8, 9};
    QTest::newRow("written without quotes")
        << QStringLiteral("firmata_outputs=9,8,7,6,5,4,3,2\nfirmata_input=11")
        << QList<int>{9, 8, 7, 6, 5, 4, 3, 2} << 11 << QString();
    QTest::newRow("too few outputs") << QStringLiteral("firmata_outputs=2,3,4") << standard << 10
                                     << QStringLiteral("board/firmata_outputs");
    QTest::newRow("a pin twice") << QStringLiteral("firmata_outputs=2,2,4,5,6,7,8,9") << standard
                                 << 10 << QStringLiteral("board/firmata_outputs");
    QTest::newRow("not numbers") << QStringLiteral("firmata_outputs=a,b,c,d,e,f,g,h") << standard
                                 << 10 << QStringLiteral("board/firmata_outputs");
    QTest::newRow("pin out of range") << QStringLiteral("firmata_outputs=2,3,4,5,6,7,8,128")
                                      << standard << 10 << QStringLiteral("board/firmata_outputs");
    QTest::newRow("input among the outputs")
        << QStringLiteral("firmata_input=5") << standard << 10
        << QStringLiteral("board/firmata_outputs・board/firmata_input");
    QTest::newRow("outputs over the input")
        << QStringLiteral("firmata_outputs=3,4,5,6,7,8,9,10") << standard << 10
        << QStringLiteral("board/firmata_outputs・board/firmata_input");
    QTest::newRow("input moved off the outputs")
        << QStringLiteral("firmata_outputs=3,4,5,6,7,8,9,10\nfirmata_input=2")
        << QList<int>{3, 4, 5, 6, 7, 8, 9, 10} << 2 << QString();
    QTest::newRow("no handshake time") << QStringLiteral("firmata_handshake_ms=0") << standard << 10
                                       << QStringLiteral("board/firmata_handshake_ms");
}

void tst_firmataboard::settingsThatMakeNoSense() {
    QFETCH(QString, file);
    QFETCH(QList<int>, outputs);
    QFETCH(int, input);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zeko.conf"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(("[board]\n" + file + "\n").toUtf8());
    f.close();
    QSettings settings(path, QSettings::IniFormat);
    QString found;
    const FirmataPins pins = FirmataPins::fromSettings(settings, &found);
    QCOMPARE(pins.outputs, outputs);
    QCOMPARE(pins.input, input);
    QCOMPARE(found, problem);
}

void tst_firmataboard::firstAnsweringPortIsTaken() {
    FirmataPeer peer;
    QTemporaryDir dir;
    // ttyS0 is no USB board; ttyACM0 is no serial port at all; ttyACM2 answers; ttyACM10 and
    // ttyUSB0 come later.
    for (const auto& [name, target] :
         {std::pair{"ttyS0", QStringLiteral("/dev/null")},
          std::pair{"ttyACM0", QStringLiteral("/dev/null")}, std::pair{"ttyACM2", peer.device()},
          std::pair{"ttyACM10", QStringLiteral("/dev/null")},
          std::pair{"ttyUSB0", QStringLiteral("/dev/null")}})
        QVERIFY(QFile::link(target, dir.filePath(QLatin1String(name))));
    QCOMPARE(BoardSlot::FirmataCandidates(dir.path()),
             (QStringList{dir.filePath(QStringLiteral("ttyACM0")),
                          dir.filePath(QStringLiteral("ttyACM2")),
                          dir.filePath(QStringLiteral("ttyACM10")),
                          dir.filePath(QStringLiteral("ttyUSB0"))}));

    RecordingMessages messages;
    BoardOptions options = quick();
    options.deviceFolder = dir.path();
    std::unique_ptr<IoBoard> board = OpenBoard(QStringLiteral("firmata"), messages, options);
    QVERIFY(messages.shown.isEmpty());
    QCOMPARE(BoardDescription(*board), QStringLiteral("USB ") + dir.filePath("ttyACM2"));

    // With no board of the kind, one message names where it looked.
    QTemporaryDir empty;
    options.deviceFolder = empty.path();
    board = OpenBoard(QStringLiteral("firmata"), messages, options);
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY(messages.shown[0].text.contains(QStringLiteral("見つかりませんでした")));
    QVERIFY(SimulatedBoardIn(*board));

    // A port the account may not use names the group that gives the right.
    QVERIFY(FirmataBoard::openErrorText(QSerialPort::PermissionError, QString())
                .contains(QStringLiteral("dialout")));
}

QTEST_GUILESS_MAIN(tst_firmataboard)
#include "tst_firmataboard.moc"
