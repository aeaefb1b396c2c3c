#pragma once
#include "tests/TimingPrograms.h"
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QStringList>
#include <QtTest>

// A program file as the editor saves it: code page 932, every line ended by CR LF.
inline void WriteProgram(const QString& path, const QStringList& lines) {
    QStringEncoder cp932("cp932");
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += cp932(line) + "\r\n";
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
}

// The lines of the vocabulary, spelt as the editor stores them: those of the table of programs,
// with a listed time in whole seconds and a my-command of any name.
namespace Line {
using TimingLine::count;
using TimingLine::inputOff;
using TimingLine::jump;
using TimingLine::off;
using TimingLine::on;
using TimingLine::two;
inline QString time(int seconds) {
    return TimingLine::listedTime(seconds);
}
inline QString my(const QString& name) {
    return QStringLiteral("マイ命令  ") + name;
}
} // namespace Line
