// The transfer tool itself: its command line, the flash window's words, and the board simulated
// under simavr that a transfer goes into and that then runs the program by itself.
#include "model/BoardProgram.h"
#include "model/Cp932.h"
#include "tools/zekotrans/CommandLine.h"
#include "tools/zekotrans/SimulatedArduino.h"
#include "tools/zekotrans/SimulatedBoardWindow.h"
#include "tools/zekotrans/TransferJob.h"
#include "tools/zekotrans/TransferWindow.h"
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using Mode = TransCommand::Mode;
Q_DECLARE_METATYPE(TransCommand::Mode)

namespace {

#ifdef ZEKO_FIRMWARE_HEX
// Transfers the lines into the simulated board over its serial line, as zekotrans does.
bool Transfer(SimulatedArduino& board, const QStringList& lines, QString* message) {
    const BoardProgram program = CompileBoardProgram(lines);
    if (!program.ok()) {
        *message = program.message;
        return false;
    }
    TransferJob job(program.image, {board.portName()});
    bool ended = false;
    bool ok = false;
    QObject::connect(&job, &TransferJob::finished, [&](bool success, const QString& text) {
        ended = true;
        ok = success;
        *message = text;
    });
    job.start();
    return QTest::qWaitFor([&] { return ended; }, 20000) && ok;
}
#endif

} // namespace

class tst_zekotranstool : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("port");
        QTest::newRow("a file") << QStringList{"a.zkw"} << Mode::Transfer << "a.zkw"
                                << "";
        QTest::newRow("a file and a port")
            << QStringList{"a.zkw", "--port=/dev/ttyACM1"} << Mode::Transfer << "a.zkw"
            << "/dev/ttyACM1";
        QTest::newRow("--help") << QStringList{"--help"} << Mode::Help << ""
                                << "";
        QTest::newRow("-h after a file") << QStringList{"a.zkw", "-h"} << Mode::Help << ""
                                         << "";
        QTest::newRow("flash") << QStringList{"--flash"} << Mode::Flash << ""
                               << "";
        QTest::newRow("flash with a port")
            << QStringList{"--flash", "/dev/ttyACM1"} << Mode::Flash << ""
            << "/dev/ttyACM1";
        QTest::newRow("simulate") << QStringList{"--simulate"} << Mode::Simulate << ""
                                  << "";
        QTest::newRow("simulate a file")
            << QStringList{"--simulate", "a.zkw"} << Mode::Simulate << "a.zkw"
            << "";
        QTest::newRow("an unknown option") << QStringList{"--flsh"} << Mode::Wrong << ""
                                           << "";
        QTest::newRow("two files") << QStringList{"a.zkw", "b.zkw"} << Mode::Wrong << ""
                                   << "";
        QTest::newRow("flash and simulate")
            << QStringList{"--flash", "--simulate"} << Mode::Wrong << ""
            << "";
    }
    void commandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(Mode, mode);
        QFETCH(QString, file);
        QFETCH(QString, port);
        const TransCommand command = ParseTransCommand(arguments);
        QCOMPARE(command.mode, mode);
        if (mode == Mode::Wrong) {
            QVERIFY(command.error.contains(QStringLiteral("--help")));
            return;
        }
        QCOMPARE(command.file, file);
        QCOMPARE(command.port, port);
    }

    // The built tool prints the option list in Japanese on the terminal, with no window.
    void helpOnTheTerminal() {
        QProcess tool;
        tool.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zekotrans"),
                   {QStringLiteral("--help")});
        QVERIFY(tool.waitForFinished(10000));
        QCOMPARE(tool.exitCode(), 0);
        const QString text = QString::fromLocal8Bit(tool.readAllStandardOutput());
        for (const char* option : {"--port", "--flash", "--simulate", "--help"})
            QVERIFY2(text.contains(QLatin1String(option)), option);
        QVERIFY(text.contains(QStringLiteral("使い方")));
    }

    // Writing the firmware with no board on USB says what to do for writing the firmware, not
    // for a transfer.
    void flashWithoutABoard() {
        QTemporaryDir noDevices;
        TransferWindow window;
        window.deviceFolder = noDevices.path();
        window.microbitDrives = [] { return QStringList(); };
        window.flash(QString());
        QCOMPARE(window.resultText(), TransferText::NoBoardToFlash());
        QVERIFY(!window.resultText().contains(QStringLiteral("転送")));
        QVERIFY(!window.succeeded());
    }

    // A transfer that finds no board offers the board on the screen, which asks for the same
    // program file; the offer goes once taken.
    void noBoardOffersTheScreensBoard() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("REI1.zkw"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(*EncodeCp932(QStringLiteral("出力  1  ON\r\n時間  1  秒\r\n")));
        file.close();
        QTemporaryDir noDevices;
        TransferWindow window;
        window.deviceFolder = noDevices.path();
        window.show();
        QSignalSpy asked(&window, &TransferWindow::simulateRequested);
        QVERIFY(!window.simulateButton()->isVisible());
        window.transfer(path, QString());
        QTRY_VERIFY_WITH_TIMEOUT(window.simulateButton()->isVisible(), 10000);
        QVERIFY(window.resultText().startsWith(TransferText::NoBoard()));
        QVERIFY(window.resultText().contains(QStringLiteral("画面のボード（模擬ボード）")));
        QCOMPARE(window.simulateButton()->text(), QStringLiteral("画面のボードに転送"));
        QTest::mouseClick(window.simulateButton(), Qt::LeftButton);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.at(0).at(0).toString(), path);
        QVERIFY(!window.simulateButton()->isVisible());
    }

    // The board on the screen: its input button says what the next press does and holds the
    // board's input until pressed again; 閉じる closes the window.
    void screensBoardInputAndClose() {
        SimulatedArduino board;
        SimulatedBoardWindow window(board);
        window.show();
        QPushButton* input = window.inputButton();
        QCOMPARE(input->text(), QStringLiteral("入力を ON にする"));
        QVERIFY(input->toolTip().contains(QStringLiteral("押したまま")));
        QTest::mouseClick(input, Qt::LeftButton);
        QVERIFY(board.input());
        QCOMPARE(input->text(), QStringLiteral("入力を OFF にする"));
        QTest::mouseClick(input, Qt::LeftButton);
        QVERIFY(!board.input());
        QCOMPARE(input->text(), QStringLiteral("入力を ON にする"));
        QCOMPARE(window.closeButton()->text(), QStringLiteral("閉じる"));
        QTest::mouseClick(window.closeButton(), Qt::LeftButton);
        QVERIFY(!window.isVisible());
    }

    // avrdude's lines are shown whole when it fails: the window widens to the longest one, up
    // to most of the screen, and scrolls beyond.
    void flashShowsTheToolsLines() {
        TransferWindow window;
        window.show();
        window.flash(QStringLiteral("/nonexistent/ttyACM9"));
        QTRY_VERIFY_WITH_TIMEOUT(
            window.resultText().startsWith(QStringLiteral("ファームウェアを書き込めませんでした")),
            20000);
        QVERIFY(!window.succeeded());
        QPlainTextEdit* output = window.toolOutput();
        QVERIFY(output->isVisible());
        const QStringList lines = output->toPlainText().split(QLatin1Char('\n'));
        QVERIFY2(output->toPlainText().contains(QStringLiteral("/nonexistent/ttyACM9")),
                 qPrintable(output->toPlainText()));
        int widest = 0;
        for (const QString& line : lines)
            widest = qMax(widest, output->fontMetrics().horizontalAdvance(line));
        const int room = window.screen()->availableGeometry().width() * 9 / 10 - 40;
        QVERIFY2(
            output->viewport()->width() >= qMin(widest, room - 60),
            qPrintable(QStringLiteral("%1 < %2").arg(output->viewport()->width()).arg(widest)));
    }

#ifdef ZEKO_FIRMWARE_HEX
    // A transfer into the simulated board, then the reset: the board runs the program by
    // itself, lamp by lamp, in real time, and the input button reaches the firmware.
    void simulatedBoardRunsTheTransfer() {
        SimulatedArduino board;
        QVERIFY2(board.start(QStringLiteral(ZEKO_FIRMWARE_HEX)), qPrintable(board.error()));
        SimulatedBoardWindow window(board);
        window.show();

        QString message;
        QVERIFY2(Transfer(board,
                          {QStringLiteral("出力  1  ON"), QStringLiteral("出力  2  ON"),
                           QStringLiteral("入力 OFF 飛べ  3 行へ"), QStringLiteral("出力  1  OFF")},
                          &message),
                 qPrintable(message));
        QCOMPARE(message, TransferText::Done());

        // The times are the board's own, so that a busy computer cannot stretch them.
        QList<QPair<quint64, int>> changes;
        connect(&board, &SimulatedArduino::outputsChanged, this, [&](quint8 word) {
            changes.append({board.boardMs(), word});
        });
        QTest::mouseClick(window.resetButton(), Qt::LeftButton);
        // Outputs 1 and 2 on, a line apart; then the board waits for the input.
        QTRY_VERIFY_WITH_TIMEOUT(window.lampLit(0) && window.lampLit(1), 10000);
        QTest::qWait(500);
        QVERIFY(window.lampLit(0));
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes[0].second, 1);
        QCOMPARE(changes[1].second, 3);
        const quint64 lineApart = changes[1].first - changes[0].first;
        QVERIFY2(lineApart >= 100 && lineApart <= 200, qPrintable(QString::number(lineApart)));

        // The input button: the program goes on and output 1 goes off.
        QTest::mouseClick(window.inputButton(), Qt::LeftButton);
        QVERIFY(board.input());
        QTRY_VERIFY_WITH_TIMEOUT(!window.lampLit(0), 10000);
        QVERIFY(window.lampLit(1) || board.outputs() == 0);
    }
#endif
};

QTEST_MAIN(tst_zekotranstool)
#include "tst_zekotranstool.moc"
