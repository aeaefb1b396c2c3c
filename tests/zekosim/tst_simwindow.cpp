// The simulator's window on the offscreen platform: the lights painted from the outputs, the
// push button as the board's input, the warning, F7 and Esc.
#include "interpreter/VirtualClock.h"
#include "model/ProgramView.h"
#include "platform/ListBoxEx.h"
#include "platform/core/Messages.h"
#include "sim_helper.h"
#include "tests/SleepingPump.h"
#include "tools/zekosim/CrossingView.h"
#include "tools/zekosim/SimWindow.h"
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace {

using Heads = QList<Head>;

bool LitInPicture(const QImage& image, const QRectF& lamp) {
    return QColor(image.pixel(lamp.center().toPoint())).value() > 150;
}

// A point on the left edge of the drawn crossing, half-way down, in the widget's picture.
QColor EdgeOfCrossing(CrossingView& view) {
    // The push button is drawn at (8, 54), 66 units wide, in a scene of 400 x 400 units.
    const QRectF button = view.buttonRect();
    const double scale = button.width() / 66.0;
    const QPointF origin = button.topLeft() - QPointF(8, 54) * scale;
    const QImage picture = view.grab().toImage();
    return picture.pixelColor(
        ((origin + QPointF(4, 200) * scale) * picture.devicePixelRatio()).toPoint());
}

using Events = QList<CrossingMonitor::Event>;

// The program's run as the check makes it, in virtual time.
Events CheckEvents(const QString& file) {
    VirtualClock clock;
    ScriptedPump pump(clock);
    MemoryView view;
    RecordingMessages messages;
    CrossingRun run(view, clock, pump, messages);
    Events events;
    if (!run.load(file, QFileInfo(file).absolutePath()))
        return events;
    run.monitor.onEvent = [&](const CrossingMonitor::Event& e) { events.append(e); };
    run.run();
    return events;
}

QString Describe(const Events& events) {
    QStringList out;
    for (const CrossingMonitor::Event& e : events)
        out << QStringLiteral("%1:%2").arg(e.ms).arg(e.isConflict ? -1 - int(e.conflict) : e.word);
    return out.join(QLatin1Char(' '));
}

bool SameEvent(const CrossingMonitor::Event& a, const CrossingMonitor::Event& b) {
    return a.isConflict == b.isConflict && a.word == b.word &&
           (!a.isConflict || a.conflict == b.conflict);
}

// Lights switched in a row with a half-second wait among them, two conflicts on the way.
QStringList CrossingProgram() {
    using namespace Line;
    return {on(3),  on(6),  off(6), on(4), QStringLiteral("時間  0.5  秒"),
            off(3), on(2),  off(2), on(1), off(4),
            on(6),  off(6), off(1), on(7), on(8),
            off(8)};
}

QString ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class tst_simwindow : public QObject {
    Q_OBJECT

    std::unique_ptr<SimWindow> w;

    void setOutputs(quint8 word) { w->run().board.OutputWord(888, word); }

private slots:
    void init() {
        w = std::make_unique<SimWindow>();
        w->resize(900, 560);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->setSpeed(4); // the program's half second passes in an eighth
    }
    void cleanup() { w.reset(); }

    void lightsFromOutputs_data() {
        QTest::addColumn<int>("word");
        QTest::newRow("all dark") << 0;
        QTest::newRow("A green, B red, pedestrians red") << 0b01001100;
        QTest::newRow("A red, B yellow") << 0b00010001;
        QTest::newRow("pedestrians green, both red") << 0b10001001;
        QTest::newRow("every light") << 0xFF;
    }
    void lightsFromOutputs() {
        QFETCH(int, word);
        setOutputs(quint8(word));
        const QImage picture = w->crossing()->grab().toImage();
        for (int b = 0; b < 8; ++b) {
            const QRectF lamp = w->crossing()->lampRect(Light(b));
            const QRectF inPicture(lamp.topLeft() * picture.devicePixelRatio(),
                                   lamp.size() * picture.devicePixelRatio());
            QVERIFY2(LitInPicture(picture, inPicture) == bool(word & (1 << b)),
                     qPrintable(QStringLiteral("output %1").arg(b + 1)));
        }
    }

    // The button, the Space key and the button drawn at the corner all press it: the input is
    // on while held and half a second of program time after, then off.
    void pushButton_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("button") << "button";
        QTest::newRow("space") << "space";
        QTest::newRow("picture") << "picture";
    }
    void pushButton() {
        QFETCH(QString, how);
        const QPoint corner = w->crossing()->buttonRect().center().toPoint();
        auto down = [&] {
            if (how == "button")
                QTest::mousePress(w->pushButton(), Qt::LeftButton);
            else if (how == "space")
                QTest::keyPress(w.get(), Qt::Key_Space);
            else
                QTest::mousePress(w->crossing(), Qt::LeftButton, {}, corner);
        };
        auto up = [&] {
            if (how == "button")
                QTest::mouseRelease(w->pushButton(), Qt::LeftButton);
            else if (how == "space")
                QTest::keyRelease(w.get(), Qt::Key_Space);
            else
                QTest::mouseRelease(w->crossing(), Qt::LeftButton, {}, corner);
        };
        QVERIFY(!w->run().board.input());
        down();
        QVERIFY(w->run().board.input());
        QVERIFY(w->crossing()->buttonLit());
        QTest::qWait(300); // 1.2 s of program time, held
        QVERIFY(w->run().board.input());
        up();
        QTRY_VERIFY_WITH_TIMEOUT(!w->run().board.input(), 10000);
        QVERIFY(!w->crossing()->buttonLit());
    }

    void warning_data() {
        QTest::addColumn<int>("word");
        QTest::addColumn<Heads>("marked");
        QTest::addColumn<QString>("reason"); // in the words of the check
        const QString both = QStringLiteral("南北(A)と東西(B)が同時に青か黄");
        QTest::newRow("both greens") << 0b01100100 << Heads{Head::A, Head::B} << both;
        QTest::newRow("yellow and green across") << 0b01100010 << Heads{Head::A, Head::B} << both;
        QTest::newRow("pedestrians on car green")
            << 0b10001100 << Heads{Head::A, Head::B, Head::Walk}
            << QStringLiteral("車の青と歩行者の青が同時");
        QTest::newRow("two colours on A")
            << 0b01001101 << Heads{Head::A} << QStringLiteral("信号Aに二つの色");
    }
    void warning() {
        QFETCH(int, word);
        QFETCH(Heads, marked);
        QFETCH(QString, reason);
        setOutputs(0b01001001); // A and B red, pedestrians red: safe
        QTest::qWait(50);
        QVERIFY(!w->crossing()->warningShown());
        const QColor before = EdgeOfCrossing(*w->crossing());

        setOutputs(quint8(word));
        QTRY_VERIFY(w->crossing()->warningShown());
        QCOMPARE(w->crossing()->markedHeads(), marked);
        QCOMPARE(w->conflictLabel()->text(), QStringLiteral("危ない！ 1 回"));
        QCOMPARE(w->crossing()->warningReasons(), QStringList{reason});
        QVERIFY2(w->reasonLabel()->text().endsWith(QStringLiteral(" 秒 ") + reason),
                 qPrintable(w->reasonLabel()->text()));
        // The red frame round the crossing.
        const QColor edge = EdgeOfCrossing(*w->crossing());
        QVERIFY2(edge.red() > 200 && edge.green() < 60, qPrintable(edge.name()));
        QVERIFY(before != edge);

        // Safe again: the warning stays a moment, so that a short conflict is seen, then goes.
        setOutputs(0b01001001);
        QVERIFY(w->crossing()->warningShown());
        QTRY_VERIFY_WITH_TIMEOUT(!w->crossing()->warningShown(), 10000);
        QCOMPARE(w->conflictLabel()->text(), QStringLiteral("危ない！ 1 回"));
        // The reason stays beside the count once the warning is gone.
        QVERIFY(w->reasonLabel()->text().endsWith(reason));
    }

    // "消えています" once a head has been dark for a second, not for the moment of a change.
    void darkHeads() {
        QTRY_COMPARE_WITH_TIMEOUT(w->crossing()->darkHeads(), Heads({Head::A, Head::B, Head::Walk}),
                                  10000);
        setOutputs(0b00000001);
        QTRY_COMPARE(w->crossing()->darkHeads(), Heads({Head::B, Head::Walk}));
        // A from red to yellow through dark: no message. At the real speed, so that a busy
        // machine cannot stretch the moment to a second.
        w->setSpeed(1);
        setOutputs(0b00000000);
        QTest::qWait(100);
        QCOMPARE(w->crossing()->darkHeads(), Heads({Head::B, Head::Walk}));
        setOutputs(0b00000010);
        QTest::qWait(50);
        QCOMPARE(w->crossing()->darkHeads(), Heads({Head::B, Head::Walk}));
    }

    // F7 starts the loaded program and stops it; the list shows the running line with its
    // countdown; the record holds what the lights did.
    void runAndStopWithF7() {
        QTemporaryDir dir;
        using namespace Line;
        WriteProgram(dir.filePath("prog.zkw"),
                     {on(3), time(2), off(3), on(6), time(2), off(6), jump(1)});
        QVERIFY(w->load(dir.filePath("prog.zkw"), dir.path()));
        w->traceTo(dir.filePath("trace.txt"));
        QStringList countdowns;
        auto* watch = new QTimer(w.get());
        connect(watch, &QTimer::timeout, [&] {
            const QString row = w->programList()->currentText();
            if (row.contains(QStringLiteral("秒 ：")) && !countdowns.contains(row))
                countdowns.append(row);
        });
        watch->start(20);
        QTimer::singleShot(2500, w.get(), [&] { QTest::keyClick(w.get(), Qt::Key_F7); });

        QSignalSpy ended(w.get(), &SimWindow::runEnded);
        QTest::keyClick(w.get(), Qt::Key_F7); // the window's timer drives the run
        QVERIFY(ended.wait(30000));
        watch->stop();

        QVERIFY(!w->run().running());
        QCOMPARE(w->runButton()->text(), QStringLiteral("実行 (F7)"));
        QVERIFY2(countdowns.filter(QStringLiteral("時間  2  秒 ： 1秒")).size() == 1,
                 qPrintable(countdowns.join('|')));
        const QString trace = ReadAll(dir.filePath("trace.txt"));
        QVERIFY(trace.contains(QStringLiteral(" 信号 00100000 A=青 B=消 歩=消\n")));
        QVERIFY(trace.contains(QStringLiteral(" 信号 00000100 A=消 B=青 歩=消\n")));
        QVERIFY(trace.contains(QStringLiteral("\n結果 問題なし (")));
        QCOMPARE(w->run().board.outputWord(), quint16(0));
    }

    // The window waits as the application does, asleep until something is due. In virtual
    // time that gives the check's changes at the check's times; a wake that comes late delays
    // the change after it by as much, and the delays do not add up.
    void sleepingWaitKeepsTheTimesOfTheCheck_data() {
        QTest::addColumn<int>("late");
        QTest::newRow("woken on time") << 0;
        QTest::newRow("woken 4 ms late") << 4;
    }
    void sleepingWaitKeepsTheTimesOfTheCheck() {
        QFETCH(int, late);
        QTemporaryDir dir;
        const QString file = dir.filePath("prog.zkw");
        WriteProgram(file, CrossingProgram());
        const Events expected = CheckEvents(file);
        // 16 changes, the last one the end's, and two conflicts.
        QCOMPARE(expected.size(), 18);

        VirtualClock clock;
        SleepingPump pump(clock);
        pump.lateMs = late;
        MemoryView view;
        RecordingMessages messages;
        CrossingRun run(view, clock, pump, messages);
        QVERIFY(run.load(file, dir.path()));
        Events seen;
        run.monitor.onEvent = [&](const CrossingMonitor::Event& e) { seen.append(e); };
        run.run();
        const QString times = Describe(seen) + QStringLiteral(" / ") + Describe(expected);
        QVERIFY2(std::equal(seen.begin(), seen.end(), expected.begin(), expected.end(),
                            [late](const auto& a, const auto& b) {
                                return SameEvent(a, b) && a.ms >= b.ms && a.ms <= b.ms + late;
                            }),
                 qPrintable(times));
    }

    // The window itself, at the real speed and at four times: the check's changes in the
    // check's order. How close it keeps to their times on a real display is bench_pictures'.
    void keepsTheChangesOfTheCheck_data() {
        QTest::addColumn<int>("speed");
        QTest::newRow("real speed") << 1;
        QTest::newRow("four times") << 4;
    }
    void keepsTheChangesOfTheCheck() {
        QFETCH(int, speed);
        QTemporaryDir dir;
        const QString file = dir.filePath("prog.zkw");
        WriteProgram(file, CrossingProgram());
        const Events expected = CheckEvents(file);
        QCOMPARE(expected.size(), 18);

        QVERIFY(w->load(file, dir.path()));
        w->setSpeed(speed);
        const auto shown = w->run().monitor.onEvent;
        Events seen;
        w->run().monitor.onEvent = [&](const CrossingMonitor::Event& e) {
            seen.append(e);
            shown(e);
        };
        QSignalSpy ended(w.get(), &SimWindow::runEnded);
        QTest::keyClick(w.get(), Qt::Key_F7); // the window's timer drives the run
        QVERIFY(ended.wait(30000));
        QVERIFY2(std::equal(seen.begin(), seen.end(), expected.begin(), expected.end(), SameEvent),
                 qPrintable(Describe(seen) + QStringLiteral(" / ") + Describe(expected)));
    }

    // Esc during a run ends the run and closes the window.
    void escapeClosesDuringARun() {
        QTemporaryDir dir;
        WriteProgram(dir.filePath("prog.zkw"), {Line::on(1), Line::jump(1)});
        QVERIFY(w->load(dir.filePath("prog.zkw"), dir.path()));
        QTimer::singleShot(300, w.get(), [&] { QTest::keyClick(w.get(), Qt::Key_Escape); });
        QSignalSpy ended(w.get(), &SimWindow::runEnded);
        QTest::keyClick(w.get(), Qt::Key_F7);
        QVERIFY(ended.wait(30000));
        QVERIFY(!w->run().running());
        QVERIFY(!w->isVisible());
    }
};

QTEST_MAIN(tst_simwindow)
#include "tst_simwindow.moc"
