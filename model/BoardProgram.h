#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// A program turned into the compact image the board stores and runs by itself: one record per
// line, behind a version byte and ahead of a checksum (firmware/board_format.h). The board
// runs the lines with the same meaning and timing as the desktop interpreter.
struct BoardProgram {
    QByteArray image; // empty when the program was refused
    int badLine = -1; // index of the line the board cannot run, or -1
    QString message;  // why it was refused, in Japanese, naming the line

    bool ok() const { return !image.isEmpty(); }
};

// Checks every line and builds the image; the first line the board cannot run (a my-command,
// a text outside the vocabulary, a number out of range) refuses the whole program.
BoardProgram CompileBoardProgram(const QStringList& lines);
