// The pictures as a pupil and a teacher meet them: a pick in a twenty-line program until the
// open flowchart window has painted it, beside a repaint of the plain main window; and
// zekosim drawing forty hand-ins (--flowchart, --check --chart) beside forty plain checks; and
// the crossing simulator's window running a program at the real speed and at four times, each
// change of the lights against the time the check gives it in virtual time.
#include "bench/support/XDisplay.h"
#include "editor/Dispatcher.h"
#include "editor/Workbench.h"
#include "interpreter/VirtualClock.h"
#include "model/ProgramView.h"
#include "panel/Program.h"
#include "platform/core/Messages.h"
#include "platform/core/SimulatedBoard.h"
#include "shell/FlowchartWindow.h"
#include "shell/PictureCanvas.h"
#include "shell/PictureWindows.h"
#include "shell/frmMain.h"
#include "tests/TimingPrograms.h"
#include "tests/zekosim/sim_helper.h"
#include "tools/zekosim/CrossingRun.h"
#include "tools/zekosim/SimWindow.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Times three kinds of picture work and prints each beside an anchor measured the same way. The
// main window, built once in main, is shared by the flowchart timing. Zekosim runs as a separate
// process once per file for each of three argument sets. The crossing window's light changes are
// compared with the event times of a virtual-clock check run of the same program. The three
// sections run one after another and print only; a failure ends a section early and main still
// returns 0.
double Percentile(std::vector<double> v, double p) {
    // With no samples, for example when every run at a speed had a different number of changes,
    // this prints 0 instead of reading an empty vector.
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // Index is floor(p% of n), clamped to the last element: with 200 samples p50 is v[100] and p99
    // is v[198].
    return v[std::min(v.size() - 1, size_t(p / 100.0 * double(v.size())))];
}

// Nineteen lines with many jumps; the pick adds the twentieth, the undo takes it away.
QStringList NineteenLines() {
    using namespace TimingLine;
    QStringList lines;
    for (int i = 1; i <= 19; ++i)
        lines << (i % 3 == 0   ? count(i % 9 + 1, i / 2 + 1)
                  : i % 3 == 1 ? on(i % 8 + 1)
                               : off(i % 8 + 1));
    // Index 9 is i=10, which the loop made on(3).
    lines[9] = inputOff(10);
    return lines;
}

void PickToPaint(frmMain& w) {
    // The program is set before the flowchart opens, so the chart's first paint already shows the
    // nineteen lines.
    w.workbench().program().reset(NineteenLines());
    w.pictures().showFlowchart();
    FlowchartWindow* chart = w.pictures().flowchart();
    if (!QTest::qWaitForWindowExposed(chart)) {
        std::printf("  the flowchart window did not come up\n");
        return;
    }
    // Lets the first paints pass before the hook is put in, so they do not count as a pick's
    // paint.
    QTest::qWait(200);
    auto* canvas = chart->findChild<PictureCanvas*>();
    bool painted = false;
    const auto paint = canvas->paint;
    // Keeps the canvas's own paint function and calls it first, so drawing is unchanged and the
    // flag is set only after a complete paint.
    canvas->paint = [&painted, paint](QPainter& p) {
        paint(p);
        painted = true;
    };
    // Each round picks one of the first eight rows, row i mod 8.
    QListWidget* outputs = w.findChild<QListWidget*>(QStringLiteral("lstOder0"));
    std::vector<double> pick, anchor;
    const auto untilPainted = [&painted] {
        QElapsedTimer wait;
        wait.start();
        // Pumps events in 5 ms slices; a paint that never comes caps the sample at about one
        // second instead of hanging.
        while (!painted && wait.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    for (int i = 0; i < 200; ++i) {
        w.workbench().editor().DoFunction(0);
        outputs->setCurrentRow(i % 8);
        QCoreApplication::processEvents();
        painted = false;
        QElapsedTimer t;
        // The clock starts only after DoFunction and the row choice have been handled, so the
        // sample holds just the pick and its paint.
        t.start();
        w.workbench().editor().PickChoice(0);
        untilPainted();
        pick.push_back(t.nsecsElapsed() / 1e6);
        // The undo and its repaint run outside the timer, so every round starts from the same
        // nineteen lines.
        w.workbench().editor().Undo();
        painted = false;
        untilPainted();

        QElapsedTimer a;
        a.start();
        // repaint() paints at once, so a plain timer around it measures the whole paint.
        w.repaint();
        anchor.push_back(a.nsecsElapsed() / 1e6);
    }
    const double p99 = Percentile(pick, 99);
    const double anchor99 = Percentile(anchor, 99);
    std::printf("  pick in a 20-line program -> flowchart painted: median %.2f ms  p99 %.2f ms"
                "  (goal p99 <= 16 ms: %s)\n",
                Percentile(pick, 50), p99, p99 <= 16.0 ? "met" : "NOT met");
    std::printf("  anchor, the plain main window repainted:       median %.2f ms  p99 %.2f ms\n",
                Percentile(anchor, 50), anchor99);
    // Avoids dividing by a zero anchor.
    if (anchor99 > 0)
        std::printf("  ratio p99 pick-to-flowchart / main window repaint: %.2f x\n",
                    p99 / anchor99);
}

// Forty hand-ins: the samples and the table's programs, the my-commands beside them.
QStringList FortyFiles(const QString& folder) {
    QStringList files;
    // The samples matching REI*.zkw are copied first; the table then fills the list up to forty.
    for (const QString& name : QDir(QStringLiteral(ZEKO_SOURCE_DIR "/data"))
                                   .entryList({QStringLiteral("REI*.zkw")}, QDir::Files)) {
        QFile::copy(QStringLiteral(ZEKO_SOURCE_DIR "/data/") + name,
                    folder + QLatin1Char('/') + name);
        files << folder + QLatin1Char('/') + name;
    }
    const QList<TimingProgram> table = TimingPrograms();
    for (int i = 0; files.size() < 40; ++i) {
        const TimingProgram& p = table.at(i % table.size());
        // Names run hand00, hand01, and so on, so earlier files are not overwritten.
        const QString file = folder + QStringLiteral("/hand%1.zkw").arg(i, 2, 10, QLatin1Char('0'));
        WriteTimingFiles(p, folder);
        WriteNewProgramText(file, ProgramText(p.lines));
        files << file;
    }
    return files;
}

// Wall time of running the program once per file, one after another, process start-up included;
// standard output is discarded and each run may take up to a minute.
double TotalMs(const QString& program, const QStringList& files,
               const std::function<QStringList(const QString&)>& arguments) {
    QElapsedTimer t;
    t.start();
    for (const QString& f : files) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(program, arguments(f));
        p.waitForFinished(60000);
    }
    return t.nsecsElapsed() / 1e6;
}

void FortyHandIns() {
    QTemporaryDir dir;
    const QStringList files = FortyFiles(dir.path());
    const QString zekosim = QCoreApplication::applicationDirPath() + QStringLiteral("/../zekosim");
    // The plain check is the anchor; the two figures below are printed as multiples of it.
    const double plain = TotalMs(zekosim, files, [](const QString& f) {
        return QStringList{"--check", "60", f, "--press", "5,30"};
    });
    const double chart = TotalMs(zekosim, files, [](const QString& f) {
        return QStringList{"--check", "60", f, "--press", "5,30", "--chart", f + ".svg"};
    });
    const double flow = TotalMs(zekosim, files, [](const QString& f) {
        return QStringList{"--flowchart", f, f + ".svg"};
    });
    std::printf("  %d files, zekosim --check 60 (anchor):   %8.0f ms\n", int(files.size()), plain);
    std::printf("  %d files, zekosim --check 60 --chart:    %8.0f ms  (%.2f x the plain check)\n",
                int(files.size()), chart, chart / plain);
    std::printf("  %d files, zekosim --flowchart OUT.svg:   %8.0f ms  (%.2f x the plain check)\n",
                int(files.size()), flow, flow / plain);
}

// The crossing window keeps the check's times: every change of the lights of one program, five
// runs at each speed, against the check's time for it. The goal is 1 % of the time or 5 ms of
// the real clock, whichever is more.
void SimulatorKeepsTheCheck() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("prog.zkw"));
    {
        using namespace Line;
        WriteProgram(file,
                     {on(3), on(6), off(6), on(4), QStringLiteral("時間  0.5  秒"), off(3), on(2),
                      off(2), on(1), off(4), on(6), off(6), off(1), on(7), on(8), off(8)});
    }
    QList<qint64> expected;
    {
        // The check runs on a virtual clock and records the program-time millisecond of each light
        // change; these are the expected times.
        VirtualClock clock;
        ScriptedPump pump(clock);
        MemoryView view;
        RecordingMessages messages;
        CrossingRun check(view, clock, pump, messages);
        // If the program cannot be loaded, the section prints nothing.
        if (!check.load(file, dir.path()))
            return;
        check.monitor.onEvent = [&](const CrossingMonitor::Event& e) { expected.append(e.ms); };
        check.run();
    }
    SimWindow w;
    w.resize(900, 560);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return;
    std::printf("the crossing window against the check, %d changes of the lights, 5 runs:\n",
                int(expected.size()));
    for (const int speed : {1, 4}) {
        std::vector<double> off;
        int missed = 0;
        int wrongCount = 0;
        for (int run = 0; run < 5; ++run) {
            // Reloaded for each run, so every run starts from the program's beginning.
            if (!w.load(file, dir.path()))
                return;
            w.setSpeed(speed);
            QList<qint64> seen;
            w.run().monitor.onEvent = [&](const CrossingMonitor::Event& e) { seen.append(e.ms); };
            // The spy exists before the run starts, so an early runEnded is not missed.
            QSignalSpy ended(&w, &SimWindow::runEnded);
            w.toggleRun(); // the window's timer drives the run
            if (!ended.wait(60000)) {
                std::fprintf(stderr, "the crossing window's run did not end within a minute\n");
                return;
            }
            // A run with a different number of changes cannot be paired change by change, so it is
            // only counted.
            if (seen.size() != expected.size()) {
                ++wrongCount;
                continue;
            }
            for (qsizetype i = 0; i < seen.size(); ++i) {
                // Program time at this speed, told in milliseconds of the real clock.
                const double realOff = double(seen[i] - expected[i]) / speed;
                off.push_back(std::abs(realOff));
                // Tolerance is the larger of 5 ms and 1 % of the expected time in real time: 2000
                // ms at speed 1 allows 20 ms, at speed 4 allows 5 ms.
                if (std::abs(realOff) > std::max(5.0, double(expected[i]) / 100.0 / speed))
                    ++missed;
            }
        }
        std::printf("  speed %d: off by p50 %.1f ms  p99 %.1f ms  max %.1f ms of the real clock; "
                    "%d changes beyond 1 %% or 5 ms, %d runs with other changes: %s\n",
                    speed, Percentile(off, 50), Percentile(off, 99),
                    off.empty() ? 0.0 : *std::max_element(off.begin(), off.end()), missed,
                    wrongCount, missed == 0 && wrongCount == 0 ? "met" : "MISSED");
    }
}

} // namespace

int main(int argc, char** argv) {
    // The display must exist before QApplication is built, since Qt opens its display then.
    XDisplay display;
    if (!display.ensure()) {
        std::fprintf(stderr, "no X display and no Xvfb to start\n");
        return 1;
    }
    QApplication app(argc, argv);
    RecordingMessages messages;
    SimulatedBoard board;
    frmMain w(&messages, &board);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) {
        std::fprintf(stderr, "the main window did not come up on %s\n", display.name().c_str());
        return 1;
    }
    std::printf("pictures on X display %s%s\n", display.name().c_str(),
                display.ownServer() ? " (own Xvfb)" : "");
    // Lets the main window settle before the first timing.
    QTest::qWait(300);
    PickToPaint(w);
    FortyHandIns();
    SimulatorKeepsTheCheck();
    return 0;
}
