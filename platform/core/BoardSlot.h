#pragma once
#include "platform/core/FirmataBoard.h"
#include "platform/core/IoBoard.h"
#include "platform/core/Microbit.h"
#include "platform/core/SimulatedBoard.h"
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class Messages;

// What a choice names; device is what follows "parport:", "firmata:" or "microbit:" ("" for
// none).
enum class BoardKind { Simulated, Parport, Firmata, Microbit, Auto, Unknown };
BoardKind BoardKindOf(const QString& choice, QString* device = nullptr);

// What a slot needs to open a board besides the choice.
struct BoardOptions {
    FirmataPins pins;
    // Where "firmata" looks for ttyACM* and ttyUSB* ports.
    QString deviceFolder = QStringLiteral("/dev");
    // The serial ports of the micro:bits plugged in, for "microbit" and "auto".
    std::function<QStringList()> microbitPorts = Microbit::ConnectedPorts;
};

// The I/O board the interpreter holds on to for the whole session, standing for a real board
// that may fail. It passes the two port calls to the real board in use; when that board cannot
// be opened or goes away during a run, one error message says so and the simulated board takes
// over at once, keeping the output word, so the run goes on with its lamps. reconnect() tries
// the real board again (the Options menu's "ボードを接続し直す").
//
// Choices, as for OpenBoard: "" or "sim", "parport", "parport:/dev/parportN", "firmata" (the
// first ttyACM or ttyUSB port that answers as a Firmata board), "firmata:/dev/ttyACM0",
// "microbit" (the first micro:bit plugged in, by its USB ids), "microbit:/dev/ttyACM0", "auto"
// (a micro:bit plugged in, else as "firmata").
class BoardSlot : public QObject, public IoBoard {
    Q_OBJECT
public:
    BoardSlot(const QString& choice, Messages& messages, const BoardOptions& options = {},
              QObject* parent = nullptr);
    ~BoardSlot() override;

    void OutputWord(quint16 port, quint16 value) override;
    quint16 InputWord(quint16 port) override;

    // Closes the real board and opens the choice again: true when a real board is in use
    // afterwards. A failure gives its one message, as at the start. The board is given the
    // output word the lamps show.
    bool reconnect();
    // The simulated board while it is the one in use (the choice, or the stand-in after a
    // failure); nullptr while a real board is in use.
    SimulatedBoard* simulated();
    // The board in use, for the window: "シミュレーション", "プリンタポート", "USB " or
    // "micro:bit " and the port, such as "USB /dev/ttyACM0".
    QString description() const;
    QString choice() const { return choice_; }
    // The real board in use, or nullptr.
    IoBoard* hardware() { return hardware_.get(); }

    // The ports of the ttyACM and ttyUSB kind in folder, in the order they are tried.
    static QStringList FirmataCandidates(const QString& folder);

signals:
    // The board in use changed: the real one failed, or a reconnect ended.
    void boardChanged();

private:
    void open();
    std::unique_ptr<IoBoard> openFirmata(const QString& device, QString& why,
                                         bool microbit = false);
    void openFirstFirmata();
    void openFirstMicrobit(bool orFirmata);
    void dropFailedHardware();
    void tellTakesOver(const QString& what);

    QString choice_;
    Messages& messages_;
    BoardOptions options_;
    std::unique_ptr<IoBoard> hardware_;
    QString hardwareName_;
    SimulatedBoard simulated_; // keeps the output word even while the real board is in use
    quint16 outputPort_ = 888;
};

// For the window, whatever board it holds (a slot, or a board given by a test):
// the simulated board in use, whose input the pupil switches with the mouse, or nullptr;
SimulatedBoard* SimulatedBoardIn(IoBoard& board);
// the description of the board in use ("シミュレーション", "プリンタポート", "USB /dev/ttyACM0",
// "micro:bit /dev/ttyACM0");
QString BoardDescription(IoBoard& board);
// tries the real board again; false when the board is not a slot or no real board answered.
bool ReconnectBoard(IoBoard& board);
