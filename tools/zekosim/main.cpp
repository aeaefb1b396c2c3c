// zekosim: the crossing simulator. "zekosim FILE" opens the window on a program file (the
// main window's hand-off starts it so); "zekosim --check SECONDS FILE [--press T1,T2,...]"
// runs the program in virtual time without a window and prints what the lights did, with
// "--chart OUT" also its timing chart; "zekosim --flowchart FILE OUT" draws the program.
#include "platform/core/JapaneseQt.h"
#include "tools/zekosim/Check.h"
#include "tools/zekosim/CrossingChart.h"
#include "tools/zekosim/CrossingRun.h"
#include "tools/zekosim/FlowchartCommand.h"
#include "tools/zekosim/SimWindow.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTextStream>
#include <QTimer>
#include <cstring>
#include <memory>

namespace {

enum class Needs { Terminal, Pictures, Window };

// The window is made only to show a program: the check, the help and a command line without
// a file print to the terminal and need no display, so they work over ssh and in scripts. The
// pictures need fonts, not a display.
Needs WhatItNeeds(int argc, char** argv) {
    bool file = false;
    bool pictures = false;
    bool terminal = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strncmp(a, "--flowchart", 11) == 0 || std::strncmp(a, "--chart", 7) == 0)
            pictures = true;
        if (std::strncmp(a, "--check", 7) == 0 || std::strncmp(a, "--help", 6) == 0 ||
            std::strcmp(a, "-h") == 0 || std::strcmp(a, "-?") == 0)
            terminal = true;
        file = file || a[0] != '-';
    }
    if (pictures)
        return Needs::Pictures;
    return terminal || !file ? Needs::Terminal : Needs::Window;
}

} // namespace

int main(int argc, char** argv) {
    std::unique_ptr<QCoreApplication> app;
    const Needs needs = WhatItNeeds(argc, argv);
    if (needs == Needs::Window) {
        app = std::make_unique<QApplication>(argc, argv);
    } else if (needs == Needs::Pictures) {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("zekosim"));
    LoadJapaneseQtTranslation(*app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("交差点信号機: プログラムで交差点の信号を動かします。"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("この説明を表示する"));
    parser.addOption(help);
    const QCommandLineOption check(QStringLiteral("check"),
                                   QStringLiteral("ウィンドウなしで SECONDS 秒だけ試す"),
                                   QStringLiteral("SECONDS"));
    const QCommandLineOption press(QStringLiteral("press"),
                                   QStringLiteral("押しボタンを押す時刻（秒、コンマ区切り）"),
                                   QStringLiteral("T1,T2,..."));
    const QCommandLineOption chart(
        QStringLiteral("chart"),
        QStringLiteral("--check の実行をタイミングチャートにして OUT に書く（.svg、.png か、"
                       "30 秒ずつの段にした A4 の .pdf）"),
        QStringLiteral("OUT"));
    const QCommandLineOption flowchart(
        QStringLiteral("flowchart"),
        QStringLiteral("プログラムをフローチャートにして OUT に書く（.svg, .png, .pdf）: "
                       "--flowchart FILE OUT"));
    const QCommandLineOption loopSymbols(
        QStringLiteral("loop-symbols"),
        QStringLiteral(
            "--flowchart で、カウンタの繰り返しをループ端の記号（ループ 4回 … ループ端）で描く"));
    parser.addOption(check);
    parser.addOption(press);
    parser.addOption(chart);
    parser.addOption(flowchart);
    parser.addOption(loopSymbols);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("プログラムファイル"));
    if (!parser.parse(QCoreApplication::arguments())) {
        err << parser.errorText() << '\n' << JapaneseHelpText(parser);
        return ExitBadInput;
    }
    if (parser.isSet(help)) {
        out << JapaneseHelpText(parser);
        return 0;
    }
    const QStringList files = parser.positionalArguments();
    if (parser.isSet(loopSymbols) && !parser.isSet(flowchart)) {
        err << QStringLiteral("--loop-symbols は --flowchart といっしょに使います。") << '\n'
            << JapaneseHelpText(parser);
        return ExitBadInput;
    }
    if (parser.isSet(flowchart)) {
        if (files.size() != 2 || parser.isSet(check) || parser.isSet(press) ||
            parser.isSet(chart)) {
            err << QStringLiteral("--flowchart にはプログラムファイルと書き出すファイルを一つずつ"
                                  "指定してください。")
                << '\n'
                << JapaneseHelpText(parser);
            return ExitBadInput;
        }
        return DrawFlowchartFile(files.at(0), files.at(1), err, parser.isSet(loopSymbols));
    }
    if (files.size() != 1 || (parser.isSet(chart) && !parser.isSet(check))) {
        err << QStringLiteral("プログラムファイルを一つ指定してください。") << '\n'
            << JapaneseHelpText(parser);
        return ExitBadInput;
    }

    if (parser.isSet(check)) {
        QString error;
        const std::optional<CheckRequest> request =
            ParseCheck(parser.value(check), files.first(), parser.value(press), &error);
        if (!request) {
            err << error << '\n';
            return ExitBadInput;
        }
        if (parser.isSet(chart))
            return RunCheckWithChart(*request, parser.value(chart), out, err);
        return RunCheck(*request, out, err);
    }

    // The window presses the button at the same times as the check does.
    QString error;
    const std::optional<CheckRequest> presses =
        ParseCheck(QStringLiteral("1"), files.first(), parser.value(press), &error);
    if (!presses) {
        err << error << '\n';
        return ExitBadInput;
    }
    SimWindow window;
    if (!window.load(files.first(), DataFolderFor(files.first())))
        return ExitBadInput;
    window.setPresses(presses->pressesMs);
    // A record of the run for whoever watches from outside (a script, a test).
    const QString tracePath = qEnvironmentVariable("ZEKOSIM_TRACE");
    if (!tracePath.isEmpty())
        window.traceTo(tracePath);
    window.show();
    // One run straight away and the window closes when it ends: a demonstration, or a script.
    if (qEnvironmentVariableIsSet("ZEKOSIM_RUN_AND_CLOSE"))
        QTimer::singleShot(0, &window, [&window] {
            QObject::connect(&window, &SimWindow::runEnded, &window, &QWidget::close);
            window.toggleRun();
        });
    return app->exec();
}
