#pragma once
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

// The lines of the vocabulary, spelt as the editor stores them.
namespace Line {
inline QString two(int n) {
    return n < 10 ? QString::number(n) + QLatin1Char(' ') : QString::number(n);
}
inline QString on(int n) {
    return QStringLiteral("出力  %1  ON").arg(n);
}
inline QString off(int n) {
    return QStringLiteral("出力  %1  OFF").arg(n);
}
inline QString time(int seconds) {
    return QStringLiteral("時間  ") + two(seconds) + QStringLiteral(" 秒");
}
inline QString jump(int n) {
    return QStringLiteral("飛べ  ") + two(n) + QStringLiteral("行へ");
}
inline QString count(int times, int target) {
    return QStringLiteral("ｶｳﾝﾀ ") + two(times) + QStringLiteral("回 ") + jump(target);
}
inline QString inputOff(int target) {
    return QStringLiteral("入力 OFF ") + jump(target);
}
inline QString my(const QString& name) {
    return QStringLiteral("マイ命令  ") + name;
}
} // namespace Line
