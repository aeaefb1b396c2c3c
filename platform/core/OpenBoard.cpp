#include "platform/core/OpenBoard.h"
#include "platform/core/BoardSlot.h"
#include "platform/core/Messages.h"
#include "platform/core/SimulatedBoard.h"
#include <QSettings>
#include <QStringList>

namespace {
bool isSimulated(const QString& choice) {
    return choice.isEmpty() || choice == QStringLiteral("sim") ||
           choice == QStringLiteral("simulated");
}
bool isHardware(const QString& choice) {
    for (const QString& prefix : {QStringLiteral("parport"), QStringLiteral("firmata")})
        if (choice == prefix || choice.startsWith(prefix + QLatin1Char(':')))
            return true;
    return false;
}
} // namespace

std::unique_ptr<IoBoard> OpenBoard(const QString& choice, Messages& messages) {
    BoardOptions options;
    if (choice.trimmed().startsWith(QStringLiteral("firmata"))) {
        QSettings settings(QStringLiteral("zeko"), QStringLiteral("zeko"));
        QString problem;
        options.pins = FirmataPins::fromSettings(settings, &problem);
        if (!problem.isEmpty())
            messages.show(
                Messages::Icon::Error, QStringLiteral("エラー"),
                QStringLiteral("設定 %1 が正しくないので、決まりの値を使います。").arg(problem));
    }
    return OpenBoard(choice, messages, options);
}

std::unique_ptr<IoBoard> OpenBoard(const QString& choice, Messages& messages,
                                   const BoardOptions& options) {
    const QString c = choice.trimmed();
    if (isSimulated(c))
        return std::make_unique<SimulatedBoard>();
    if (isHardware(c))
        return std::make_unique<BoardSlot>(c, messages, options);
    // An unknown choice: the slot's message, and nothing to connect to again.
    BoardSlot unknown(c, messages, options);
    return std::make_unique<SimulatedBoard>();
}

QString BoardChoiceFromArguments(const QStringList& arguments) {
    const QString option = QStringLiteral("--board=");
    QString choice;
    for (const QString& a : arguments)
        if (a.startsWith(option))
            choice = a.mid(option.size()); // the last one counts
    return choice;
}
