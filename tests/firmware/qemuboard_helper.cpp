/*
 * Drives firmware in qemu-system-arm and watches it through four channels: the serial
 * pseudo-terminal for bytes, the test socket for the button, the monitor socket for resets, and
 * the trace log for timer and GPIO events. start() must succeed before anything else, since it
 * fills in the pty name, the serial descriptor and the connected sockets the other methods use.
 * Nothing runs on its own: each waiting method polls readTrace and readSerial in a loop, and
 * takeLine turns trace lines into the shared tick count, output changes and input times. Each wait
 * on QEMU is bounded by AnswerMs of real time.
 */
#include "qemuboard_helper.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {
// A real-time limit for anything QEMU is asked: far beyond what it needs on a busy machine.
constexpr int AnswerMs = 10000;
} // namespace

QemuBoard::QemuBoard(const QString& elf, const QList<int>& outputs, int button)
    : elf_(elf), outputs_(outputs), button_(button) {}

// The serial descriptor is closed first, then the sockets; QEMU is killed only if it still runs,
// and waited for so that the process does not outlive the object.
QemuBoard::~QemuBoard() {
    if (serial_ >= 0)
        ::close(serial_);
    qtest_.abort();
    monitor_.abort();
    if (qemu_.state() != QProcess::NotRunning) {
        qemu_.kill();
        qemu_.waitForFinished(AnswerMs);
    }
}

// The three paths lie in the object's own temporary directory, so each board has its own sockets
// and trace.
bool QemuBoard::start() {
    const QString trace = dir_.filePath(QStringLiteral("trace.log"));
    const QString qtest = dir_.filePath(QStringLiteral("qtest.sock"));
    const QString monitor = dir_.filePath(QStringLiteral("monitor.sock"));
    // -icount: instructions take a fixed share of QEMU's virtual time, which runs with the
    // real one while the firmware sleeps, so the button can be pressed in its time.
    qemu_.setProcessChannelMode(QProcess::SeparateChannels);
    // With server=on,wait=off QEMU starts without waiting for a client, so the sockets are
    // connected later; -d with -D writes only the listed trace events to the log that readTrace
    // follows.
    qemu_.start(QStringLiteral("qemu-system-arm"),
                {QStringLiteral("-M"),
                 QStringLiteral("microbit"),
                 QStringLiteral("-kernel"),
                 elf_,
                 QStringLiteral("-display"),
                 QStringLiteral("none"),
                 QStringLiteral("-serial"),
                 QStringLiteral("pty"),
                 QStringLiteral("-monitor"),
                 QStringLiteral("unix:%1,server=on,wait=off").arg(monitor),
                 QStringLiteral("-qtest"),
                 QStringLiteral("unix:%1,server=on,wait=off").arg(qtest),
                 QStringLiteral("-accel"),
                 QStringLiteral("tcg"),
                 QStringLiteral("-icount"),
                 QStringLiteral("shift=4"),
                 QStringLiteral("-d"),
                 QStringLiteral("trace:nrf51_gpio_update_output_irq,trace:nrf51_gpio_write,"
                                "trace:nrf51_gpio_set,trace:nrf51_timer_write"),
                 QStringLiteral("-D"),
                 trace});
    if (!qemu_.waitForStarted(AnswerMs)) {
        error_ = QStringLiteral("qemu-system-arm did not start: ") + qemu_.errorString();
        return false;
    }
    // QEMU names the pty it made in a line "redirected to /dev/pts/N"; both output channels are
    // read until that line appears, QEMU exits or AnswerMs passes.
    static const QRegularExpression redirected(QStringLiteral("redirected to (/dev/pts/\\d+)"));
    QByteArray said;
    QElapsedTimer timer;
    timer.start();
    while (pty_.isEmpty() && timer.elapsed() < AnswerMs && qemu_.state() == QProcess::Running) {
        qemu_.waitForReadyRead(100);
        said += qemu_.readAllStandardOutput() + qemu_.readAllStandardError();
        const QRegularExpressionMatch m = redirected.match(QString::fromLocal8Bit(said));
        if (m.hasMatch())
            pty_ = m.captured(1);
    }
    if (pty_.isEmpty()) {
        error_ = QStringLiteral("QEMU gave no serial line: ") + QString::fromLocal8Bit(said);
        return false;
    }
    // O_NOCTTY keeps the pty from becoming the controlling terminal and O_NONBLOCK lets readSerial
    // and send poll it; cfmakeraw then turns off echo and line editing so that bytes pass
    // unchanged.
    serial_ = ::open(pty_.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios raw{};
    if (serial_ < 0 || tcgetattr(serial_, &raw) != 0) {
        error_ = QStringLiteral("cannot open ") + pty_;
        return false;
    }
    cfmakeraw(&raw);
    tcsetattr(serial_, TCSANOW, &raw);
    // The timer is not restarted, so finding the pty and connecting both sockets share one
    // AnswerMs; a socket already connected is not asked again.
    while (timer.elapsed() < AnswerMs) {
        if (qtest_.state() != QLocalSocket::ConnectedState)
            qtest_.connectToServer(qtest);
        if (monitor_.state() != QLocalSocket::ConnectedState)
            monitor_.connectToServer(monitor);
        if (qtest_.waitForConnected(100) && monitor_.waitForConnected(100))
            break;
    }
    trace_.setFileName(trace);
    // An empty command sends nothing and only waits for the monitor's first prompt, which shows
    // that the monitor answers.
    if (!trace_.open(QIODevice::ReadOnly) || qtest_.state() != QLocalSocket::ConnectedState ||
        !command(monitor_, QByteArray())) {
        error_ = QStringLiteral("QEMU's test socket, monitor or trace are missing");
        return false;
    }
    return true;
}

// One line to QEMU's test protocol or monitor, and its answer: up to "OK" or the next prompt.
bool QemuBoard::command(QLocalSocket& socket, const QByteArray& line, QByteArray* answer) {
    if (!line.isEmpty()) {
        socket.write(line + '\n');
        socket.flush();
    }
    // The monitor ends an answer with its prompt and the test protocol with OK; a FAIL ends the
    // wait early, and the result is then false unless OK also arrived.
    const QByteArray end = &socket == &monitor_ ? QByteArray("(qemu)") : QByteArray("OK");
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    while (!got.contains(end) && timer.elapsed() < AnswerMs) {
        socket.waitForReadyRead(50);
        got += socket.readAll();
        if (got.contains("FAIL"))
            break;
    }
    if (answer)
        *answer = got;
    return got.contains(end);
}

// Only whole lines are taken; the tail after the last newline stays in partial_ for the next call,
// since the log can be read in the middle of a line.
void QemuBoard::readTrace() {
    partial_ += trace_.readAll();
    qsizetype from = 0;
    for (qsizetype nl = partial_.indexOf('\n'); nl >= 0; nl = partial_.indexOf('\n', from)) {
        takeLine(partial_.mid(from, nl - from));
        from = nl + 1;
    }
    partial_.remove(0, from);
}

void QemuBoard::takeLine(const QByteArray& line) {
    // Fields are read by position after runs of spaces are collapsed; value() gives an empty array
    // for a missing field, so short lines fail the comparisons instead of reading out of range.
    const QList<QByteArray> w = line.simplified().split(' ');
    // Only timer 0's writes with at least eight fields count here; each write of 0x0 to 0x140 is
    // one tick, that is one millisecond of ms().
    if (w.value(0) == "nrf51_timer_write" && w.value(2) == "0" && w.size() >= 8) {
        const QByteArray addr = w.value(5), data = w.value(7);
        if (addr == "0x140" && data == "0x0") {
            ++ticks_;
        } else if (addr == "0x504" && resetting_) {
            // The firmware sets its timer up: it has started anew.
            resetting_ = false;
            // A fresh start clears the run's flag, the output word and the recorded changes and
            // inputs, and counts time from here, so nothing from before the reset carries into the
            // new run.
            runStarted_ = false;
            origin_ = ticks_;
            changes.clear();
            inputAt.clear();
            word_ = 0;
        } else if (addr == "0xc" && !resetting_) {
            // The run's clock starts over.
            runStarted_ = true;
            origin_ = ticks_;
        }
        // Each of the four address and value pairs holds one bit of timerSeen_: a matching write
        // sets it and any other value at that address clears it, so timerOneMs is true only while
        // all four hold; every timer write, ticks included, passes through here.
        const QList<QPair<QByteArray, QByteArray>> oneMs{
            {"0x504", "0x0"}, {"0x510", "0x4"}, {"0x540", "0x3e8"}, {"0x200", "0x1"}};
        for (int i = 0; i < oneMs.size(); ++i)
            if (addr == oneMs[i].first)
                timerSeen_ =
                    data == oneMs[i].second ? timerSeen_ | (1u << i) : timerSeen_ & ~(1u << i);
        timerOneMs = timerSeen_ == 0xF;
    } else if (w.value(0) == "nrf51_gpio_write" && w.value(2) == "0x504") {
        newWrite_ = true; // a write of the whole output register: a change of its own
    } else if (w.value(0) == "nrf51_gpio_set" && w.value(2).toInt() == button_) {
        inputAt.append(ms());
    } else if (w.value(0) == "nrf51_gpio_update_output_irq" && !resetting_) {
        // The trace gives the pin and its level; pins outside outputs_ are ignored and the rest
        // map to their index as a bit of the word, e.g. with outputs_ {3, 4} pin 4 going high sets
        // bit 1.
        const int bit = int(outputs_.indexOf(w.value(2).toInt()));
        if (bit < 0)
            return;
        const int word = w.value(4) == "1" ? (word_ | (1 << bit)) : (word_ & ~(1 << bit));
        // A level the word already has adds no change.
        if (word == word_)
            return;
        word_ = word;
        // Within one millisecond and with no whole-register write between, a new level replaces
        // the last change; if that brings the word back to the entry before it, or to 0 when there
        // is only one, the change is removed, so bit 0 set and cleared again at ms 5 leaves no
        // entry.
        if (!changes.isEmpty() && changes.last().ms == ms() && !newWrite_) {
            changes.last().word = word;
            const int before = changes.size() >= 2 ? changes[changes.size() - 2].word : 0;
            if (before == word)
                changes.removeLast();
            return;
        }
        // A new entry ends the merging, so the next change in this millisecond may merge into it
        // again.
        newWrite_ = false;
        changes.append({ms(), word});
    }
}

// Real time bounds only stalls: the wait fails when QEMU exits or no tick arrives for AnswerMs,
// however long the whole run takes; between idle polls it sleeps 200 µs.
bool QemuBoard::runUntil(double ms) {
    QElapsedTimer still;
    still.start();
    qint64 seen = ticks_;
    while (this->ms() < ms) {
        if (qemu_.state() != QProcess::Running)
            return false;
        readTrace();
        readSerial();
        if (ticks_ != seen) {
            seen = ticks_;
            still.restart();
        } else if (still.elapsed() > AnswerMs) {
            return false;
        } else {
            QThread::usleep(200);
        }
    }
    return true;
}

bool QemuBoard::runUntilRunStarts(double timeoutMs) {
    // The timeout counts ticks, not real time, so it measures virtual milliseconds from the call
    // whatever origin_ is; the wait goes on one millisecond at a time until the timer clear that
    // starts the run.
    const qint64 until = ticks_ + qint64(timeoutMs);
    while (!runStarted_ && ticks_ < until) {
        if (!runUntil(ms() + 1))
            return false;
    }
    return runStarted_;
}

bool QemuBoard::reset() {
    // Trace already written is taken first under the old state; otherwise an earlier timer setup
    // would end the reset at once, and earlier output changes would be dropped while resetting_ is
    // set.
    readTrace();
    resetting_ = true; // until the firmware starts again, as the trace shows
    // Serial bytes from before the reset are dropped, so waitFor reads only the new run's replies.
    received_.clear();
    if (!command(monitor_, "system_reset"))
        return false;
    QElapsedTimer timer;
    timer.start();
    while (resetting_ && timer.elapsed() < AnswerMs) {
        readTrace();
        QThread::usleep(200);
    }
    // False when the monitor did not answer or the firmware's timer setup did not appear within
    // AnswerMs.
    return !resetting_;
}

double QemuBoard::setInput(bool on) {
    const int before = int(inputAt.size());
    // A press drives the button's input to 0 and a release to 1; the answer of the test socket is
    // not checked, the trace is.
    command(qtest_, QStringLiteral("set_irq_in /machine/nrf51 unnamed-gpio-in %1 %2")
                        .arg(button_)
                        .arg(on ? 0 : 1)
                        .toLatin1());
    QElapsedTimer timer;
    timer.start();
    while (inputAt.size() == before && timer.elapsed() < AnswerMs) {
        readTrace();
        QThread::usleep(200);
    }
    // The time of the first new button event in the trace, or -1 if none came within AnswerMs.
    return inputAt.size() > before ? inputAt.last() : -1;
}

void QemuBoard::send(const QByteArray& bytes) {
    qsizetype done = 0;
    QElapsedTimer timer;
    timer.start();
    while (done < bytes.size() && timer.elapsed() < AnswerMs) {
        // The pty is non-blocking, so a write may take part of the bytes or none; the loop goes on
        // from where it stopped and gives up after AnswerMs.
        const ssize_t n = ::write(serial_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else
            QThread::usleep(200);
    }
}

void QemuBoard::readSerial() {
    char buffer[512];
    // Reads until the pty has nothing more, when the non-blocking read returns -1 and the loop
    // ends.
    for (ssize_t n; (n = ::read(serial_, buffer, sizeof buffer)) > 0;)
        received_.append(buffer, n);
}

std::optional<BoardLink::Reply>
QemuBoard::waitFor(const std::function<bool(const BoardLink::Reply&)>& fits, double timeoutMs) {
    // The timeout is in virtual milliseconds, and each round advances one millisecond.
    const double until = ms() + timeoutMs;
    while (ms() < until) {
        readSerial();
        // All received bytes go to the parser and are then cleared, so a partial reply is held by
        // the parser; replies that do not fit are dropped.
        const QList<BoardLink::Reply> replies = parser_.feed(received_);
        received_.clear();
        for (const BoardLink::Reply& r : replies)
            if (fits(r))
                return r;
        if (!runUntil(ms() + 1))
            return std::nullopt;
    }
    return std::nullopt;
}

// Each reply of Command type lets the Transfer choose the next piece; an empty piece, or no reply
// within waitFor's default time, ends the loop, and the Transfer is returned for the caller to
// inspect.
BoardLink::Transfer QemuBoard::transfer(const QByteArray& image) {
    BoardLink::Transfer t(image);
    QByteArray next = t.first();
    while (!next.isEmpty()) {
        send(next);
        const auto reply = waitFor(
            [](const BoardLink::Reply& r) { return r.type == BoardLink::Reply::Type::Command; });
        if (!reply)
            break;
        next = t.onReply(*reply);
    }
    return t;
}
