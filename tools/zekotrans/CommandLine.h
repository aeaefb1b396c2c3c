#pragma once
#include <QString>
#include <QStringList>

// What zekotrans was asked to do.
struct TransCommand {
    enum class Mode { Transfer, Flash, Simulate, Help, Wrong };
    Mode mode = Mode::Transfer;
    QString file;  // the program file (a transfer, and a simulation that starts with one)
    QString port;  // the serial port named, or "" to look for the board
    QString error; // for Wrong: what is wrong, in Japanese
};

// Reads the arguments after the program's name.
TransCommand ParseTransCommand(const QStringList& arguments);
// The option list --help prints.
QString TransHelpText();
