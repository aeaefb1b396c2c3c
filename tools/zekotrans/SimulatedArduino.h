#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;
struct avr_t;
struct avr_irq_t;

// This project's firmware on a simulated ATmega328P (simavr), in real time, for a class without
// an Arduino. Its serial line is a pseudo-terminal that a transfer opens as it opens a USB
// port; outputs 1 to 8 (pins 2 to 9) come out as a signal, and the input (pin 10, a button to
// ground) is set from outside. The EEPROM, and so the stored program, lasts as long as the
// object.
class SimulatedArduino : public QObject {
    Q_OBJECT
public:
    explicit SimulatedArduino(QObject* parent = nullptr);
    ~SimulatedArduino() override;

    // Loads the firmware (the Intel hex file a real board is written with) and starts it; false,
    // with error() saying why, when it cannot.
    bool start(const QString& hexFile);
    QString error() const { return error_; }
    // The serial port a transfer opens, e.g. /dev/pts/5.
    QString portName() const { return portName_; }

    quint8 outputs() const { return outputs_; }
    // The board's own clock in milliseconds, counted in the processor's cycles: it runs at the
    // board's pace, which falls behind the real clock when the computer is busy.
    quint64 boardMs() const;
    bool input() const { return inputOn_; }
    void setInput(bool on);
    // The reset button: the firmware starts again, and with it the stored program.
    void reset();

signals:
    void outputsChanged(quint8 word);

private:
    struct PinSlot {
        SimulatedArduino* self;
        int bit;
    };
    static void onByte(avr_irq_t*, uint32_t value, void* param);
    static void onXon(avr_irq_t*, uint32_t, void* param);
    static void onXoff(avr_irq_t*, uint32_t, void* param);
    static void onPin(avr_irq_t*, uint32_t value, void* param);

    bool openLine();
    void wireInput();
    void readLine();
    void feed();
    void runToNow();
    void fail(const QString& why);

    avr_t* avr_ = nullptr;
    avr_irq_t* uartIn_ = nullptr;
    avr_irq_t* inputPin_ = nullptr;
    PinSlot pins_[8];
    int master_ = -1;
    int slave_ = -1; // held open, so that the line stays up between two transfers
    QString portName_;
    QSocketNotifier* notifier_ = nullptr;
    QList<quint8> toBoard_;
    QByteArray fromBoard_;
    bool xoff_ = false;
    quint8 outputs_ = 0;
    bool inputOn_ = false;
    QElapsedTimer real_;
    quint64 cycleAtStart_ = 0;
    QTimer ticker_;
    QString error_;
};
