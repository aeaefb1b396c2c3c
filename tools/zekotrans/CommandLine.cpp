/*
 * Parses zekotrans arguments into a TransCommand in one pass: flags and the port are noted, and
 * other words are collected as names. The flags and names are then checked together. With flash, a
 * lone name is the port; with simulate or transfer it is the file. Every clash ends in the Wrong
 * mode with a message pointing to --help.
 */
#include "tools/zekotrans/CommandLine.h"

TransCommand ParseTransCommand(const QStringList& arguments) {
    TransCommand command;
    QStringList names;
    bool flash = false;
    bool simulate = false;
    // Sets Wrong with the reason plus the help hint, and returns a copy of the command for the
    // caller to return.
    const auto wrong = [&command](const QString& why) {
        command.mode = TransCommand::Mode::Wrong;
        command.error = why + QStringLiteral("（zekotrans --help で使い方を表示します）");
        return command;
    };
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        // Help returns at once and ignores later arguments; an unknown option before it has
        // already failed.
        if (a == QStringLiteral("--help") || a == QStringLiteral("-h")) {
            command.mode = TransCommand::Mode::Help;
            return command;
        }
        if (a == QStringLiteral("--flash"))
            flash = true;
        else if (a == QStringLiteral("--simulate"))
            simulate = true;
        else if (a.startsWith(QStringLiteral("--port=")))
            command.port = a.mid(7);
        else if (a == QStringLiteral("--port") && i + 1 < arguments.size())
            command.port = arguments.at(++i);
        else if (a.startsWith(QLatin1Char('-')) && a.size() > 1)
            return wrong(QStringLiteral("%1 というオプションはありません。").arg(a));
        else
            names.append(a);
    }
    if (flash && simulate)
        return wrong(QStringLiteral("--flash と --simulate は一緒に使えません。"));
    if (names.size() > 1)
        return wrong(
            QStringLiteral("指定できるのは一つだけです: %1").arg(names.join(QLatin1Char(' '))));
    // A name after --flash is the port, so naming a port both ways is refused. --flash
    // /dev/ttyACM0 --port=/dev/ttyACM1 fails, while either form alone sets it.
    if (flash) {
        // The port may follow --flash without --port=.
        if (!names.isEmpty() && !command.port.isEmpty())
            return wrong(QStringLiteral("ポートが二つ指定されています。"));
        command.mode = TransCommand::Mode::Flash;
        if (!names.isEmpty())
            command.port = names.first();
        return command;
    }
    if (simulate && !command.port.isEmpty())
        return wrong(
            QStringLiteral("--simulate は画面の上のボードを使うので、--port は使えません。"));
    command.mode = simulate ? TransCommand::Mode::Simulate : TransCommand::Mode::Transfer;
    // With no name the file is empty, because value(0) gives an empty string for an empty list.
    command.file = names.value(0);
    return command;
}

QString TransHelpText() {
    return QStringLiteral(
        "使い方:\n"
        "  zekotrans ファイル [--port=ポート]\n"
        "      プログラムのファイルを I/O ボード（Arduino、micro:bit）に転送する。ボードは\n"
        "      その後、パソコンなしでプログラムを動かす。\n"
        "  zekotrans --flash [ポート]\n"
        "      ボードにファームウェアを書き込む（ボード 1 台につき 1 回）。MICROBIT ドライブ\n"
        "      があってポートの指定がなければ、zekoboard-microbit.hex をそこにコピーする。\n"
        "      そのほかは zekoboard.hex を avrdude で書き込む。\n"
        "  zekotrans --simulate [ファイル]\n"
        "      Arduino なしで、画面の上の模擬ボードにファームウェアを動かす（simavr）。\n"
        "      ファイルがあれば、まずそれを模擬ボードに転送する。\n"
        "\n"
        "オプション:\n"
        "  --port=ポート   ボードのシリアルポート（例 /dev/ttyACM1）。ないときは\n"
        "                  つながっている micro:bit、/dev/ttyACM*, /dev/ttyUSB* から\n"
        "                  答えたボードを使う。\n"
        "  --flash         ファームウェアを書き込む。\n"
        "  --simulate      模擬ボードを使う。\n"
        "  -h, --help      この説明を表示する。\n");
}
