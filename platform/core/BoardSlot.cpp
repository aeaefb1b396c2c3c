/*
 * Opens the input/output board a choice string names and stands in front of it as one IoBoard.
 * Each write also goes to a SimulatedBoard, so when no hardware opens, or a Firmata board drops
 * out, the simulated board carries on with the last output and answers reads. Opening happens in
 * the constructor and again in reconnect; a failure shows an error through messages_ and leaves
 * hardware_ empty. boardChanged follows a dropped board and each reconnect.
 */
#include "platform/core/BoardSlot.h"
#include "platform/core/Messages.h"
#include "platform/core/ParportBoard.h"
#include <QDir>
#include <QRegularExpression>
#include <algorithm>

namespace {
// The closing sentence of each failure message, saying the on-screen simulated board continues.
const QString TakesOver = QStringLiteral("画面上のボード（シミュレーション）で続けます。");
} // namespace

// The choice is trimmed; "", "sim" and "simulated" mean simulated. A prefix alone or followed by
// ':' picks a kind, the rest becoming the device: "firmata:/dev/ttyACM1" gives Firmata with
// "/dev/ttyACM1", "parport" an empty device, "firmatax" Unknown.
BoardKind BoardKindOf(const QString& choice, QString* device) {
    const QString c = choice.trimmed();
    if (c.isEmpty() || c == QStringLiteral("sim") || c == QStringLiteral("simulated"))
        return BoardKind::Simulated;
    if (c == QStringLiteral("auto"))
        return BoardKind::Auto;
    const std::pair<QString, BoardKind> prefixes[] = {
        {QStringLiteral("parport"), BoardKind::Parport},
        {QStringLiteral("firmata"), BoardKind::Firmata},
        {QStringLiteral("microbit"), BoardKind::Microbit}};
    for (const auto& [prefix, kind] : prefixes) {
        if (c == prefix || c.startsWith(prefix + QLatin1Char(':'))) {
            if (device)
                *device = c.mid(prefix.size() + 1);
            return kind;
        }
    }
    return BoardKind::Unknown;
}

BoardSlot::BoardSlot(const QString& choice, Messages& messages, const BoardOptions& options,
                     QObject* parent)
    : QObject(parent), choice_(choice.trimmed()), messages_(messages), options_(options) {
    open();
}

BoardSlot::~BoardSlot() = default;

void BoardSlot::tellTakesOver(const QString& what) {
    messages_.show(Messages::Icon::Error, QStringLiteral("エラー"),
                   QStringLiteral("入・出力ボード %1 を開けませんでした。\r\n\r\n").arg(what) +
                       TakesOver);
}

void BoardSlot::open() {
    QString device;
    switch (BoardKindOf(choice_, &device)) {
    case BoardKind::Simulated:
        return;
    case BoardKind::Parport: {
        if (device.isEmpty())
            device = QStringLiteral("/dev/parport0");
        auto board = std::make_unique<ParportBoard>(device);
        if (!board->isOpen()) {
            tellTakesOver(device + QStringLiteral("（") + board->error() + QStringLiteral("）"));
            return;
        }
        hardware_ = std::move(board);
        hardwareName_ = QStringLiteral("プリンタポート");
        return;
    }
    case BoardKind::Firmata: {
        // Without a device the device folder is searched; with one, only that port is tried.
        if (device.isEmpty()) {
            openFirstFirmata();
            return;
        }
        QString why;
        hardware_ = openFirmata(device, why);
        if (!hardware_)
            tellTakesOver(device + QStringLiteral("（") + why + QStringLiteral("）"));
        return;
    }
    case BoardKind::Microbit: {
        if (device.isEmpty()) {
            openFirstMicrobit(false);
            return;
        }
        QString why;
        hardware_ = openFirmata(device, why, true);
        if (!hardware_)
            tellTakesOver(device + QStringLiteral("（") + why + QStringLiteral("）"));
        return;
    }
    // Auto tries micro:bit ports first, then the Firmata candidates.
    case BoardKind::Auto:
        openFirstMicrobit(true);
        return;
    case BoardKind::Unknown:
        tellTakesOver(QStringLiteral("「%1」").arg(choice_));
        return;
    }
}

// On failure why holds the board's error, nullptr comes back and hardwareName_ keeps its old
// value.
std::unique_ptr<IoBoard> BoardSlot::openFirmata(const QString& device, QString& why,
                                                bool microbit) {
    // The micro:bit's firmware has the pins of this system's own firmware, at its own speed.
    FirmataPins pins = options_.pins;
    if (microbit) {
        pins = FirmataPins();
        pins.baud = Microbit::Baud;
    }
    auto board = std::make_unique<FirmataBoard>(device, pins);
    if (!board->open()) {
        why = board->error();
        return nullptr;
    }
    // Told from inside the port's error report: the board is dropped once that is over.
    board->onFailed = [this] {
        QMetaObject::invokeMethod(
            this, [this] { dropFailedHardware(); }, Qt::QueuedConnection);
    };
    hardwareName_ = (microbit ? QStringLiteral("micro:bit ") : QStringLiteral("USB ")) + device;
    return board;
}

// The first micro:bit plugged in that answers; with orFirmata, when none does, the first
// Firmata board.
void BoardSlot::openFirstMicrobit(bool orFirmata) {
    const QStringList ports = options_.microbitPorts ? options_.microbitPorts() : QStringList();
    QStringList tried;
    for (const QString& device : ports) {
        QString why;
        hardware_ = openFirmata(device, why, true);
        if (hardware_)
            return;
        tried.append(device + QStringLiteral("（") + why + QStringLiteral("）"));
    }
    // Here the micro:bit failures go unreported; openFirstFirmata shows its own message if it
    // opens nothing.
    if (orFirmata) {
        openFirstFirmata();
        return;
    }
    // No micro:bit port listed gets its own message; otherwise each port tried is named with its
    // reason.
    if (tried.isEmpty()) {
        messages_.show(Messages::Icon::Error, QStringLiteral("エラー"),
                       QStringLiteral("micro:bit が見つかりませんでした。USB ケーブルで"
                                      "つないでください。\r\n\r\n") +
                           TakesOver);
        return;
    }
    tellTakesOver(tried.join(QStringLiteral("、")));
}

void BoardSlot::openFirstFirmata() {
    const QStringList candidates = FirmataCandidates(options_.deviceFolder);
    QStringList tried;
    for (const QString& device : candidates) {
        QString why;
        hardware_ = openFirmata(device, why);
        if (hardware_)
            return;
        tried.append(device + QStringLiteral("（") + why + QStringLiteral("）"));
    }
    if (tried.isEmpty()) {
        messages_.show(Messages::Icon::Error, QStringLiteral("エラー"),
                       QStringLiteral("USB の入・出力ボード（%1/ttyACM*、%1/ttyUSB*）が"
                                      "見つかりませんでした。\r\n\r\n")
                               .arg(options_.deviceFolder) +
                           TakesOver);
        return;
    }
    tellTakesOver(tried.join(QStringLiteral("、")));
}

QStringList BoardSlot::FirmataCandidates(const QString& folder) {
    // ttyACM ports first (the boards' own USB), then USB-serial adapters; by number, so that
    // ttyACM10 comes after ttyACM2.
    static const QRegularExpression name(QStringLiteral("^tty(ACM|USB)(\\d+)$"));
    struct Port {
        bool usb;
        int number;
        QString path;
    };
    QList<Port> ports;
    const QDir dir(folder);
    // QDir::System is needed because device nodes are not regular files.
    for (const QString& entry : dir.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch m = name.match(entry);
        if (m.hasMatch())
            ports.append({m.captured(1) == QStringLiteral("USB"), m.captured(2).toInt(),
                          dir.filePath(entry)});
    }
    // false sorts first: ttyUSB0, ttyACM10, ttyACM2 come out as ttyACM2, ttyACM10, ttyUSB0.
    std::sort(ports.begin(), ports.end(), [](const Port& a, const Port& b) {
        return std::tie(a.usb, a.number) < std::tie(b.usb, b.number);
    });
    QStringList out;
    for (const Port& p : ports)
        out.append(p.path);
    return out;
}

// Acts only on a FirmataBoard that reports failure; other hardware and a working Firmata board
// stay.
void BoardSlot::dropFailedHardware() {
    auto* firmata = dynamic_cast<FirmataBoard*>(hardware_.get());
    if (!firmata || !firmata->failed())
        return;
    const QString name = hardwareName_;
    hardware_.reset();
    emit boardChanged();
    messages_.show(Messages::Icon::Error, QStringLiteral("エラー"),
                   QStringLiteral("入・出力ボード（%1）との接続が切れました。\r\n\r\n").arg(name) +
                       TakesOver);
}

void BoardSlot::OutputWord(quint16 port, quint16 value) {
    // The port and the simulated board keep the last write so reconnect can replay it to new
    // hardware.
    outputPort_ = port;
    simulated_.OutputWord(port, value);
    if (hardware_)
        hardware_->OutputWord(port, value);
    dropFailedHardware();
}

quint16 BoardSlot::InputWord(quint16 port) {
    if (hardware_) {
        // If this read made the board fail, it is dropped at once and the simulated board answers
        // the same read.
        const quint16 value = hardware_->InputWord(port);
        dropFailedHardware();
        if (hardware_)
            return value;
    }
    return simulated_.InputWord(port);
}

bool BoardSlot::reconnect() {
    hardware_.reset(); // the port is free again before it is opened anew
    open();
    // New hardware starts with the last word written, on the last port written.
    if (hardware_)
        hardware_->OutputWord(outputPort_, simulated_.outputWord());
    dropFailedHardware();
    emit boardChanged();
    // boardChanged is emitted whether or not a board came back.
    return hardware_ != nullptr;
}

SimulatedBoard* BoardSlot::simulated() {
    // Null while hardware is open: the simulated board is offered only when it is the one
    // answering.
    return hardware_ ? nullptr : &simulated_;
}

QString BoardSlot::description() const {
    return hardware_ ? hardwareName_ : QStringLiteral("シミュレーション");
}

// A slot gives its simulated board only without hardware; another board is returned only if it is
// itself a SimulatedBoard.
SimulatedBoard* SimulatedBoardIn(IoBoard& board) {
    if (auto* slot = dynamic_cast<BoardSlot*>(&board))
        return slot->simulated();
    return dynamic_cast<SimulatedBoard*>(&board);
}

QString BoardDescription(IoBoard& board) {
    if (auto* slot = dynamic_cast<BoardSlot*>(&board))
        return slot->description();
    if (dynamic_cast<ParportBoard*>(&board))
        return QStringLiteral("プリンタポート");
    if (auto* firmata = dynamic_cast<FirmataBoard*>(&board))
        return QStringLiteral("USB ") + firmata->device();
    return QStringLiteral("シミュレーション");
}

bool ReconnectBoard(IoBoard& board) {
    // Only a BoardSlot can reconnect; any other board gives false.
    auto* slot = dynamic_cast<BoardSlot*>(&board);
    return slot && slot->reconnect();
}
