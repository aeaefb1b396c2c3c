#include "platform/core/FirmataBoard.h"
#include <QElapsedTimer>
#include <QSet>
#include <QSettings>
#include <QStringList>

using namespace Firmata;

namespace {
constexpr int MaxPin = MaxPorts * PinsPerPort - 1;
// A board still starting may miss the first query; ask again this often.
constexpr int QueryEveryMs = 1000;

int portOf(int pin) {
    return pin / PinsPerPort;
}
quint8 maskOf(int pin) {
    return quint8(1u << (pin % PinsPerPort));
}

// A list written as 2,3,4 comes back from an INI file as a list of texts, a quoted one as a
// single text; both read the same.
QString listValue(const QVariant& v) {
    return v.toStringList().join(QLatin1Char(','));
}
} // namespace

FirmataPins FirmataPins::fromSettings(QSettings& settings, QString* problem) {
    FirmataPins pins;
    QStringList wrong;
    const auto key = [](const char* name) {
        return QStringLiteral("board/") + QLatin1String(name);
    };

    if (settings.contains(key("firmata_outputs"))) {
        QList<int> outputs;
        QSet<int> seen;
        bool ok = true;
        for (const QString& part : listValue(settings.value(key("firmata_outputs")))
                                       .split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool isNumber = false;
            const int pin = part.trimmed().toInt(&isNumber);
            ok = ok && isNumber && pin >= 0 && pin <= MaxPin && !seen.contains(pin);
            seen.insert(pin);
            outputs.append(pin);
        }
        if (ok && outputs.size() == 8)
            pins.outputs = outputs;
        else
            wrong.append(key("firmata_outputs"));
    }
    if (settings.contains(key("firmata_input"))) {
        bool ok = false;
        const int pin = settings.value(key("firmata_input")).toString().trimmed().toInt(&ok);
        if (ok && pin >= 0 && pin <= MaxPin)
            pins.input = pin;
        else
            wrong.append(key("firmata_input"));
    }
    if (pins.outputs.contains(pins.input)) { // one pin cannot be both: the standard wiring
        const FirmataPins standard;
        pins.outputs = standard.outputs;
        pins.input = standard.input;
        wrong.append(key("firmata_outputs") + QStringLiteral("・") + key("firmata_input"));
    }
    pins.inputActiveLow =
        settings.value(key("firmata_input_active_low"), pins.inputActiveLow).toBool();
    pins.inputPullup = settings.value(key("firmata_input_pullup"), pins.inputPullup).toBool();
    if (settings.contains(key("firmata_handshake_ms"))) {
        bool ok = false;
        const int ms = settings.value(key("firmata_handshake_ms")).toInt(&ok);
        if (ok && ms > 0 && ms <= 60000)
            pins.handshakeMs = ms;
        else
            wrong.append(key("firmata_handshake_ms"));
    }
    if (problem)
        *problem = wrong.join(QStringLiteral("、"));
    return pins;
}

FirmataBoard::FirmataBoard(const QString& device, const FirmataPins& pins, QObject* parent)
    : QObject(parent), device_(device), pins_(pins) {
    // Until the board reports, the input reads OFF.
    if (pins_.inputActiveLow)
        reported_[size_t(portOf(pins_.input))] |= maskOf(pins_.input);
    port_.setPortName(device);
    connect(&port_, &QSerialPort::readyRead, this, &FirmataBoard::readAvailable);
    connect(&port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        if (ready_ && e != QSerialPort::NoError && e != QSerialPort::TimeoutError)
            fail(port_.errorString());
    });
}

FirmataBoard::~FirmataBoard() {
    // The port closes with the object; nothing may be told any more.
    onFailed = nullptr;
    port_.disconnect(this);
}

QString FirmataBoard::openErrorText(QSerialPort::SerialPortError error, const QString& detail) {
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("装置がありません");
    case QSerialPort::PermissionError:
        return QStringLiteral("使う権限がありません。このアカウントを dialout "
                              "グループに入れてから、ログインし直してください");
    case QSerialPort::OpenError:
        return QStringLiteral("ほかのプログラムが使っています");
    case QSerialPort::UnsupportedOperationError:
        return QStringLiteral("シリアルポートではありません");
    default:
        return detail;
    }
}

bool FirmataBoard::open() {
    port_.setBaudRate(pins_.baud);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!port_.open(QIODevice::ReadWrite)) {
        error_ = openErrorText(port_.error(), port_.errorString());
        return false;
    }

    // A board that resets on opening announces its version by itself once it has started; one
    // that does not answers the query.
    QElapsedTimer timer;
    timer.start();
    qint64 lastQuery = -QueryEveryMs;
    while (!answered_) {
        const qint64 left = pins_.handshakeMs - timer.elapsed();
        if (left <= 0) {
            error_ = QStringLiteral("%1 秒待ってもボードの返事がありません。StandardFirmata "
                                    "が書き込まれたボードか確かめてください")
                         .arg(pins_.handshakeMs / 1000.0);
            port_.close();
            return false;
        }
        if (timer.elapsed() - lastQuery >= QueryEveryMs) {
            lastQuery = timer.elapsed();
            port_.write(versionQuery());
            port_.flush();
        }
        if (port_.waitForReadyRead(int(qMin<qint64>(left, 50))) || port_.bytesAvailable() > 0)
            readAvailable();
        if (port_.error() != QSerialPort::NoError && port_.error() != QSerialPort::TimeoutError) {
            error_ = QStringLiteral("ボードとの通信が途中で切れました");
            port_.close();
            return false;
        }
        port_.clearError();
    }

    ready_ = true;
    send(setupMessages());
    return !failed_;
}

QByteArray FirmataBoard::setupMessages() const {
    QByteArray setup;
    for (int pin : pins_.outputs)
        setup += setPinModeMessage(pin, PinMode::Output);
    setup += setPinModeMessage(pins_.input, pins_.inputPullup ? PinMode::Pullup : PinMode::Input);
    setup += reportDigitalMessage(portOf(pins_.input), true);
    return setup;
}

bool FirmataBoard::input() const {
    const bool high = reported_[size_t(portOf(pins_.input))] & maskOf(pins_.input);
    return high != pins_.inputActiveLow;
}

void FirmataBoard::OutputWord(quint16 port, quint16 value) {
    lastPort_ = port;
    lastOutput_ = value;
    if (!ready_ || failed_)
        return;
    std::array<int, MaxPorts> wanted; // the pins of each port that holds outputs, or -1
    wanted.fill(-1);
    for (int n = 0; n < pins_.outputs.size(); ++n) {
        int& bits = wanted[size_t(portOf(pins_.outputs[n]))];
        bits = qMax(bits, 0);
        if (value & (1u << n))
            bits |= maskOf(pins_.outputs[n]);
    }
    QByteArray bytes;
    for (int p = 0; p < MaxPorts; ++p) {
        if (wanted[size_t(p)] >= 0 && sent_[size_t(p)] != quint8(wanted[size_t(p)])) {
            sent_[size_t(p)] = quint8(wanted[size_t(p)]);
            bytes += digitalPortMessage(p, *sent_[size_t(p)]);
        }
    }
    if (!bytes.isEmpty())
        send(bytes);
}

quint16 FirmataBoard::InputWord(quint16) {
    if (ready_ && !failed_) {
        // Whatever has arrived since the last event pass; never waits.
        port_.waitForReadyRead(0);
        readAvailable();
    }
    return input() ? quint16(128 | 4) : quint16(0);
}

void FirmataBoard::readAvailable() {
    if (port_.isOpen())
        take(parser_.feed(port_.readAll()));
}

void FirmataBoard::take(const QList<Message>& messages) {
    for (const Message& m : messages) {
        if (m.type == Message::Type::Version) {
            major_ = m.major;
            minor_ = m.minor;
            answered_ = true;
            if (ready_ && !failed_)
                restoreAfterReset();
        } else if (m.type == Message::Type::Digital && m.channel < MaxPorts) {
            reported_[size_t(m.channel)] = quint8(m.value);
        }
    }
}

// A board that announces its version again has started anew (its reset button, a brown-out)
// and forgotten its pins: they are set up again and given the outputs the lamps show.
void FirmataBoard::restoreAfterReset() {
    send(setupMessages());
    sent_.fill(std::nullopt);
    OutputWord(lastPort_, lastOutput_);
}

void FirmataBoard::send(const QByteArray& bytes) {
    // Written at once: the board follows the line that runs, not the next event pass. A write
    // that fails reports through errorOccurred.
    port_.write(bytes);
    port_.flush();
}

void FirmataBoard::fail(const QString& why) {
    if (failed_)
        return;
    failed_ = true;
    error_ = why;
    // Closed from the event loop, not inside the port's own error report; the port calls do
    // nothing from now on.
    QMetaObject::invokeMethod(
        this, [this] { port_.close(); }, Qt::QueuedConnection);
    if (onFailed)
        onFailed();
}
