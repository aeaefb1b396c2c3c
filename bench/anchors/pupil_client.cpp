// One pupil's network client as a process of its own, for the network benchmark:
//   pupil_client HOST PORT CLASS NAME
// prints "ready" once the class server's status has come (its subscriptions stand), and
// "arrived NS" for every program received; a line "send N" on its input sends a 20-line
// program and prints "sent NS". NS is the machine's monotonic clock in nanoseconds, which
// every process reads alike.
#include "network/net/ClassProtocol.h"
#include "network/net/MqttNetworkClient.h"
#include <QCoreApplication>
#include <QSocketNotifier>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {
long long Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: pupil_client HOST PORT CLASS NAME\n");
        return 2;
    }
    MqttNetworkClient client;
    client.setClassNumber(QByteArray(argv[3]).toInt());
    client.setServer(QString::fromLocal8Bit(argv[1]), QByteArray(argv[2]).toInt());
    client.setUserName(QString::fromLocal8Bit(argv[4]));
    // The class login's password comes in the environment, never on the command line.
    client.setClassPassword(qgetenv("ZEKO_BENCH_CLASS_PASSWORD"));
    // Every round sends at once: the pupil's own pause between sends is not what is measured.
    client.setSendInterval(0);
    QObject::connect(&client, &NetworkClient::Message, [](int code) {
        if (code == ClassProtocol::ServerRunning) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    });
    QObject::connect(&client, &NetworkClient::DataArrival, [] {
        std::printf("arrived %lld\n", Now());
        std::fflush(stdout);
    });
    QStringList program;
    for (int i = 0; i < 20; ++i)
        program.append(QStringLiteral("出力  %1  ON").arg(i % 8 + 1));
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            QCoreApplication::quit();
            return;
        }
        if (line.rfind("send ", 0) == 0) {
            program[0] = QStringLiteral("; round %1").arg(QString::fromStdString(line.substr(5)));
            std::printf("sent %lld\n", Now());
            std::fflush(stdout);
            client.SendProgram(program);
        }
    });
    client.Connect();
    return QCoreApplication::exec();
}
