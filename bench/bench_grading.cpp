// The teacher's class server window checks what a class of 40 hands in at one moment: every
// pupil sends a crossing that goes round for 120 seconds, and the window checks each against
// the crossing in its pool of threads. Printed: the time until all forty results show, and the
// window's event-loop lateness meanwhile (p50/p99) and its own thread's CPU time. The anchor, in
// the same run: the same forty programs checked one after the other by `zekosim --check 120`, as a
// teacher's shell loop would. Beside them the forty checks alone, to show what of a round is the
// checks' part. Run on a real X display (Xvfb here); the pupils are a child process and the broker
// runs apart.
#include "bench/support/XDisplay.h"
#include "network/net/MqttNetworkClient.h"
#include "tests/classroom/GradingPrograms.h"
#include "tests/network/broker_helper.h"
#include "tools/ClassroomWindow.h"
#include "tools/grading/HandInCheck.h"
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

constexpr int ClassSize = 40;
constexpr int Rounds = 3;
bool checking = true; // whether the round waits for the results or only for the rows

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

// The child: n pupils of class 1, connected; each line on the input makes all of them hand the
// crossing in at once.
int Pupils(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int n = QByteArray(argv[2]).toInt();
    std::vector<std::unique_ptr<MqttNetworkClient>> pupils;
    for (int i = 0; i < n; ++i) {
        auto p = std::make_unique<MqttNetworkClient>();
        p->setClassNumber(1);
        p->setServer(QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]).toInt());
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
    const QStringList program = GradingModel();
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

bool AllChecked(const QTreeWidget& list) {
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const QString result = list.topLevelItem(i)->text(4);
        if ((checking && result.isEmpty()) || result == u"確認中")
            return false;
    }
    return list.topLevelItemCount() == ClassSize;
}

struct Figures {
    double shownMs = -1;
    double p50 = 0;
    double p99 = 0;
    double windowCpuMs = 0; // the window's own thread, busy with the round
};

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The class hands in; the window's loop is sampled every 5 ms until every result shows. Each
// round's hand-ins are new versions of the same forty rows.
Figures Round(ClassroomWindow& window, QProcess& pupils, int round) {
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
    const double cpu = ThreadCpuMs();
    tick.start();
    probe.start();
    pupils.write("go\n");
    const auto versions = [&window, round] {
        for (int i = 0; i < window.lstReceived->topLevelItemCount(); ++i)
            if (window.lstReceived->topLevelItem(i)->text(3).toInt() < round)
                return false;
        return true;
    };
    Figures f;
    if (WaitFor([&] { return versions() && AllChecked(*window.lstReceived); }, 60000))
        f.shownMs = double(clock.nsecsElapsed()) / 1e6;
    probe.stop();
    f.windowCpuMs = ThreadCpuMs() - cpu;
    f.p50 = Percentile(late, 50);
    f.p99 = Percentile(late, 99);
    return f;
}

// The anchor: forty runs of the tool, one after the other.
double ToolLoop(const QString& file) {
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < ClassSize; ++i) {
        QProcess check;
        check.setStandardOutputFile(QProcess::nullDevice());
        check.start(QStringLiteral(ZEKOSIM_PROGRAM),
                    {QStringLiteral("--check"), QStringLiteral("120"), file});
        if (!check.waitForFinished(60000) || check.exitCode() != 0)
            return -1;
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

// Where the time of a round goes: the forty checks alone, one after the other in this thread,
// as the window's pool runs them but without the arrivals around them.
double ChecksAlone(const QString& file) {
    Assignment assignment;
    assignment.kind = Assignment::Kind::Crossing;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < ClassSize; ++i)
        if (CheckHandIn(assignment, nullptr, file).kind != HandInResult::Kind::Safe)
            return -1;
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc == 5 && QByteArray(argv[1]) == "--pupils")
        return Pupils(argc, argv);
    XDisplay display;
    if (!display.ensure()) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    QApplication app(argc, argv);
    TestBroker broker;
    if (!broker.start()) {
        std::fprintf(stderr, "no broker: %s\n", qPrintable(broker.error()));
        return 1;
    }
    QTemporaryDir data;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, data.path());
    ClassroomWindow::Options options;
    options.brokerFolder = data.filePath(QStringLiteral("unused"));
    options.dataFolder = data.path();
    ClassroomWindow window(options);
    window.show();
    window.cboClass->setCurrentIndex(1);
    window.cboAssignment->setCurrentIndex(int(Assignment::Kind::Crossing));
    window.spnSeconds->setValue(120);
    window.txtPresses->clear();
    window.applyAssignment();
    window.txtTeacher->setText(broker.teacher());
    window.txtPassword->setText(QString::fromUtf8(broker.password()));
    window.txtHost->setText(broker.host());
    window.spnPort->setValue(broker.port());
    window.connectToServer();
    if (!WaitFor([&] { return window.console() && window.console()->session().isConnected(); },
                 10000)) {
        std::fprintf(stderr, "the window did not connect\n");
        return 1;
    }
    window.console()->setNetworkOpen(true);
    QProcess pupils;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEKO_BENCH_CLASS_PASSWORD"),
               QString::fromUtf8(broker.classPassword()));
    pupils.setProcessEnvironment(env);
    pupils.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--pupils"), QString::number(ClassSize), broker.host(),
                  QString::number(broker.port())});
    if (!pupils.waitForReadyRead(30000) || !pupils.readAll().contains("ready")) {
        std::fprintf(stderr, "the pupils did not connect\n");
        return 1;
    }
    std::printf("class server window checking hand-ins, QPA %s, %d check threads\n",
                qPrintable(QGuiApplication::platformName()), QThread::idealThreadCount());
    // The same hand-ins once more with no assignment: what the arrivals alone cost the window.
    // A pupil may hand in six programs a minute: three rounds each.
    Figures checked;
    Figures unchecked;
    int round = 0;
    for (Figures* figures : {&checked, &unchecked}) {
        checking = figures == &checked;
        window.cboAssignment->setCurrentIndex(
            int(checking ? Assignment::Kind::Crossing : Assignment::Kind::None));
        std::vector<double> shown, p50, p99, cpu;
        for (int r = 0; r < Rounds; ++r) {
            const Figures f = Round(window, pupils, ++round);
            shown.push_back(f.shownMs);
            p50.push_back(f.p50);
            p99.push_back(f.p99);
            cpu.push_back(f.windowCpuMs);
            WaitFor([] { return false; }, 300);
        }
        *figures = {Percentile(shown, 50), Percentile(p50, 50), Percentile(p99, 50),
                    Percentile(cpu, 50)};
    }
    pupils.closeWriteChannel();
    pupils.waitForFinished(5000);
    const QString file = data.filePath(QStringLiteral("crossing.zkw"));
    WriteNewProgramText(file, ProgramText(GradingModel()));
    const double loop = ToolLoop(file);
    const double alone = ChecksAlone(file);
    std::printf("%d hand-ins of a 120-second crossing at once (median of %d rounds): all results "
                "shown after %.1f ms; event-loop lateness p50 %.2f ms, p99 %.2f ms (goal: p99 "
                "at most 50 ms)\n",
                ClassSize, Rounds, checked.shownMs, checked.p50, checked.p99);
    std::printf("the same with no assignment (nothing checked): all listed after %.1f ms; "
                "event-loop lateness p50 %.2f ms, p99 %.2f ms\n",
                unchecked.shownMs, unchecked.p50, unchecked.p99);
    std::printf("the window's own thread meanwhile (CPU time, median of the rounds): %.1f ms "
                "checked, %.1f ms with no assignment\n",
                checked.windowCpuMs, unchecked.windowCpuMs);
    std::printf("the checks' own part: the same %d checks alone, one after the other in one "
                "thread, without the window and the arrivals: %.1f ms\n",
                ClassSize, alone);
    std::printf("anchor: %d runs of zekosim --check 120 in a loop: %.1f ms\n", ClassSize, loop);
    if (loop > 0 && checked.shownMs > 0)
        std::printf("   ratio window / anchor: %.2f\n", checked.shownMs / loop);
    window.shutDown();
    window.close();
    return 0;
}
