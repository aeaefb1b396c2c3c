// The line kinds in virtual time: outputs, count loops, input tests, hand-written bad lines.
#include "interp_helper.h"
#include <QtTest>

class tst_lines : public QObject {
    Q_OBJECT
private slots:
    void outputs_data();
    void outputs();
    void countLoops_data();
    void countLoops();
    void inputPortsAndMasks_data();
    void inputPortsAndMasks();
    void inputLineWaitsForInput();
    void stopDuringInputWaitStillReadsInput();
    void inputLampOnlyForInputPrograms_data();
    void inputLampOnlyForInputPrograms();
    void handWrittenLines_data();
    void handWrittenLines();
    void handWrittenInputLineGoesToLineOne();
    void hugeTimeIsBounded();
};

void tst_lines::outputs_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<quint16>>("writes");
    QTest::addColumn<QList<int>>("litLamps"); // lamps lit just before the end

    QTest::newRow("8 on, 1 on, 8 off") << QStringList{Line::on(8), Line::on(1), Line::off(8)}
                                       << QList<quint16>{128, 129, 1, 0} << QList<int>{0};
    QTest::newRow("the same output twice writes twice")
        << QStringList{Line::on(3), Line::on(3)} << QList<quint16>{4, 4, 0} << QList<int>{2};
    QTest::newRow("off on a zero word still writes")
        << QStringList{Line::off(5), Line::on(5), Line::on(2)} << QList<quint16>{0, 16, 18, 0}
        << QList<int>{1, 4};
}

void tst_lines::outputs() {
    QFETCH(QStringList, lines);
    QFETCH(QList<quint16>, writes);
    QFETCH(QList<int>, litLamps);

    Rig rig;
    rig.load(lines);
    std::array<bool, 8> lampsAtEnd{};
    rig.pump.onPass = [&] {
        if (!rig.view.rows().contains(EndRow))
            lampsAtEnd = rig.panel.lamps;
    };
    rig.run();
    QCOMPARE(rig.board.writtenValues(), writes);
    std::array<bool, 8> expected{};
    for (int i : litLamps)
        expected[size_t(i)] = true;
    QCOMPARE(lampsAtEnd, expected);
    // The lamps mirror the board until the end switches both off.
    QCOMPARE(rig.panel.lamps, (std::array<bool, 8>{}));
    QCOMPARE(rig.board.board.outputWord(), quint16(0));
}

void tst_lines::countLoops_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("bodyRow");
    QTest::addColumn<int>("bodyRuns");
    QTest::addColumn<int>("countRow");
    QTest::addColumn<int>("displays"); // count displays shown, 1 to n

    QTest::newRow("2 gives three passes")
        << QStringList{Line::on(1), Line::off(1), Line::count(2, 1)} << 0 << 3 << 2 << 2;
    QTest::newRow("count line naming itself")
        << QStringList{Line::on(1), Line::count(3, 2)} << 1 << 4 << 1 << 3;
    QTest::newRow("99 gives 100 passes")
        << QStringList{Line::on(1), Line::count(99, 1)} << 0 << 100 << 1 << 99;
    // Inner loop: lines 2 to 4, closed by 3; outer loop: lines 1 to 5, closed by 2.
    QTest::newRow("nested 4 x 3") << QStringList{Line::on(1), Line::on(2), Line::off(2),
                                                 Line::count(3, 2), Line::count(2, 1)}
                                  << 1 << 12 << 3 << 3 * 3;
}

void tst_lines::countLoops() {
    QFETCH(QStringList, lines);
    QFETCH(int, bodyRow);
    QFETCH(int, bodyRuns);
    QFETCH(int, countRow);
    QFETCH(int, displays);

    Rig rig;
    rig.load(lines);
    const QString row = rig.view.rowText(countRow);
    rig.run();
    QCOMPARE(rig.view.timesSelected(bodyRow), bodyRuns);

    // The display shows 1 to n behind the line, then disappears when the line lets the run on.
    const QStringList written = rig.view.textsOf(countRow);
    QStringList expected;
    const int limit = lines[countRow].mid(5, 2).trimmed().toInt();
    for (int pass = 0; pass < displays / limit; ++pass) {
        for (int k = 1; k <= limit; ++k)
            expected << row + QStringLiteral("：") + QString::number(k) + QStringLiteral("回");
        expected << row;
    }
    QCOMPARE(written, expected);
    QVERIFY((rig.view.timesAdded(EndRow) > 0));
    QVERIFY(!rig.view.rows().join(QString()).contains(QStringLiteral("：")));
}

void tst_lines::inputPortsAndMasks_data() {
    QTest::addColumn<quint16>("inputPort");
    QTest::addColumn<quint16>("outputPort");
    QTest::addColumn<quint16>("status");
    QTest::addColumn<bool>("on");

    QTest::newRow("889: 128 is on") << quint16(889) << quint16(888) << quint16(128) << true;
    QTest::newRow("889: 127 is off") << quint16(889) << quint16(888) << quint16(127) << false;
    QTest::newRow("889: 4 is off") << quint16(889) << quint16(888) << quint16(4) << false;
    QTest::newRow("66: 4 is on") << quint16(66) << quint16(64) << quint16(4) << true;
    QTest::newRow("66: 128 is off") << quint16(66) << quint16(64) << quint16(128) << false;
    QTest::newRow("66: 251 is off") << quint16(66) << quint16(64) << quint16(251) << false;
}

void tst_lines::inputPortsAndMasks() {
    QFETCH(quint16, inputPort);
    QFETCH(quint16, outputPort);
    QFETCH(quint16, status);
    QFETCH(bool, on);

    for (const bool testOn : {true, false}) {
        Rig rig;
        rig.session.InputPort = inputPort;
        rig.session.OutputPort = outputPort;
        rig.board.board.setStatusWord(status);
        // Line 1 jumps to line 3 when it sees its state, else line 2 runs first.
        rig.load({testOn ? Line::inputOn(3) : Line::inputOff(3), Line::on(1), Line::on(2)});
        rig.run();

        const bool jumps = on == testOn;
        const QList<quint16> expected = jumps ? QList<quint16>{2, 0} : QList<quint16>{1, 3, 0};
        QCOMPARE(rig.board.writtenValues(), expected);
        QCOMPARE(rig.panel.inputLamp, on);
        QVERIFY(!rig.board.reads.isEmpty());
        for (const auto& r : rig.board.reads)
            QCOMPARE(r.port, inputPort);
        for (const auto& w : rig.board.writes)
            QCOMPARE(w.port, outputPort);
        // Preparation paints once; the test reads twice.
        QCOMPARE(rig.board.reads.size(), 3);
    }
}

void tst_lines::inputLineWaitsForInput() {
    Rig rig;
    // "入力 OFF" naming itself: the run waits on line 2 until the input comes on.
    rig.load({Line::on(1), Line::inputOff(2), Line::on(2)});
    QList<bool> lampWhileWaiting;
    rig.pump.at(450, [&] { rig.board.board.setInput(true); });
    rig.run();

    QCOMPARE(rig.board.writtenValues(), (QList<quint16>{1, 3, 0}));
    quint32 twoOn = 0;
    for (const auto& w : rig.board.writes)
        if (w.value == 3)
            twoOn = w.ms;
    // One test reads every 190 virtual ms (its 50 ms wait and the pause after it).
    QVERIFY(qint32(twoOn - 1000) > 450 && qint32(twoOn - 1000) <= 450 + 190 + 120);
    QVERIFY(rig.panel.wireLit >= 3);
    QVERIFY(!rig.panel.inputWire);
    QVERIFY(rig.panel.inputLamp);
}

void tst_lines::stopDuringInputWaitStillReadsInput() {
    Rig rig;
    rig.board.board.setInput(true);
    rig.load({Line::inputOn(1), Line::on(1)});
    quint32 stopAt = 0;
    int paintsAtStop = 0;
    rig.pump.onPass = [&] {
        if (!stopAt && rig.panel.inputWire && rig.pump.elapsed() > 300) {
            stopAt = rig.clock.now();
            paintsAtStop = rig.panel.inputLampPaints;
            rig.requestStop();
        }
    };
    rig.run();
    QVERIFY(stopAt);
    // The test still read the input and painted the lamp, then the run ended.
    int readsAfter = 0;
    for (const auto& r : rig.board.reads)
        readsAfter += r.ms >= stopAt;
    QCOMPARE(readsAfter, 2);
    QCOMPARE(rig.panel.inputLampPaints, paintsAtStop + 1);
    QVERIFY((rig.view.timesAdded(EndRow) > 0));
    QCOMPARE(rig.board.writtenValues(), QList<quint16>{0});
}

void tst_lines::inputLampOnlyForInputPrograms_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("shown");
    QTest::newRow("input line") << QStringList{Line::on(1), Line::inputOn(3), Line::on(2)} << true;
    QTest::newRow("no input line") << QStringList{Line::on(1), Line::jump(3), Line::on(2)} << false;
}

void tst_lines::inputLampOnlyForInputPrograms() {
    QFETCH(QStringList, lines);
    QFETCH(bool, shown);
    Rig rig;
    rig.board.board.setInput(true);
    rig.load(lines);
    bool shownAtFirstPass = false;
    bool litAtFirstPass = false;
    bool first = true;
    rig.pump.onPass = [&] {
        if (first) {
            shownAtFirstPass = rig.panel.inputShown;
            litAtFirstPass = rig.panel.inputLamp;
        }
        first = false;
    };
    rig.run();
    QCOMPARE(shownAtFirstPass, shown);
    QCOMPARE(litAtFirstPass, shown); // painted with the present input before line 1
    QVERIFY(!rig.panel.inputShown);
}

void tst_lines::handWrittenLines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QList<quint16>>("writes");
    QTest::addColumn<bool>("nextLineRuns");

    // Outputs that do not exist: the line does nothing, the run goes on.
    QTest::newRow("output 9 on") << QStringLiteral("出力  9  ON") << QList<quint16>{2, 0} << true;
    QTest::newRow("output 0 on") << QStringLiteral("出力  0  ON") << QList<quint16>{2, 0} << true;
    QTest::newRow("output 16 off")
        << QStringLiteral("出力  16  OFF") << QList<quint16>{2, 0} << true;
    QTest::newRow("output without number")
        << QStringLiteral("出力  ON") << QList<quint16>{2, 0} << true;
    QTest::newRow("output 1.5") << QStringLiteral("出力  1.5  ON") << QList<quint16>{2, 0} << true;
    QTest::newRow("output 99999999999")
        << QStringLiteral("出力  99999999999  ON") << QList<quint16>{2, 0} << true;
    // Times that cannot be read wait no time.
    QTest::newRow("time without number")
        << QStringLiteral("時間  自由な 秒") << QList<quint16>{2, 0} << true;
    QTest::newRow("time with two points")
        << QStringLiteral("時間  1.2.3  秒") << QList<quint16>{2, 0} << true;
    // Jumps to line 0 or below end the run like a jump past the last line.
    QTest::newRow("jump to 0") << QStringLiteral("飛べ  0 行へ") << QList<quint16>{0} << false;
    QTest::newRow("jump without number")
        << QStringLiteral("飛べ  xx行へ") << QList<quint16>{0} << false;
    QTest::newRow("count jumping to 0")
        << QStringLiteral("ｶｳﾝﾀ 2 回 飛べ  0 行へ") << QList<quint16>{0} << false;
    QTest::newRow("input jumping to 0")
        << QStringLiteral("入力 OFF 飛べ  0 行へ") << QList<quint16>{0} << false;
    // A count that cannot be read never jumps.
    QTest::newRow("count without number")
        << QStringLiteral("ｶｳﾝﾀ xx回 飛べ  1 行へ") << QList<quint16>{2, 0} << true;
}

void tst_lines::handWrittenLines() {
    QFETCH(QString, line);
    QFETCH(QList<quint16>, writes);
    QFETCH(bool, nextLineRuns);

    Rig rig;
    rig.load({line, Line::on(2)});
    rig.pump.at(60 * 1000, [&] { rig.requestStop(); }); // a line that hangs fails below
    rig.run();
    QCOMPARE(rig.board.writtenValues(), writes);
    QCOMPARE(rig.view.timesSelected(1), nextLineRuns ? 1 : 0);
    QVERIFY(rig.elapsed() < 2000);
    QVERIFY((rig.view.timesAdded(EndRow) > 0));
    QVERIFY(rig.messages.shown.isEmpty());
}

void tst_lines::handWrittenInputLineGoesToLineOne() {
    // It ends in "行へ" but starts neither with "飛べ", "ｶｳﾝﾀ" nor an input test.
    Rig rig;
    rig.load({Line::on(1), QStringLiteral("ABCDE 飛べ  9 行へ")});
    rig.pump.at(1000, [&] { rig.requestStop(); });
    rig.run();
    QVERIFY(rig.view.timesSelected(0) >= 3);
    const int tests = rig.view.timesSelected(1);
    QVERIFY(rig.view.timesSelected(0) == tests || rig.view.timesSelected(0) == tests + 1);
    // Only the preparation painted the lamp; each test read once.
    QCOMPARE(rig.panel.inputLampPaints, 1);
    QCOMPARE(rig.board.reads.size(), 1 + tests);
}

void tst_lines::hugeTimeIsBounded() {
    Rig rig;
    rig.load({QStringLiteral("時間  99999999999  秒"), Line::on(1)});
    int seen = -1;
    rig.pump.onPass = [&] {
        if (rig.interp.countdownEnabled())
            seen = rig.interp.waitSeconds();
    };
    rig.pump.at(5000, [&] { rig.requestStop(); });
    rig.run();
    QCOMPARE(seen, 86400);
    // The countdown counts from that day down.
    QVERIFY(rig.view.textsOf(0).contains(QStringLiteral("時間  99999999999  秒 ： 86396秒")));
    QCOMPARE(rig.board.writtenValues(), QList<quint16>{0});
}

QTEST_GUILESS_MAIN(tst_lines)
#include "tst_lines.moc"
