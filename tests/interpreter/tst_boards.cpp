// The board backends and the choice between them.
#include "interp_helper.h"
#include "interpreter/Interpreter.h"
#include "platform/core/BoardSlot.h"
#include "platform/core/OpenBoard.h"
#include "platform/core/ParportBoard.h"
#include "platform/core/SimulatedBoard.h"
#include <QTemporaryDir>
#include <QtTest>

// Tests the simulated board, the board opener's fallbacks, the printer-port board on a plain file,
// and reading the board choice from the arguments.
class tst_boards : public QObject {
    Q_OBJECT
private slots:
    void simulatedBoardKeepsOutputAndTellsChanges();
    void simulatedInputReadsOnForBothPortPairs_data();
    void simulatedInputReadsOnForBothPortPairs();
    void openBoard_data();
    void openBoard();
    void parportOnNoDeviceDoesNothing();
    void choiceFromArguments();
};

void tst_boards::simulatedBoardKeepsOutputAndTellsChanges() {
    SimulatedBoard board;
    QList<QPair<quint16, quint16>> outputs;
    QList<bool> inputs;
    board.onOutput = [&](quint16 port, quint16 value) { outputs.append({port, value}); };
    board.onInputChanged = [&](bool on) { inputs.append(on); };

    // Writing the same value twice still gives two output callbacks, unlike the input callback
    // below.
    board.OutputWord(888, 129);
    QCOMPARE(board.outputWord(), quint16(129));
    board.OutputWord(888, 129);
    QCOMPARE(outputs.size(), 2); // every write is told, as the port sees every write

    board.setInput(true);
    // The repeated setInput(true) changes nothing, so it must add no callback entry.
    board.setInput(true);
    QVERIFY(board.input());
    board.setInput(false);
    QVERIFY(!board.input());
    QCOMPARE(inputs, (QList<bool>{true, false})); // only changes
}

void tst_boards::simulatedInputReadsOnForBothPortPairs_data() {
    QTest::addColumn<quint16>("inputPort");
    QTest::newRow("PC/AT 889") << quint16(889);
    QTest::newRow("PC-98 66") << quint16(66);
}

void tst_boards::simulatedInputReadsOnForBothPortPairs() {
    QFETCH(quint16, inputPort);
    Rig rig;
    // The interpreter reads the port set in the session, so both the PC/AT and the PC-98 input
    // port must show the simulated input.
    rig.session.InputPort = inputPort;
    rig.board.board.setInput(true);
    // The recording board forwards to its own simulated board because through is null.
    QVERIFY(rig.interp.InputIsOn(rig.board.InputWord(inputPort)));
    rig.board.board.setInput(false);
    QVERIFY(!rig.interp.InputIsOn(rig.board.InputWord(inputPort)));
}

void tst_boards::openBoard_data() {
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("named"); // what the one message names, or "" for no message

    // An empty choice and "sim" both give the simulated board with no message; each other row
    // expects one error naming the device or the choice.
    QTest::newRow("default") << QString() << QString();
    QTest::newRow("simulated") << QStringLiteral("sim") << QString();
    QTest::newRow("missing device")
        << QStringLiteral("parport:/dev/zeko-no-such-parport") << "/dev/zeko-no-such-parport";
    QTest::newRow("not a printer port") << QStringLiteral("parport:/dev/null") << "/dev/null";
    QTest::newRow("unknown board") << QStringLiteral("usb-magic") << "usb-magic";
}

void tst_boards::openBoard() {
    QFETCH(QString, choice);
    QFETCH(QString, named);
    RecordingMessages messages;
    std::unique_ptr<IoBoard> board = OpenBoard(choice, messages);
    // A failure is reported through messages, never as a null board.
    QVERIFY(board);
    // Whatever failed, the simulated board takes over and the lamps go on working.
    SimulatedBoard* simulated = SimulatedBoardIn(*board);
    QVERIFY(simulated);
    QCOMPARE(BoardDescription(*board), QStringLiteral("シミュレーション"));
    // A write through the returned board must reach the simulated one found inside it.
    board->OutputWord(888, 5);
    QCOMPARE(simulated->outputWord(), quint16(5));

    if (named.isEmpty()) {
        QVERIFY(messages.shown.isEmpty());
        return;
    }
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].icon, Messages::Icon::Error);
    QCOMPARE(messages.shown[0].title, QStringLiteral("エラー"));
    // The text must name what failed and say that the simulated board is used instead.
    QVERIFY(messages.shown[0].text.contains(named));
    QVERIFY(messages.shown[0].text.contains(QStringLiteral("シミュレーション")));
}

void tst_boards::parportOnNoDeviceDoesNothing() {
    QTemporaryDir dir;
    // A regular file holding one byte opens, but it is no parallel port.
    const QString file = dir.filePath(QStringLiteral("plain"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    // A plain file opens but cannot be claimed as a printer port.
    ParportBoard board(file);
    QVERIFY(!board.isOpen());
    QVERIFY(!board.error().isEmpty());
    // A board that failed to open drops output and reads 0; the file still holds "x", so nothing
    // was written to it.
    board.OutputWord(888, 255);
    QCOMPARE(board.InputWord(889), quint16(0));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("x"));
}

void tst_boards::choiceFromArguments() {
    // The first element is the program name; with no --board argument the choice is empty, which
    // selects the default.
    QCOMPARE(BoardChoiceFromArguments({QStringLiteral("zeko")}), QString());
    QCOMPARE(BoardChoiceFromArguments(
                 {QStringLiteral("zeko"), QStringLiteral("--board=parport:/dev/parport1")}),
             QStringLiteral("parport:/dev/parport1"));
}

// Runs under a QCoreApplication, as nothing here shows a window.
QTEST_GUILESS_MAIN(tst_boards)
#include "tst_boards.moc"
