// The live board's latency on the two boards a class can use without hardware on the desk: the
// time from an output line's port write (what a line does through the live board) to the pin's
// change on the board, over 300 lines. The micro:bit's firmware runs on QEMU's microbit machine
// (its pin changes read from QEMU's trace), the anchor is the Uno's firmware under simavr as
// zekotrans --simulate runs it, in the same run. Both run in real time; the ratio is printed.
#include "platform/core/BoardSlot.h"
#include "platform/core/InstalledFiles.h"
#include "platform/core/Messages.h"
#include "tests/firmware/qemuboard_helper.h"
#include "tools/zekotrans/SimulatedArduino.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {
constexpr int Lines = 300;
constexpr int WarmUp = 20;

class PrintedMessages : public Messages {
public:
    void show(Icon, const QString&, const QString& text) override {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    Answer ask(Icon, const QString&, const QString&, Buttons, Answer answer) override {
        return answer;
    }
    void beep() override {}
};

struct Figures {
    double p50 = 0, p99 = 0;
};

// Writes output 1 on and off, Lines times, and waits each time until seen() says the board's
// pin has it; the times in milliseconds.
Figures Measure(IoBoard& board, const std::function<bool(int)>& seen) {
    std::vector<double> ms;
    QElapsedTimer timer;
    for (int i = 0; i < Lines + WarmUp; ++i) {
        const int word = i % 2 ? 0 : 1;
        timer.start();
        board.OutputWord(888, quint16(word));
        while (!seen(word) && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (i >= WarmUp)
            ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        QTest::qWait(5); // the next line comes after a pause, as in a run
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[size_t(double(ms.size()) * 0.99)]};
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    PrintedMessages messages;

    // The simulated Uno keeps time on its own thread: opening the live board blocks this one.
    QThread unoThread;
    unoThread.start();
    QObject threadHome;
    threadHome.moveToThread(&unoThread);
    SimulatedArduino* uno = nullptr;
    std::atomic<int> unoOutputs{0};
    bool started = false;
    QString port, why;
    QMetaObject::invokeMethod(
        &threadHome,
        [&] {
            uno = new SimulatedArduino; // made on its thread, with its timers
            QObject::connect(uno, &SimulatedArduino::outputsChanged, uno,
                             [&unoOutputs](quint8 w) { unoOutputs = w; });
            started = uno->start(FirmwareHex(QStringLiteral(ZEKO_BUILD_DIR)));
            port = uno->portName();
            why = uno->error();
        },
        Qt::BlockingQueuedConnection);
    if (!started) {
        std::fprintf(stderr, "the Uno's firmware under simavr did not start: %s\n",
                     qPrintable(why));
        return 1;
    }
    Figures anchor;
    {
        BoardSlot unoSlot(QStringLiteral("firmata:") + port, messages);
        if (!unoSlot.hardware())
            return 1;
        anchor = Measure(unoSlot, [&unoOutputs](int word) { return unoOutputs == word; });
    }
    QMetaObject::invokeMethod(
        uno, [uno] { delete uno; }, Qt::BlockingQueuedConnection);
    unoThread.quit();
    unoThread.wait();

    QemuBoard microbit(QStringLiteral(ZEKO_MICROBIT_ELF), {3, 2, 1, 20, 23, 22, 21, 16}, 17);
    if (!microbit.start() || !microbit.runUntil(50)) {
        std::fprintf(stderr, "QEMU did not start: %s\n", qPrintable(microbit.error()));
        return 1;
    }
    BoardSlot microbitSlot(QStringLiteral("microbit:") + microbit.portName(), messages);
    if (!microbitSlot.hardware())
        return 1;
    const Figures measured = Measure(microbitSlot, [&microbit](int word) {
        microbit.update();
        return !microbit.changes.isEmpty() && microbit.changes.last().word == word;
    });

    std::printf("live latency, a line to the pin change, %d lines each:\n", Lines);
    std::printf("  micro:bit on QEMU    p50 %6.2f ms   p99 %6.2f ms\n", measured.p50, measured.p99);
    std::printf("  Uno under simavr     p50 %6.2f ms   p99 %6.2f ms   (anchor)\n", anchor.p50,
                anchor.p99);
    std::printf("  ratio p99 micro:bit / Uno: %.2f\n", measured.p99 / anchor.p99);
    return 0;
}
