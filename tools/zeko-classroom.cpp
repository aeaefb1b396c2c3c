// zeko-classroom: the teacher's class server. With a display it opens the window; with
// --console (or no display) it is the terminal form, whose commands are typed on standard
// input ("help" lists them). End of input, Ctrl+C and "quit" all tell the class that the
// server has ended before the console goes.
#include "model/ClassNames.h"
#include "network/net/ClassProtocol.h"
#include "network/net/ClassroomConsole.h"
#include "network/net/SenderName.h"
#include "platform/core/JapaneseQt.h"
#include "tools/BrokerSetup.h"
#include "tools/ClassroomWindow.h"
#include "tools/RosterCommand.h"
#include "tools/grading/GradingCommands.h"
#include "tools/zekosim/Check.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Self-pipe: the signal handler writes one byte to the write end, and a notifier on the read end
// does the real work in the event loop. Both ends stay -1 until pipe2 succeeds.
int signalPipe[2] = {-1, -1};

// Does nothing but write, which may be called from a signal handler; the result is dropped because
// nothing can be done about a failure there.
void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &byte, 1);
}

// Flushes after every line so output reaches a pipe or log at once.
void Print(const QString& text, FILE* stream = stdout) {
    std::fputs(text.toUtf8().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// The first line of the file; the password never appears in any output.
bool ReadPasswordFile(const QString& path, QByteArray* password) {
    // Reads a bounded first line and strips any trailing CR and LF, so a file saved with CR LF
    // works; an empty file gives an empty password and still returns true.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *password = file.readLine(4096);
    while (password->endsWith('\n') || password->endsWith('\r'))
        password->chop(1);
    return true;
}

// Asks on the terminal itself with the echo off, since standard input carries the commands.
bool PromptPassword(QByteArray* password) {
    // The terminal is opened directly because standard input may be a pipe of commands.
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0)
        return false;
    termios saved{};
    // When /dev/tty opens but is not a terminal, the echo is left alone.
    const bool isTerminal = ::tcgetattr(tty, &saved) == 0;
    if (isTerminal) {
        termios quiet = saved;
        // Only echo is turned off; line mode stays, so typing still ends with Enter.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    const QByteArray prompt = QStringLiteral("パスワード: ").toUtf8();
    [[maybe_unused]] auto w = ::write(tty, prompt.constData(), size_t(prompt.size()));
    char c = 0;
    // Stops at a newline, end of input, a read error or 4096 bytes.
    while (::read(tty, &c, 1) == 1 && c != '\n' && password->size() < 4096)
        password->append(c);
    // The saved settings come back before the newline that the unechoed Enter did not print.
    if (isTerminal)
        ::tcsetattr(tty, TCSAFLUSH, &saved);
    w = ::write(tty, "\n", 1);
    ::close(tty);
    // False when no terminal settings could be read, even if bytes were read; RunConsole then asks
    // for --password-file.
    return isTerminal;
}

// The teacher's data folder: received programs go there, never to the current folder.
QString DataFolder() {
    // Depends on the application name, so both run functions set it before this is called.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// Decided before any application object exists, since a QApplication needs a display. --help
// counts as console so the help prints in the terminal; with none of the three display variables
// set the terminal form is used too.
bool WantsConsole(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--console" || a == "--help" || a == "-h")
            return true;
    }
    return qEnvironmentVariableIsEmpty("DISPLAY") &&
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
           qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

int RunWindow(int argc, char* argv[]) {
    QApplication app(argc, argv);
    LoadJapaneseQtTranslation(app);
    QCoreApplication::setApplicationName(QStringLiteral("zeko-classroom"));
    ClassroomWindow::Options options;
    options.dataFolder = DataFolder();
    ClassroomWindow window(options);
    window.show();
    return app.exec();
}

int RunConsole(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    LoadJapaneseQtTranslation(app);
    QCoreApplication::setApplicationName(QStringLiteral("zeko-classroom"));

    // Defaults for host, port, teacher name and upload rate come from these shared settings.
    QSettings settings(QStringLiteral("zeko"), QStringLiteral("zeko"));
    const QString settingsHost = settings.value(QStringLiteral("network/ip_address")).toString();
    const QString settingsPort = settings.value(QStringLiteral("network/port")).toString();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "ゼコ君のクラスサーバ。画面があればウィンドウを開き、--console では端末で動く"
        "（命令は標準入力から、help で一覧）。"));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("この説明を表示する"));
    const QCommandLineOption consoleOption(QStringLiteral("console"),
                                           QStringLiteral("ウィンドウを開かず端末で動く"));
    const QCommandLineOption classOption({QStringLiteral("c"), QStringLiteral("class")},
                                         QStringLiteral("クラス番号 0〜15（0 はクラスなし）"),
                                         QStringLiteral("number"));
    const QCommandLineOption hostOption(
        QStringLiteral("host"), QStringLiteral("ブローカのアドレス"), QStringLiteral("address"),
        settingsHost.isEmpty() ? QStringLiteral("127.0.0.1") : settingsHost);
    const QCommandLineOption portOption(
        QStringLiteral("port"), QStringLiteral("ブローカのポート"), QStringLiteral("port"),
        settingsPort.isEmpty() ? QStringLiteral("1883") : settingsPort);
    const QCommandLineOption userOption({QStringLiteral("u"), QStringLiteral("user")},
                                        QStringLiteral("教師のログイン名"), QStringLiteral("name"),
                                        LoginName());
    const QCommandLineOption passwordOption(
        QStringLiteral("password-file"),
        QStringLiteral("パスワードを 1 行目に書いたファイル（なければ端末で尋ねる）"),
        QStringLiteral("file"));
    const QCommandLineOption folderOption({QStringLiteral("d"), QStringLiteral("folder")},
                                          QStringLiteral("受信したプログラムを保存するフォルダ"),
                                          QStringLiteral("folder"));
    const QCommandLineOption descriptionOption(QStringLiteral("description"),
                                               QStringLiteral("サーバの説明 (220)"),
                                               QStringLiteral("text"));
    const QCommandLineOption nameOption(
        QStringLiteral("name"), QStringLiteral("生徒に見える送り主の名前（既定: 先生）"),
        QStringLiteral("name"),
        settings.value(QStringLiteral("classroom/teacher_name"), QStringLiteral("先生"))
            .toString());
    const QCommandLineOption relayOption(
        QStringLiteral("relay"),
        QStringLiteral(
            "受信したプログラムを始めから中継する（既定: 中継しない、relay on で始める）"));
    // Kept for the scripts of earlier versions: not relaying is the default now.
    QCommandLineOption noRelayOption(QStringLiteral("no-relay"),
                                     QStringLiteral("受信したプログラムを中継しない"));
    noRelayOption.setFlags(QCommandLineOption::HiddenFromHelp);
    const QCommandLineOption localOption(
        QStringLiteral("local"),
        QStringLiteral(
            "このパソコンのクラスサーバに教師用の接続口から接続する（--host, --port の代わり）"));
    const QCommandLineOption openOption(QStringLiteral("open"),
                                        QStringLiteral("始めからネットワークを使用可能にする"));
    const QCommandLineOption assignmentOption(
        QStringLiteral("assignment"),
        QStringLiteral(
            "受信したプログラムを確かめる課題: crossing（交差点信号機）か compare（お手本と"
            "時間で比べる、--model で）"),
        QStringLiteral("kind"));
    const QCommandLineOption modelOption(QStringLiteral("model"),
                                         QStringLiteral("compare のお手本のプログラム"),
                                         QStringLiteral("file"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"),
                                           QStringLiteral("確かめる秒数（既定: 120）"),
                                           QStringLiteral("seconds"), QStringLiteral("120"));
    const QCommandLineOption pressOption(QStringLiteral("press"),
                                         QStringLiteral("押しボタンを押す時刻（秒、コンマ区切り）"),
                                         QStringLiteral("T1,T2,..."));
    parser.addOptions({helpOption, consoleOption, classOption, hostOption, portOption, userOption,
                       passwordOption, folderOption, descriptionOption, nameOption, relayOption,
                       noRelayOption, localOption, openOption, assignmentOption, modelOption,
                       secondsOption, pressOption});
    // parse() rather than process(), so errors print in Japanese and exit with 2 instead of Qt's
    // own text.
    if (!parser.parse(QCoreApplication::arguments())) {
        Print(QStringLiteral("オプションが正しくありません: %1（--help で一覧）")
                  .arg(parser.unknownOptionNames().isEmpty()
                           ? parser.errorText()
                           : parser.unknownOptionNames().join(QStringLiteral(", "))),
              stderr);
        return 2;
    }
    if (parser.isSet(helpOption)) {
        Print(JapaneseHelpText(parser));
        return 0;
    }

    bool ok = false;
    const int classNumber = parser.value(classOption).toInt(&ok);
    // --class has no default: it must be given, be a number, and pass ClassProtocol's check.
    if (!parser.isSet(classOption) || !ok || !ClassProtocol::IsClassNumber(classNumber)) {
        Print(QStringLiteral("クラス番号を --class 0〜15 で指定してください。"), stderr);
        return 2;
    }
    // The port option always has a value, its default string included, so only its range is
    // checked.
    const int port = parser.value(portOption).toInt(&ok);
    if (!ok || port < 1 || port > 65535) {
        Print(QStringLiteral("ポート番号が正しくありません。"), stderr);
        return 2;
    }

    Assignment assignment;
    {
        const QString kind = parser.value(assignmentOption);
        QString error;
        const std::optional<CheckRequest> run =
            ParseCheck(parser.value(secondsOption), parser.value(modelOption),
                       parser.value(pressOption), &error);
        // Kind must be empty, crossing or compare, and --model must be given exactly when the kind
        // is compare; for example, "--assignment crossing --model a" is refused, and so is --model
        // alone.
        if (!run || (!kind.isEmpty() && kind != u"crossing" && kind != u"compare") ||
            (kind == u"compare") != parser.isSet(modelOption)) {
            // When ParseCheck itself failed, its own error is printed instead of the kind message.
            Print(run ? QStringLiteral("--assignment は crossing か compare、compare には --model "
                                       "を付けてください。")
                      : error,
                  stderr);
            return 2;
        }
        assignment.kind = kind.isEmpty()        ? Assignment::Kind::None
                          : kind == u"crossing" ? Assignment::Kind::Crossing
                                                : Assignment::Kind::Compare;
        assignment.model = run->file;
        assignment.ms = run->ms;
        assignment.pressesMs = run->pressesMs;
    }

    ClassroomConsole::Options options;
    options.classNumber = classNumber;
    options.host = parser.value(hostOption);
    options.port = port;
    // The class server's own socket for the teacher: always room, and no other broker there.
    if (parser.isSet(localOption)) {
        options.host = BrokerSetup().teacherSocket();
        options.port = 0;
    }
    options.user = parser.value(userOption);
    options.senderName = parser.value(nameOption);
    options.description = parser.value(descriptionOption);
    // Relaying is on only with --relay, and --no-relay overrides it.
    options.relay = parser.isSet(relayOption) && !parser.isSet(noRelayOption);
    const int perMinute =
        settings.value(QStringLiteral("classroom/programs_per_minute"), 6).toInt(&ok);
    // A non-numeric or non-positive setting falls back to 6.
    options.programsPerMinute = ok && perMinute > 0 ? perMinute : 6;
    options.folder = parser.isSet(folderOption)
                         ? parser.value(folderOption)
                         : QDir(DataFolder()).filePath(ReceivedFolderName(classNumber));
    if (parser.isSet(passwordOption)) {
        if (!ReadPasswordFile(parser.value(passwordOption), &options.password)) {
            Print(QStringLiteral("パスワードのファイルを読めません。"), stderr);
            return 2;
        }
    } else if (!PromptPassword(&options.password)) {
        Print(QStringLiteral("端末がないので、パスワードを --password-file で指定してください。"),
              stderr);
        return 2;
    }

    // The class's roster, where this teacher's class server keeps it.
    options.roster = BrokerSetup().roster(classNumber);
    ClassroomConsole console(options);
    // The password in options is overwritten with zero bytes once the console has been made from
    // options.
    options.password.fill('\0');
    QObject::connect(&console, &ClassroomConsole::output, [](const QString& s) { Print(s); });
    // Every hand-in is checked as it comes, the ones kept in the folder too.
    ClassGrades grades;
    grades.setAssignment(assignment);
    grades.setRoster(options.roster);
    if (!grades.modelProblem().isEmpty())
        Print(QStringLiteral("お手本のプログラムを使えません: ") + grades.modelProblem(), stderr);
    grades.loadFolder(options.folder);
    // Connected after loadFolder; qOverload picks the five-argument add, since add is overloaded.
    QObject::connect(&console, &ClassroomConsole::programReceived, &grades,
                     qOverload<const QDateTime&, const QString&, const QString&, const QStringList&,
                               const QString&>(&ClassGrades::add));
    // Grading commands are tried first; only a line they do not take reaches the console, and a
    // line neither accepts ends the input loop below.
    const auto execute = [&](const QString& line) {
        return RunGradingCommand(line, grades, console, classNumber,
                                 [](const QString& s) { Print(s); }) ||
               console.execute(line);
    };
    int exitCode = 0;
    // The exit code is kept apart because app.exec() returns 0 after quit().
    QObject::connect(&console, &ClassroomConsole::loginRefused, &app, [&] {
        console.session().stop(0);
        exitCode = 1;
        app.quit();
    });
    Print(QStringLiteral("ゼコ君 クラスサーバ: %1、サーバ %2、受信フォルダ %3（help で命令の一覧）")
              .arg(ClassroomConsole::ClassName(classNumber),
                   options.port == 0 ? QStringLiteral("このパソコン（%1）").arg(options.host)
                                     : QStringLiteral("%1:%2").arg(options.host).arg(options.port),
                   options.folder));
    // Runs the console's own "open" as if typed.
    if (parser.isSet(openOption))
        console.execute(QStringLiteral("open"));

    // Ctrl+C and a polite kill end the console like "quit".
    if (::pipe2(signalPipe, O_CLOEXEC) == 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        // Drains the byte, then tells the class the server has ended before leaving the loop.
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&] {
            char byte;
            [[maybe_unused]] auto n = ::read(signalPipe[0], &byte, 1);
            console.finish();
            app.quit();
        });
        // Handlers are installed only once the notifier exists, so no byte is written before
        // anything reads it.
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
    }

    // Bytes of an unfinished line carried between reads.
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        // Reads the descriptor directly; stdio buffering could hold data the notifier would not
        // report again.
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // An interrupted read is retried on the next activation.
        if (n < 0 && errno == EINTR)
            return;
        // End of input or an error: a last line without a newline still runs, then the class is
        // told before quitting.
        if (n <= 0) {
            input.setEnabled(false);
            if (!pending.isEmpty())
                execute(QString::fromUtf8(pending));
            console.finish();
            app.quit();
            return;
        }
        pending.append(buffer, n);
        qsizetype end;
        // Runs each complete line and keeps the remainder for the next read.
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            // Stops reading and leaves the loop at once; finish() is not called on this path.
            if (!execute(line)) {
                input.setEnabled(false);
                app.quit();
                return;
            }
        }
        // A line that never ends is not a command.
        if (pending.size() > 65536)
            pending.clear();
    });

    // Started only after every connection is made, so no output or hand-in comes before it can be
    // handled.
    console.start();
    const int rc = app.exec();
    return exitCode ? exitCode : rc;
}

} // namespace

int main(int argc, char* argv[]) {
    // --roster is recognised only as the first argument and is handled before any display check;
    // everything after it goes to the roster command.
    if (argc > 1 && QByteArray(argv[1]) == "--roster") {
        QCoreApplication app(argc, argv);
        return RunRosterCommand(QCoreApplication::arguments().mid(2));
    }
    return WantsConsole(argc, argv) ? RunConsole(argc, argv) : RunWindow(argc, argv);
}
