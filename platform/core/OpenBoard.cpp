#include "platform/core/OpenBoard.h"
#include "platform/core/Messages.h"
#include "platform/core/ParportBoard.h"
#include "platform/core/SimulatedBoard.h"
#include <QStringList>

namespace {
const QString ParportPrefix = QStringLiteral("parport");

void tellSimulatedTakesOver(Messages& messages, const QString& what) {
    messages.show(Messages::Icon::Error, QStringLiteral("エラー"),
                  QStringLiteral("入・出力ボード %1 を開けませんでした。\r\n\r\n"
                                 "画面上のボード（シミュレーション）で続けます。")
                      .arg(what));
}
} // namespace

std::unique_ptr<IoBoard> OpenBoard(const QString& choice, Messages& messages) {
    const QString c = choice.trimmed();
    if (c.isEmpty() || c == QStringLiteral("sim") || c == QStringLiteral("simulated"))
        return std::make_unique<SimulatedBoard>();
    if (c == ParportPrefix || c.startsWith(ParportPrefix + QLatin1Char(':'))) {
        QString device = c.mid(ParportPrefix.size() + 1);
        if (device.isEmpty())
            device = QStringLiteral("/dev/parport0");
        auto board = std::make_unique<ParportBoard>(device);
        if (board->isOpen())
            return board;
        tellSimulatedTakesOver(messages, device + QStringLiteral("（") + board->error() +
                                             QStringLiteral("）"));
        return std::make_unique<SimulatedBoard>();
    }
    tellSimulatedTakesOver(messages, QStringLiteral("「%1」").arg(c));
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
