// The interpreter in the real main window on a real X display (the one DISPLAY names, or an
// Xvfb of the benchmark's own), every run started and stopped with F7 as the pupil does:
//  - the interpreter's wait alone on the real clock: each length against the deadline of exact
//    passes, and twenty pauses between lines in a row against twenty times 120 ms;
//  - the period of program lines (each step's selection of its row) against the pacing rule;
//  - the processor time of the window while a time line waits;
//  - from the stop key to the run visibly ended: the lamp dark and the button's caption back
//    on the screen, read from the display itself.
#include "bench/support/XDisplay.h"
#include "editor/Workbench.h"
#include "interpreter/Interpreter.h"
#include "interpreter/PlainPanel.h"
#include "interpreter/Session.h"
#include "interpreter/SystemClock.h"
#include "model/ProgramStore.h"
#include "model/ProgramView.h"
#include "platform/ListBoxEx.h"
#include "platform/core/Messages.h"
#include "platform/core/SimulatedBoard.h"
#include "shell/StartUp.h"
#include "shell/frmMain.h"
#include "tests/WindowControls.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace {
using Steady = std::chrono::steady_clock;

double Ms(Steady::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Nearest-rank percentile.
double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t rank = size_t(std::ceil(p / 100.0 * double(v.size())));
    return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

const char* Verdict(bool met) {
    return met ? "met" : "MISSED";
}

// Lets events run until done holds.
void Until(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void SendF7(frmMain& w) {
    QTest::keyPress(w.windowHandle(), Qt::Key_F7);
    QTest::keyRelease(w.windowHandle(), Qt::Key_F7);
}

// Runs lines in the window: F7 starts the run, the window's timer drives it; duringRun is
// called once the run has begun. Returns once the run is over.
void RunWithF7(frmMain& w, const QStringList& lines, const std::function<void()>& duringRun) {
    w.workbench().program().reset(lines);
    bool started = false;
    QTimer::singleShot(0, &w, [&] {
        if (duringRun)
            QTimer::singleShot(0, &w, duringRun);
        SendF7(w);
        started = true;
    });
    Until([&] { return started && !w.workbench().interpreter().running(); });
}

// The wait of the interpreter on the real clock with the application's pump, outside any
// window: a wait of L ms should end on 10 x (floor(L / 10) + 2) ms, never earlier and before
// one more pass, and pauses in a row should not add up their lateness.
void WaitsOnTheRealClock() {
    Session session;
    ProgramStore store;
    MemoryView view;
    PlainPanel panel(session);
    SimulatedBoard board;
    SystemClock clock;
    ApplicationEventPump pump;
    RecordingMessages messages;
    Interpreter interp(session, store, view, panel, board, clock, pump, messages);
    std::printf("the wait on the real clock (application's pump, no window), 20 tries each:\n");
    for (const auto& [ms, model] :
         {std::pair{0, 20}, {50, 70}, {100, 120}, {105, 120}, {110, 130}, {500, 520}}) {
        std::vector<double> lasted;
        for (int i = 0; i < 20; ++i) {
            // Apart from each other: each wait counts from its own start.
            QThread::msleep(150);
            const auto t0 = Steady::now();
            interp.WaitMs(float(ms));
            lasted.push_back(Ms(Steady::now() - t0));
        }
        const double low = *std::min_element(lasted.begin(), lasted.end());
        const double high = *std::max_element(lasted.begin(), lasted.end());
        std::printf("  WaitMs(%3d): min %6.1f  p50 %6.1f  max %6.1f ms   the model %3d ms, goal "
                    "[%d, %d) ms: %s\n",
                    ms, low, Percentile(lasted, 50), high, model, model, model + 10,
                    Verdict(low >= model - 1 && high < model + 10));
    }
    constexpr int Lines = 20;
    std::vector<double> rows;
    for (int r = 0; r < 5; ++r) {
        QThread::msleep(150);
        const auto t0 = Steady::now();
        for (int i = 0; i < Lines; ++i)
            interp.WaitMs(100);
        rows.push_back(Ms(Steady::now() - t0));
    }
    const double worst = *std::max_element(rows.begin(), rows.end());
    std::printf("  %d pauses between lines in a row, 5 tries: p50 %.1f ms  max %.1f ms   the "
                "model %d ms, goal within 1 %%: %s\n",
                Lines, Percentile(rows, 50), worst, Lines * 120,
                Verdict(*std::min_element(rows.begin(), rows.end()) >= Lines * 120 - 1 &&
                        worst <= Lines * 120 * 1.01));
}

void LinePeriod(frmMain& w) {
    constexpr int Samples = 500;
    QStringList lines;
    for (int i = 0; i < 19; ++i)
        lines << (i % 2 ? QStringLiteral("出力  %1  OFF") : QStringLiteral("出力  %1  ON"))
                     .arg(i / 2 % 8 + 1);
    lines << QStringLiteral("飛べ  1 行へ");
    std::vector<Steady::time_point> selected;
    bool stopped = false;
    const auto connection =
        QObject::connect(ProgramList(w), &QListWidget::currentRowChanged, [&](int row) {
            if (stopped || row < 0 || row >= 20)
                return;
            selected.push_back(Steady::now());
            if (selected.size() == Samples + 1) {
                stopped = true;
                QTimer::singleShot(0, &w, [&] { SendF7(w); });
            }
        });
    RunWithF7(w, lines, nullptr);
    QObject::disconnect(connection);

    std::vector<double> periods;
    for (size_t i = 1; i < selected.size(); ++i)
        periods.push_back(Ms(selected[i] - selected[i - 1]));
    if (periods.empty()) {
        std::printf("time per line: no steps seen\n");
        return;
    }
    double sum = 0;
    for (double p : periods)
        sum += p;
    const double mean = sum / double(periods.size());
    const double p50 = Percentile(periods, 50);
    const double p99 = Percentile(periods, 99);
    // The model: passes of exactly 10 ms make the pause after a line 10 x (100 / 10 + 2) ms.
    constexpr double ModelMs = 120.0;
    std::printf("time per line in the window, %zu steps of a 20-line loop:\n", periods.size());
    std::printf("  mean %.2f ms   p50 %.1f ms   p99 %.1f ms   max %.1f ms   the model %.0f ms\n",
                mean, p50, p99, *std::max_element(periods.begin(), periods.end()), ModelMs);
    std::printf("  goal: mean within 1 ms of the model (%+.2f ms): %s;  p99 - p50 = %.1f ms, goal "
                "<= 5 ms: %s\n",
                mean - ModelMs, Verdict(std::abs(mean - ModelMs) <= 1.0), p99 - p50,
                Verdict(p99 - p50 <= 5.0));

    // The floor under those figures: a bare event loop's two timed sleeps of one pause (to the
    // start of the last pass, then that pass), on this machine in this run.
    std::vector<double> bare;
    for (int i = 0; i < 100; ++i) {
        const auto t0 = Steady::now();
        for (int ms : {110, 10}) {
            bool fired = false;
            QTimer::singleShot(ms, Qt::PreciseTimer, &w, [&] { fired = true; });
            Until([&] { return fired; });
        }
        bare.push_back(Ms(Steady::now() - t0));
    }
    double bareSum = 0;
    for (double b : bare)
        bareSum += b;
    std::printf("  floor, a bare event loop sleeping 110 + 10 ms, 100 times: mean %.1f ms   p50 "
                "%.1f ms   max %.1f ms\n",
                bareSum / double(bare.size()), Percentile(bare, 50),
                *std::max_element(bare.begin(), bare.end()));
}

void WaitingProcessorTime(frmMain& w) {
    double cpu0 = 0, cpu1 = 0;
    Steady::time_point t0, t1;
    RunWithF7(w, {QStringLiteral("時間  5  秒")}, [&] {
        // The middle of the wait: its start and its end (the line's step, the end row) left out.
        QTimer::singleShot(500, &w, [&] {
            cpu0 = CpuSeconds();
            t0 = Steady::now();
        });
        QTimer::singleShot(4500, &w, [&] {
            cpu1 = CpuSeconds();
            t1 = Steady::now();
        });
    });
    const double share = 100.0 * (cpu1 - cpu0) / (Ms(t1 - t0) / 1000.0);

    // The same window with no run at all, as long: the floor under the figure above.
    const double idle0 = CpuSeconds();
    const auto i0 = Steady::now();
    bool over = false;
    QTimer::singleShot(4000, &w, [&] { over = true; });
    Until([&] { return over; });
    const double idleShare = 100.0 * (CpuSeconds() - idle0) / (Ms(Steady::now() - i0) / 1000.0);
    std::printf("processor while \"時間  5  秒\" waits (0.5 s to 4.5 s of the wait): %.3f %% of a "
                "core   goal <= 0.2 %%: %s\n",
                share, Verdict(share <= 0.2));
    std::printf("  the idle window alone, no run: %.3f %% of a core\n", idleShare);
}

// Reads pieces of the window from the display over a connection of its own.
class Screen {
public:
    explicit Screen(xcb_window_t window) : window_(window) { c_ = xcb_connect(nullptr, nullptr); }
    ~Screen() { xcb_disconnect(c_); }
    std::string grab(const QRect& r) {
        auto* reply = xcb_get_image_reply(
            c_,
            xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, int16_t(r.x()), int16_t(r.y()),
                          uint16_t(r.width()), uint16_t(r.height()), ~0u),
            nullptr);
        std::string bytes;
        if (reply)
            bytes.assign(reinterpret_cast<const char*>(xcb_get_image_data(reply)),
                         size_t(xcb_get_image_data_length(reply)));
        std::free(reply);
        return bytes;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t window_;
};

void StopLatency(frmMain& w) {
    constexpr int Trials = 20;
    QWidget* lamp = Label(w, QStringLiteral("lblOutput0"));
    QPushButton* button = FunctionButton(w, 6);
    const QRect lampSpot(lamp->mapTo(&w, lamp->rect().center()), QSize(2, 2));
    const QRect buttonArea(button->mapTo(&w, QPoint(0, 0)), button->size());
    Screen screen(xcb_window_t(w.winId()));
    const std::string lampOff = screen.grab(lampSpot);
    const std::string buttonIdle = screen.grab(buttonArea);

    std::vector<double> lampTimes, buttonTimes, both;
    int unseen = 0;
    for (int trial = 0; trial < Trials; ++trial) {
        std::atomic<bool> go{false};
        Steady::time_point keyAt;
        double lampMs = -1, buttonMs = -1;
        bool lampWasOn = false;
        std::thread watcher;
        RunWithF7(w, {QStringLiteral("出力  1  ON"), QStringLiteral("時間  40 秒")}, [&] {
            QTimer::singleShot(300 + trial * 17, &w, [&] {
                lampWasOn = screen.grab(lampSpot) != lampOff;
                watcher = std::thread([&] {
                    go.wait(false);
                    while (Ms(Steady::now() - keyAt) < 2000 && (lampMs < 0 || buttonMs < 0)) {
                        const bool dark = screen.grab(lampSpot) == lampOff;
                        const bool idle = screen.grab(buttonArea) == buttonIdle;
                        const double at = Ms(Steady::now() - keyAt);
                        if (dark && lampMs < 0)
                            lampMs = at;
                        if (idle && buttonMs < 0)
                            buttonMs = at;
                    }
                });
                keyAt = Steady::now();
                go = true;
                go.notify_one();
                SendF7(w);
            });
        });
        if (watcher.joinable())
            watcher.join();
        if (!lampWasOn || lampMs < 0 || buttonMs < 0) {
            ++unseen;
            continue;
        }
        lampTimes.push_back(lampMs);
        buttonTimes.push_back(buttonMs);
        both.push_back(std::max(lampMs, buttonMs));
    }
    std::printf(
        "F7 stop during \"時間  40 秒\" -> run visibly ended on the display, %zu trials%s:\n",
        both.size(), unseen ? (" (" + std::to_string(unseen) + " not seen)").c_str() : "");
    if (both.empty())
        return;
    const double median = Percentile(both, 50);
    std::printf("  lamp dark and caption back: median %.1f ms   max %.1f ms   goal <= 5 ms: %s\n",
                median, *std::max_element(both.begin(), both.end()), Verdict(median <= 5.0));
    std::printf("  lamp dark alone: median %.1f ms;  caption back alone: median %.1f ms\n",
                Percentile(lampTimes, 50), Percentile(buttonTimes, 50));
}
} // namespace

int main(int argc, char** argv) {
    XDisplay display;
    if (!display.ensure()) {
        std::fprintf(stderr, "no X display and no Xvfb to start\n");
        return 1;
    }
    PrepareWindowSystem(); // as the program does
    QApplication app(argc, argv);
    RecordingMessages messages;
    SimulatedBoard board;
    frmMain w(&messages, &board);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) {
        std::fprintf(stderr, "the main window did not come up on %s\n", display.name().c_str());
        return 1;
    }
    std::printf("the main window on X display %s%s\n", display.name().c_str(),
                display.ownServer() ? " (own Xvfb)" : "");
    QTest::qWait(300); // let the first paints settle
    WaitsOnTheRealClock();
    LinePeriod(w);
    WaitingProcessorTime(w);
    StopLatency(w);
    return 0;
}
