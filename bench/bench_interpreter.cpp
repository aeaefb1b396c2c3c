// The interpreter on the real clock: the period of program lines against the 100 ms pause,
// the processor time of a waiting run, and how fast a stop ends a wait.
#include "interpreter/Interpreter.h"
#include "interpreter/PlainPanel.h"
#include "interpreter/RunPanel.h"
#include "interpreter/Session.h"
#include "interpreter/SystemClock.h"
#include "model/ProgramStore.h"
#include "model/ProgramView.h"
#include "platform/core/Messages.h"
#include "platform/core/SimulatedBoard.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

// Notes when a row loses its countdown: the end of a timed wait.
class TimedView : public MemoryView {
public:
    void setRowText(int index, const QString& text) override {
        if (!text.contains(QStringLiteral(" ： ")) && text.endsWith(QStringLiteral("秒")))
            cutAtNs = wall.nsecsElapsed();
        MemoryView::setRowText(index, text);
    }
    QElapsedTimer wall;
    qint64 cutAtNs = -1;
};

struct Run {
    Session session;
    ProgramStore store;
    TimedView view;
    PlainPanel panel{session};
    SimulatedBoard board;
    SystemClock clock;
    ApplicationEventPump pump;
    RecordingMessages messages;
    Interpreter interp{session, store, view, panel, board, clock, pump, messages};

    void go(const QStringList& lines) {
        store.setEntries(lines);
        interp.ChangListBox();
        session.RunActive = true;
        interp.StartRun();
    }
};

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void linePeriod() {
    Run run;
    QStringList lines;
    for (int i = 0; i < 50; ++i)
        lines << (i % 2 ? QStringLiteral("出力  %1  OFF") : QStringLiteral("出力  %1  ON"))
                     .arg(i / 2 % 8 + 1);
    QElapsedTimer wall;
    std::vector<qint64> at;
    run.board.onOutput = [&](quint16, quint16) { at.push_back(wall.nsecsElapsed()); };
    wall.start();
    run.go(lines);
    // 50 line writes, then the end's write; the periods lie between the line writes.
    std::vector<double> periods;
    for (size_t i = 1; i < 50 && i < at.size(); ++i)
        periods.push_back(double(at[i] - at[i - 1]) / 1e6);
    std::sort(periods.begin(), periods.end());
    double sum = 0;
    for (double p : periods)
        sum += p;
    const double mean = sum / double(periods.size());
    const double p99 = periods[std::min(periods.size() - 1, size_t(double(periods.size()) * 0.99))];
    std::printf("line period, 50 output lines: mean %.2f ms, 99th percentile %.2f ms, "
                "max %.2f ms (pause 100 ms; the wait adds one to two 10 ms passes)\n",
                mean, p99, periods.back());
}

void waitingProcessorTime() {
    Run run;
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    run.go({QStringLiteral("時間  5  秒")});
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpu0;
    std::printf("a 5-second time line: %.3f s wall, %.4f s processor, %.3f %% of a core "
                "(target below 0.5 %%)\n",
                seconds, cpu, 100.0 * cpu / seconds);

    // What the machine itself charges for waking up every 10 ms, without any work: the floor
    // under the figure above.
    SystemClock clock;
    const double floor0 = cpuSeconds();
    QElapsedTimer floorWall;
    floorWall.start();
    for (int pass = 0; pass < 300; ++pass)
        clock.sleep(10);
    std::printf("  of which this machine's bare 10 ms sleeps alone: %.3f %% of a core\n",
                100.0 * (cpuSeconds() - floor0) / (double(floorWall.nsecsElapsed()) / 1e9));
}

void stopLatency() {
    std::vector<double> latencies;
    for (int trial = 0; trial < 20; ++trial) {
        Run run;
        qint64 stopAt = -1;
        run.view.wall.start();
        QTimer::singleShot(300 + trial * 17, [&] {
            stopAt = run.view.wall.nsecsElapsed();
            run.panel.resetPanel(true);
        });
        run.go({QStringLiteral("時間  40 秒")});
        if (stopAt >= 0 && run.view.cutAtNs >= stopAt)
            latencies.push_back(double(run.view.cutAtNs - stopAt) / 1e6);
    }
    std::sort(latencies.begin(), latencies.end());
    double sum = 0;
    for (double l : latencies)
        sum += l;
    std::printf("stop request to the end of a 40-second wait, %zu trials: mean %.2f ms, "
                "max %.2f ms (one 10 ms pass expected)\n",
                latencies.size(), sum / double(latencies.size()), latencies.back());
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    linePeriod();
    waitingProcessorTime();
    stopLatency();
    return 0;
}
