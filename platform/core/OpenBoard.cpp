/*
 * Turns a board choice into an IoBoard: the simulated choice gives a SimulatedBoard directly,
 * every other choice a BoardSlot. The two-argument form first reads the Firmata pin mapping from
 * the settings.
 */
#include "platform/core/OpenBoard.h"
#include "platform/core/BoardSlot.h"
#include "platform/core/Messages.h"
#include "platform/core/SimulatedBoard.h"
#include <QSettings>
#include <QStringList>

std::unique_ptr<IoBoard> OpenBoard(const QString& choice, Messages& messages) {
    BoardOptions options;
    const BoardKind kind = BoardKindOf(choice);
    // The settings are read only for choices that may end with a Firmata board; the other choices
    // keep the default options.
    if (kind == BoardKind::Firmata || kind == BoardKind::Auto) {
        QSettings settings(QStringLiteral("zeko"), QStringLiteral("zeko"));
        QString problem;
        options.pins = FirmataPins::fromSettings(settings, &problem);
        // A bad setting is reported once and the values fromSettings returned are kept; opening
        // goes on.
        if (!problem.isEmpty())
            messages.show(
                Messages::Icon::Error, QStringLiteral("エラー"),
                QStringLiteral("設定 %1 が正しくないので、決まりの値を使います。").arg(problem));
    }
    return OpenBoard(choice, messages, options);
}

std::unique_ptr<IoBoard> OpenBoard(const QString& choice, Messages& messages,
                                   const BoardOptions& options) {
    if (BoardKindOf(choice) == BoardKind::Simulated)
        return std::make_unique<SimulatedBoard>();
    // Unknown choices land here as well; the BoardSlot is given them as they are.
    return std::make_unique<BoardSlot>(choice, messages, options);
}

QString BoardChoiceFromArguments(const QStringList& arguments) {
    const QString option = QStringLiteral("--board=");
    QString choice;
    // For {"--board=sim", "--board=parport"} the result is "parport"; "--board=" alone gives "",
    // the same as no argument.
    for (const QString& a : arguments)
        if (a.startsWith(option))
            choice = a.mid(option.size()); // the last one counts
    return choice;
}
