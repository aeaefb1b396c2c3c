// The teacher's class server window with a class of 40: every pupil hands a program in at the
// same moment. Printed: the time until the window lists all of them, and the window's
// event-loop latency meanwhile (p50/p99). The anchor, in the same run, is one pupil handing
// in alone. Run it on a real display (Xvfb here); the pupils are a child process, as they
// would be other computers, and the broker runs apart.
#include "bench/support/XDisplay.h"
#include "network/net/MqttNetworkClient.h"
#include "tests/network/broker_helper.h"
#include "tools/ClassroomWindow.h"
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

constexpr int ClassSize = 40;
// How long the window may take to reach the broker before the benchmark gives up.
constexpr int ConnectMs = 20000;

double Percentile(std::vector<double> samples, double p) {
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, size_t(p / 100.0 * double(samples.size())))];
}

bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// The child: n pupils of class 1, connected; each line "go" on the input makes all of them
// hand a program in at once.
int Pupils(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int n = QByteArray(argv[2]).toInt();
    const QString host = QString::fromLocal8Bit(argv[3]);
    const int port = QByteArray(argv[4]).toInt();
    std::vector<std::unique_ptr<MqttNetworkClient>> pupils;
    for (int i = 0; i < n; ++i) {
        auto p = std::make_unique<MqttNetworkClient>();
        p->setClassNumber(1);
        p->setServer(host, port);
        p->setClassPassword(qgetenv("ZEKO_BENCH_CLASS_PASSWORD"));
        p->setUserName(QStringLiteral("生徒%1").arg(i + 1));
        p->setSendInterval(0);
        p->Connect();
        pupils.push_back(std::move(p));
    }
    if (!WaitFor(
            [&] {
                return std::all_of(pupils.begin(), pupils.end(),
                                   [](const auto& p) { return p->isConnected(); });
            },
            20000))
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    QStringList program;
    for (int i = 0; i < 20; ++i)
        program.append(QStringLiteral("出力  %1  ON").arg(i % 8 + 1));
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            app.quit();
            return;
        }
        for (auto& p : pupils)
            p->SendProgram(program);
    });
    return app.exec();
}

struct Figures {
    double listedMs = -1;
    double p50 = 0;
    double p99 = 0;
};

// n pupils hand in at once; the window's loop is sampled every 5 ms until all are listed.
Figures Round(ClassroomWindow& window, QProcess& pupils, int n) {
    const int before = window.lstReceived->topLevelItemCount();
    std::vector<double> late;
    QElapsedTimer tick;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        late.push_back(std::max(0.0, double(tick.nsecsElapsed()) / 1e6 - 5.0));
        tick.start();
    });
    QElapsedTimer clock;
    clock.start();
    tick.start();
    probe.start();
    pupils.write("go\n");
    Figures f;
    if (WaitFor([&] { return window.lstReceived->topLevelItemCount() - before >= n; }, 10000))
        f.listedMs = double(clock.nsecsElapsed()) / 1e6;
    probe.stop();
    f.p50 = Percentile(late, 50);
    f.p99 = Percentile(late, 99);
    return f;
}

bool StartPupils(QProcess& process, const TestBroker& broker, int n) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEKO_BENCH_CLASS_PASSWORD"),
               QString::fromUtf8(broker.classPassword()));
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--pupils"), QString::number(n), broker.host(),
                   QString::number(broker.port())});
    return process.waitForReadyRead(30000) && process.readAll().contains("ready");
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc == 5 && QByteArray(argv[1]) == "--pupils")
        return Pupils(argc, argv);
    XDisplay display;
    if (!display.ensure()) {
        std::fprintf(stderr, "no X display and no Xvfb to start\n");
        return 1;
    }
    QApplication app(argc, argv);
    TestBroker broker;
    if (!broker.start()) {
        std::fprintf(stderr, "no broker: %s\n", qPrintable(broker.error()));
        return 1;
    }
    QTemporaryDir data;
    ClassroomWindow::Options options;
    options.brokerFolder = data.filePath(QStringLiteral("unused"));
    options.dataFolder = data.path();
    ClassroomWindow window(options);
    window.show();
    window.cboClass->setCurrentIndex(1);
    window.txtTeacher->setText(broker.teacher());
    window.txtPassword->setText(QString::fromUtf8(broker.password()));
    window.txtHost->setText(broker.host());
    window.spnPort->setValue(broker.port());
    // As for the teacher's click: the window asks the broker first and makes its console once
    // the broker has answered.
    window.connectToServer();
    if (!WaitFor([&] { return window.console() && window.console()->session().isConnected(); },
                 ConnectMs)) {
        std::fprintf(stderr, "the window did not connect within %d s; it says: %s\n",
                     ConnectMs / 1000, qPrintable(window.lblServer->text()));
        return 1;
    }
    // The teacher opens the network: a closed one takes no hand-ins.
    window.console()->setNetworkOpen(true);
    std::printf("class server window on X display %s%s, pupils in a child process\n",
                display.name().c_str(), display.ownServer() ? " (own Xvfb)" : "");
    for (const int n : {1, ClassSize}) {
        QProcess pupils;
        if (!StartPupils(pupils, broker, n)) {
            std::fprintf(stderr, "%d pupils did not connect\n", n);
            return 1;
        }
        std::vector<Figures> rounds;
        for (int r = 0; r < 5; ++r) {
            rounds.push_back(Round(window, pupils, n));
            WaitFor([] { return false; }, 300);
        }
        pupils.closeWriteChannel();
        pupils.waitForFinished(5000);
        std::vector<double> listed, p50, p99;
        for (const Figures& f : rounds) {
            listed.push_back(f.listedMs);
            p50.push_back(f.p50);
            p99.push_back(f.p99);
        }
        std::printf("%2d pupil(s) hand in at once (%s, median of 5 rounds): all listed after "
                    "%.1f ms; event-loop lateness p50 %.2f ms, p99 %.2f ms\n",
                    n, n == 1 ? "anchor" : "class", Percentile(listed, 50), Percentile(p50, 50),
                    Percentile(p99, 50));
        static double anchor = 0;
        if (n == 1)
            anchor = Percentile(listed, 50);
        else if (anchor > 0)
            std::printf("   ratio class / anchor: %.1f (targets: all 40 within 1000 ms, p99 "
                        "at most 50 ms)\n",
                        Percentile(listed, 50) / anchor);
    }
    window.close();
    return 0;
}
