#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The board image compiler (core/BoardProgram.h) for QString: a program turned into the image
// the board stores and runs by itself.
struct BoardProgram {
    QByteArray image; // empty when the program was refused
    int badLine = -1; // index of the line the board cannot run (in badFile), or -1
    QString badFile;  // the my-command file of that line; empty for the program itself
    QString message;  // why it was refused, in Japanese, naming the file or the line

    bool ok() const { return !image.isEmpty(); }
};

// The lines of the my-command file a line names; none, with the reason in Japanese, when the
// file cannot be read.
using MyCommandReader =
    std::function<std::optional<QStringList>(const QString& name, QString* reason)>;

// Checks every line of the program and of the my-commands it calls, and builds the image; the
// first line the board cannot run (a text outside the vocabulary, a number out of range, a
// my-command inside a my-command) refuses the whole program, and so does a program too large
// for the board. fileName names the program in that message; without a reader every
// my-command line is refused.
BoardProgram CompileBoardProgram(const QStringList& lines, const QString& fileName = QString(),
                                 const MyCommandReader& readMyCommand = {});
