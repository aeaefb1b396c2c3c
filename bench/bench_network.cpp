// Classroom network figures on loopback, with a broker of the shipped configuration:
//  - delivery latency of one program from one pupil through the console's relay to 40
//    pupils (50th and 99th percentile);
//  - resident memory of the broker, and of one pupil's client process, with 500 pupils
//    connected.
// The console and the pupils share this process's event loop, as many clients of one
// class would share a loaded machine; the broker runs apart.
#include "network/net/ClassroomConsole.h"
#include "network/net/MqttNetworkClient.h"
#include "tests/network/broker_helper.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int Receivers = 40;
constexpr int Rounds = 50;
constexpr int Crowd = 500;

// Runs the event loop until done() holds or the time is up; sleeps while nothing happens.
bool WaitFor(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    QEventLoop loop;
    QTimer tick;
    tick.start(20);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

std::unique_ptr<MqttNetworkClient> Pupil(const TestBroker& broker, int classNumber,
                                         const QString& name) {
    auto client = std::make_unique<MqttNetworkClient>();
    client->setClassNumber(classNumber);
    client->setServer(broker.host(), broker.port());
    client->setUserName(name);
    client->setClassPassword(broker.classPassword());
    client->setSendInterval(0);
    client->Connect();
    return client;
}

double Percentile(std::vector<double> samples, double p) {
    std::sort(samples.begin(), samples.end());
    const size_t i = std::min(samples.size() - 1, size_t(p / 100.0 * double(samples.size())));
    return samples[i];
}

// The child process: one pupil's client, connected, until the parent ends it.
int OneClient(const QString& host, int port) {
    MqttNetworkClient client;
    client.setClassNumber(2);
    client.setServer(host, port);
    client.setClassPassword(qgetenv("ZEKO_BENCH_CLASS_PASSWORD"));
    QObject::connect(&client.session(), &MqttSession::connected, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    client.Connect();
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--one-client")
        return OneClient(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());

    TestBroker broker;
    if (!broker.start()) {
        std::fprintf(stderr, "no broker: %s\n", qPrintable(broker.error()));
        return 1;
    }

    // ---- latency: one pupil -> console relay -> 40 pupils ----
    ClassroomConsole::Options options;
    options.classNumber = 1;
    options.host = broker.host();
    options.port = broker.port();
    options.user = broker.teacher();
    options.password = broker.password();
    options.folder = broker.folder() + QStringLiteral("/received");
    options.senderName = QStringLiteral("teacher");
    options.programsPerMinute = Rounds;
    ClassroomConsole console(options);
    console.start();
    auto sender = Pupil(broker, 1, QStringLiteral("sender"));
    std::vector<std::unique_ptr<MqttNetworkClient>> receivers;
    int ready = 0;
    int arrived = 0;
    QElapsedTimer clock;
    std::vector<double> samples;
    std::vector<double> firsts;
    for (int i = 0; i < Receivers; ++i) {
        receivers.push_back(Pupil(broker, 1, QStringLiteral("p%1").arg(i)));
        // The retained 220 shows that the pupil's subscriptions stand.
        QObject::connect(receivers.back().get(), &NetworkClient::Message, [&](int code) {
            if (code == 220)
                ++ready;
        });
        QObject::connect(receivers.back().get(), &NetworkClient::DataArrival, [&] {
            samples.push_back(double(clock.nsecsElapsed()) / 1e6);
            if (arrived++ == 0)
                firsts.push_back(samples.back());
        });
    }
    if (!WaitFor([&] { return ready == Receivers && sender->isConnected(); }, 20000)) {
        std::fprintf(stderr, "pupils did not get ready (%d of %d)\n", ready, Receivers);
        return 1;
    }
    QStringList program;
    for (int i = 0; i < 20; ++i)
        program.append(QStringLiteral("出力  %1  ON").arg(i % 8 + 1));
    for (int round = 0; round < Rounds; ++round) {
        arrived = 0;
        program[0] = QStringLiteral("; round %1").arg(round);
        clock.start();
        sender->SendProgram(program);
        if (!WaitFor([&] { return arrived == Receivers; }, 10000)) {
            std::fprintf(stderr, "round %d: %d of %d arrived\n", round, arrived, Receivers);
            return 1;
        }
    }
    std::printf("relay latency, 20-line program, 1 pupil -> console -> %d pupils, %d rounds:\n",
                Receivers, Rounds);
    std::printf("  p50 %.2f ms   p99 %.2f ms   (%zu deliveries)\n", Percentile(samples, 50),
                Percentile(samples, 99), samples.size());
    std::printf("  first pupil of each round: p50 %.2f ms   p99 %.2f ms\n", Percentile(firsts, 50),
                Percentile(firsts, 99));
    receivers.clear();
    sender.reset();

    // ---- memory with 500 pupils connected ----
    const long benchBefore = ResidentKiB(QCoreApplication::applicationPid());
    std::vector<std::unique_ptr<MqttNetworkClient>> crowd;
    for (int i = 0; i < Crowd; ++i)
        crowd.push_back(Pupil(broker, 2, QStringLiteral("c%1").arg(i)));
    const bool allIn = WaitFor(
        [&] {
            return std::all_of(crowd.begin(), crowd.end(),
                               [](const auto& c) { return c->isConnected(); });
        },
        60000);
    const long connected =
        std::count_if(crowd.begin(), crowd.end(), [](const auto& c) { return c->isConnected(); });
    QProcess one;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEKO_BENCH_CLASS_PASSWORD"),
               QString::fromUtf8(broker.classPassword()));
    one.setProcessEnvironment(env);
    one.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--one-client"), broker.host(), QString::number(broker.port())});
    const bool oneReady = one.waitForReadyRead(10000) && one.readAll().contains("ready");
    // Let the broker settle its queues before reading it.
    WaitFor([] { return false; }, 500);
    const long brokerKiB = ResidentKiB(broker.pid());
    const long oneKiB = oneReady ? ResidentKiB(one.processId()) : -1;
    const long benchAfter = ResidentKiB(QCoreApplication::applicationPid());
    one.kill();
    one.waitForFinished(3000);

    std::printf("memory with %ld of %d pupils connected%s:\n", connected + (oneReady ? 1 : 0),
                Crowd + 1, allIn ? "" : " (not all came in within 60 s)");
    std::printf("  broker RSS %ld KiB\n", brokerKiB);
    std::printf("  one pupil's client process RSS %ld KiB\n", oneKiB);
    std::printf("  per client inside one process %.1f KiB\n",
                connected ? double(benchAfter - benchBefore) / double(connected) : 0.0);
    crowd.clear();
    return 0;
}
