// Classroom network figures on loopback, with a broker of the shipped configuration; every
// pupil is a process of its own (bench/anchors/pupil_client), as on the pupils' machines:
//  - delivery of one 20-line program from one pupil through the teacher's console relay to
//    40 pupils (50th and 99th percentile), beside the broker's own floor in the same run: one
//    publish straight to the same 40 subscribers, no console;
//  - resident memory of the broker, of one pupil client process, and of the real pupil
//    program (zekowin on a real X display, connected to the broker).
#include "bench/support/XDisplay.h"
#include "network/net/ClassProtocol.h"
#include "network/net/ClassroomConsole.h"
#include "network/net/MqttSession.h"
#include "tests/network/broker_helper.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int Receivers = 40;
constexpr int Rounds = 50;

long long Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs the event loop until done() holds or the time is up; sleeps while nothing happens.
bool WaitFor(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    QTimer tick;
    tick.start(20);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Nearest-rank percentile.
double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t rank = size_t(std::ceil(p / 100.0 * double(v.size())));
    return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

// One pupil_client process and what it has said.
class Pupil {
public:
    Pupil(const QString& program, const TestBroker& broker, int classNumber, const QString& name) {
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine()) {
                const QByteArray line = process_.readLine().trimmed();
                if (line == "ready")
                    ready = true;
                else if (line.startsWith("arrived "))
                    arrivals.push_back(line.mid(8).toLongLong());
                else if (line.startsWith("sent "))
                    sentAt = line.mid(5).toLongLong();
            }
        });
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZEKO_BENCH_CLASS_PASSWORD"),
                   QString::fromUtf8(broker.classPassword()));
        process_.setProcessEnvironment(env);
        process_.start(program, {broker.host(), QString::number(broker.port()),
                                 QString::number(classNumber), name});
    }
    ~Pupil() {
        process_.kill();
        process_.waitForFinished(3000);
    }
    void send(int round) { process_.write(QByteArray("send ") + QByteArray::number(round) + '\n'); }
    qint64 pid() const { return process_.processId(); }

    bool ready = false;
    long long sentAt = 0;
    std::vector<long long> arrivals;

private:
    QProcess process_;
};

struct Latencies {
    std::vector<double> all;
    std::vector<double> first;
    void print(const char* label) const {
        std::printf("  %-38s p50 %6.2f ms   p99 %6.2f ms   first pupil p50 %6.2f ms  (%zu "
                    "deliveries)\n",
                    label, Percentile(all, 50), Percentile(all, 99), Percentile(first, 50),
                    all.size());
    }
};

// Runs rounds: start() sends and returns its clock reading; the round ends when every
// receiver has one more arrival.
bool Measure(std::vector<std::unique_ptr<Pupil>>& receivers,
             const std::function<long long()>& start, Latencies& out) {
    for (int round = 0; round < Rounds; ++round) {
        for (auto& r : receivers)
            r->arrivals.clear();
        const long long sentAt = start();
        if (!WaitFor(
                [&] {
                    return std::all_of(receivers.begin(), receivers.end(),
                                       [](const auto& r) { return !r->arrivals.empty(); });
                },
                10000)) {
            std::fprintf(stderr, "round %d: not every pupil got the program\n", round);
            return false;
        }
        long long firstAt = LLONG_MAX;
        for (auto& r : receivers) {
            out.all.push_back(double(r->arrivals.front() - sentAt) / 1e6);
            firstAt = std::min(firstAt, r->arrivals.front());
        }
        out.first.push_back(double(firstAt - sentAt) / 1e6);
    }
    return true;
}

int CountConnections(const TestBroker& broker) {
    return int(broker.log().count(QStringLiteral("New client connected")));
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QString benchDir = QCoreApplication::applicationDirPath();
    const QString pupilProgram = benchDir + QStringLiteral("/anchors/pupil_client");
    const QString zekowin = benchDir + QStringLiteral("/../zekowin");

    TestBroker broker;
    if (!broker.start()) {
        std::fprintf(stderr, "no broker: %s\n", qPrintable(broker.error()));
        return 1;
    }

    // The teacher's console, relaying what pupils send.
    ClassroomConsole::Options options;
    options.classNumber = 1;
    options.host = broker.host();
    options.port = broker.port();
    options.user = broker.teacher();
    options.password = broker.password();
    options.folder = broker.folder() + QStringLiteral("/received");
    options.senderName = QStringLiteral("teacher");
    options.relay = true;
    // One sender hands in every round: the class's flood limit is not what is measured.
    options.programsPerMinute = 1000000;
    // A session of its own, so that the user's settings keep no trace of the benchmark.
    options.clientId = QStringLiteral("zeko-console-bench");
    ClassroomConsole console(options);
    console.setNetworkOpen(true);
    console.start();

    auto sender = std::make_unique<Pupil>(pupilProgram, broker, 1, QStringLiteral("sender"));
    std::vector<std::unique_ptr<Pupil>> receivers;
    for (int i = 0; i < Receivers; ++i)
        receivers.push_back(
            std::make_unique<Pupil>(pupilProgram, broker, 1, QStringLiteral("p%1").arg(i)));
    const auto allReady = [&] {
        return sender->ready && std::all_of(receivers.begin(), receivers.end(),
                                            [](const auto& r) { return r->ready; });
    };
    if (!WaitFor(allReady, 30000)) {
        std::fprintf(stderr, "the pupils did not get ready\n");
        return 1;
    }

    // The broker's floor: the teacher's own session publishes straight to the class's
    // programs, as the relay does, with no console in between.
    MqttSession direct;
    direct.setServer(broker.host(), broker.port());
    direct.setCredentials(broker.teacher(), broker.password());
    direct.start();
    if (!WaitFor([&] { return direct.isConnected(); }, 10000)) {
        std::fprintf(stderr, "the direct session did not connect\n");
        return 1;
    }
    ClassProtocol::Program program;
    program.from = QStringLiteral("teacher");
    for (int i = 0; i < 20; ++i)
        program.lines.append(QStringLiteral("出力  %1  ON").arg(i % 8 + 1));
    const QString topic = ClassProtocol::Topic(1, ClassProtocol::Channel::Programs);

    // Interleaved, so that both meet the same machine.
    Latencies relay, floor;
    int round = 0;
    bool ok = true;
    for (int block = 0; block < 5 && ok; ++block) {
        ok = Measure(
                 receivers,
                 [&] {
                     sender->sentAt = 0;
                     sender->send(round++);
                     WaitFor([&] { return sender->sentAt != 0; }, 5000);
                     return sender->sentAt;
                 },
                 relay) &&
             Measure(
                 receivers,
                 [&] {
                     program.comment = QStringLiteral("round %1").arg(round++);
                     const QByteArray payload = ClassProtocol::EncodeProgram(program);
                     const long long at = Now();
                     direct.publish(topic, payload, false);
                     return at;
                 },
                 floor);
    }
    if (!ok)
        return 1;
    std::printf("delivery of a 20-line program to %d pupils, each a process of its own:\n",
                Receivers);
    relay.print("pupil -> console relay -> pupils");
    floor.print("broker floor: one publish, no console");
    std::printf("  ratio relay / floor: p50 %.2f x   p99 %.2f x\n",
                Percentile(relay.all, 50) / Percentile(floor.all, 50),
                Percentile(relay.all, 99) / Percentile(floor.all, 99));

    // ---- memory ----
    const long brokerKiB = ProcessMemoryKiB(pid_t(broker.pid()), "VmRSS");
    const long clientKiB = ProcessMemoryKiB(pid_t(receivers.front()->pid()), "VmRSS");
    long pupilKiB = -1;
    long pupilPeakKiB = -1;
    bool pupilConnected = false;
    XDisplay display;
    QTemporaryDir sandbox;
    if (QFile::exists(zekowin) && display.ensure()) {
        {
            QSettings settings(sandbox.filePath(QStringLiteral("zeko/zeko.conf")),
                               QSettings::IniFormat);
            settings.setValue(QStringLiteral("network/ip_address"), broker.host());
            settings.setValue(QStringLiteral("network/port"), broker.port());
            settings.setValue(QStringLiteral("network/user_name"), QStringLiteral("pupil"));
            settings.setValue(QStringLiteral("network/class_password"),
                              QString::fromUtf8(broker.classPassword()));
        }
        const int before = CountConnections(broker);
        QProcess pupil;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), sandbox.path());
        env.insert(QStringLiteral("TMPDIR"), sandbox.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), sandbox.path());
        env.insert(QStringLiteral("ZEKO_CONFIRM_CLASS"), QStringLiteral("1"));
        pupil.setProcessEnvironment(env);
        pupil.setStandardErrorFile(QProcess::nullDevice());
        pupil.start(zekowin, {});
        pupilConnected = WaitFor([&] { return CountConnections(broker) > before; }, 20000);
        // Settled: the main window painted, the connection's first messages handled.
        WaitFor([] { return false; }, 2000);
        pupilKiB = ProcessMemoryKiB(pid_t(pupil.processId()), "VmRSS");
        pupilPeakKiB = ProcessMemoryKiB(pid_t(pupil.processId()), "VmHWM");
        pupil.kill();
        pupil.waitForFinished(3000);
    }
    std::printf("memory, %d pupil processes and the console connected:\n", Receivers + 1);
    std::printf("  broker RSS %ld KiB\n", brokerKiB);
    std::printf("  one pupil_client process RSS %ld KiB\n", clientKiB);
    if (pupilKiB > 0)
        std::printf(
            "  the pupil program (zekowin, main window on %s)%s: RSS %ld KiB, peak %ld KiB\n",
            display.name().c_str(), pupilConnected ? ", connected" : ", NOT connected", pupilKiB,
            pupilPeakKiB);
    else
        std::printf("  the pupil program: not measured (no zekowin or no display)\n");
    return 0;
}
