#pragma once
#include <QString>
#include <memory>

class IoBoard;
class Messages;

// Opens the board named by choice, from the command line (--board=...) or the setting:
//   "" or "sim"                  the simulated board on the screen (the default)
//   "parport"                    the printer port /dev/parport0
//   "parport:/dev/parportN"      that printer port device
// When the board cannot be opened (or the choice is unknown) one error message says so and the
// simulated board takes over; the result is never null. The simulated board can be recognised
// with dynamic_cast<SimulatedBoard*>.
std::unique_ptr<IoBoard> OpenBoard(const QString& choice, Messages& messages);

// The value of a "--board=..." argument among the program's arguments, or "".
QString BoardChoiceFromArguments(const QStringList& arguments);
