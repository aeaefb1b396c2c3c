// A USB board speaking Firmata: the time from the start of an output line to its bytes on the
// serial line, over 1,000 lines, on a pseudo-terminal played by a board thread. The anchor is
// the terminal itself: three bytes written straight to it and read at its far end.
//
// The run goes on the virtual clock, so its 100 ms pauses take no time; between lines the
// event pass waits until the board has read the last line's bytes, so each line is timed alone.
// The path from a line to the port goes through no window, so none is shown.
#include "interpreter/Interpreter.h"
#include "interpreter/PlainPanel.h"
#include "interpreter/Session.h"
#include "interpreter/VirtualClock.h"
#include "model/ProgramStore.h"
#include "model/ProgramView.h"
#include "platform/core/BoardSlot.h"
#include "platform/core/FirmataProtocol.h"
#include "platform/core/Messages.h"
#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
constexpr int Lines = 1000;
constexpr int WarmUp = 50;
constexpr double TargetP99Ms = 1.0;

qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The board: answers the version query and notes when bytes arrive.
class Board {
public:
    Board() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ::grantpt(master_);
        ::unlockpt(master_);
        device = QString::fromLocal8Bit(::ptsname(master_));
        thread_ = std::thread([this] { loop(); });
    }
    ~Board() {
        stop_ = true;
        thread_.join();
        ::close(master_);
    }
    // Waits until at least n bytes have come; the time the last of them came.
    qint64 waitFor(qint64 n) const {
        // Sleeps rather than spins: the board thread must get the processor to read.
        for (qint64 now = received.load(); now < n; now = received.load())
            received.wait(now);
        return lastArrivalNs.load();
    }

    QString device;
    std::atomic<qint64> received{0};
    std::atomic<qint64> lastArrivalNs{0};

private:
    void loop() {
        Firmata::Parser parser(Firmata::Sender::Host);
        char buffer[256];
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0 || !(p.revents & POLLIN)) {
                if (p.revents & POLLHUP) // no program at the other end yet
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            const qint64 at = nowNs();
            for (const Firmata::Message& m : parser.feed(QByteArray(buffer, qsizetype(n))))
                if (m.type == Firmata::Message::Type::VersionQuery) {
                    const QByteArray v = Firmata::versionReport(2, 5);
                    [[maybe_unused]] const ssize_t w = ::write(master_, v.constData(), v.size());
                }
            lastArrivalNs = at;
            received += n;
            received.notify_all();
        }
    }
    int master_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Notes when each line starts: the run selects its row first.
class StartView : public MemoryView {
public:
    void selectRow(int index) override {
        if (index >= 0)
            startNs = nowNs();
        MemoryView::selectRow(index);
    }
    qint64 startNs = 0;
};

// Between lines: waits for the bytes of the last output line and takes its time.
class PacedPump : public EventPump {
public:
    PacedPump(Board& board, StartView& view, Session& session)
        : board_(board), view_(view), session_(session) {}
    void processPending() override {
        if (expected == timed)
            return; // no output since the last figure
        timed = expected;
        const qint64 arrived = board_.waitFor(expected);
        if (++outputs_ > WarmUp)
            samplesNs.push_back(arrived - view_.startNs);
        if (int(samplesNs.size()) >= Lines)
            session_.StopRequested = true;
    }
    qint64 expected = 0; // bytes the board has once the last output line is out
    qint64 timed = 0;    // the same, when its figure was taken
    std::vector<qint64> samplesNs;

private:
    Board& board_;
    StartView& view_;
    Session& session_;
    int outputs_ = 0;
};

// Counts the bytes of each output: output 1 alone changes, so each change is one three-byte
// message for port 0.
class CountingBoard : public IoBoard {
public:
    CountingBoard(IoBoard& inner, PacedPump& pump) : inner_(inner), pump_(pump) {}
    void OutputWord(quint16 port, quint16 value) override {
        if (value != last_)
            pump_.expected += 3;
        last_ = value;
        inner_.OutputWord(port, value);
    }
    quint16 InputWord(quint16 port) override { return inner_.InputWord(port); }

private:
    IoBoard& inner_;
    PacedPump& pump_;
    quint16 last_ = 0;
};

double percentileMs(std::vector<qint64> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return double(v[i]) / 1e6;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Board board;
    RecordingMessages messages;
    BoardSlot slot(QStringLiteral("firmata:") + board.device, messages);
    if (!slot.hardware()) {
        std::printf("bench_firmata: the board on %s did not answer\n", qPrintable(board.device));
        return 1;
    }
    // The set-up (the query, nine pin modes, one report request), then both output ports off.
    slot.OutputWord(888, 0);
    const qint64 startBytes = 1 + 9 * 3 + 2 + 2 * 3;
    board.waitFor(startBytes);

    Session session;
    ProgramStore store;
    StartView view;
    PlainPanel panel(session);
    VirtualClock clock;
    PacedPump pump(board, view, session);
    pump.expected = pump.timed = startBytes;
    CountingBoard counting(slot, pump);
    Interpreter interp(session, store, view, panel, counting, clock, pump, messages);
    store.setEntries({QStringLiteral("出力  1  ON"), QStringLiteral("出力  1  OFF"),
                      QStringLiteral("飛べ  1 行へ")});
    interp.ChangListBox();
    session.RunActive = true;
    interp.StartRun();

    // The anchor: the same three bytes written straight to the terminal.
    std::vector<qint64> anchorNs;
    {
        const int fd = ::open(qPrintable(board.device), O_RDWR | O_NOCTTY | O_CLOEXEC);
        const QByteArray message = Firmata::digitalPortMessage(0, 0x04);
        qint64 expected = board.received.load();
        for (int i = 0; i < Lines + WarmUp && fd >= 0; ++i) {
            const qint64 start = nowNs();
            [[maybe_unused]] const ssize_t w = ::write(fd, message.constData(), message.size());
            expected += message.size();
            const qint64 arrived = board.waitFor(expected);
            if (i >= WarmUp)
                anchorNs.push_back(arrived - start);
        }
        if (fd >= 0)
            ::close(fd);
    }

    if (pump.samplesNs.empty() || anchorNs.empty() || !messages.shown.isEmpty()) {
        std::printf("bench_firmata: no figures (%d messages)\n", int(messages.shown.size()));
        return 1;
    }
    const double p50 = percentileMs(pump.samplesNs, 0.50);
    const double p99 = percentileMs(pump.samplesNs, 0.99);
    const double a50 = percentileMs(anchorNs, 0.50);
    const double a99 = percentileMs(anchorNs, 0.99);
    std::printf("output line to bytes on the serial line, %zu lines on a pseudo-terminal\n",
                pump.samplesNs.size());
    std::printf("  line -> bytes   p50 %.3f ms   p99 %.3f ms   (target p99 <= %.1f ms)\n", p50, p99,
                TargetP99Ms);
    std::printf("  anchor: bytes written straight to the terminal   p50 %.3f ms   p99 %.3f ms\n",
                a50, a99);
    std::printf("  ratio line / anchor   p50 %.1f   p99 %.1f\n", p50 / a50, p99 / a99);
    return 0;
}
