#pragma once
#include <QString>
#include <memory>

class IoBoard;
class Messages;
struct BoardOptions;

// Opens the board named by choice, from the command line (--board=...) or the setting
// board/device:
//   "" or "sim"                  the simulated board on the screen (the default)
//   "parport"                    the printer port /dev/parport0
//   "parport:/dev/parportN"      that printer port device
//   "firmata"                    the first /dev/ttyACM*, /dev/ttyUSB* answering as Firmata
//   "firmata:/dev/ttyACM0"       the Firmata board on that port
//   "microbit"                   the first micro:bit plugged in (by its USB ids), at 115200 baud
//   "microbit:/dev/ttyACM0"      the micro:bit on that port
//   "auto"                       a micro:bit plugged in, else as "firmata"
// The simulated choice gives a SimulatedBoard; any other comes in a BoardSlot, which stands in
// with the simulated board when the board cannot be opened (or the choice is unknown) or goes
// away, and can try again; each failure shows one error message. The result is never null;
// the functions of BoardSlot.h (SimulatedBoardIn, BoardDescription, ReconnectBoard) work on
// whatever it is.
// The Firmata pin mapping comes from the settings of "zeko" (see FirmataPins::fromSettings).
std::unique_ptr<IoBoard> OpenBoard(const QString& choice, Messages& messages);
// The same with the options given (tests: the pins, a short handshake, the device folder).
std::unique_ptr<IoBoard> OpenBoard(const QString& choice, Messages& messages,
                                   const BoardOptions& options);

// The value of a "--board=..." argument among the program's arguments, or "".
QString BoardChoiceFromArguments(const QStringList& arguments);
