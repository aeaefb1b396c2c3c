/*
 * Copies the firmware hex onto the micro:bit's drive, then watches that drive on a timer until it
 * has gone away and come back, and reports once through finished. start does the copy and arms the
 * timer only when the copy succeeds. poll runs two waits in turn: gone_ tells which one, and
 * waitedMs_ starts again from zero between them. finish stops the timer before emitting.
 */
#include "tools/zekotrans/MicrobitFlash.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

MicrobitFlash::MicrobitFlash(const QString& hex, const QString& drive, QObject* parent)
    : QObject(parent), hex_(hex), drive_(drive) {
    connect(&timer_, &QTimer::timeout, this, &MicrobitFlash::poll);
}

void MicrobitFlash::start() {
    QFile from(hex_);
    // The copy keeps the hex file's own name and goes to the root of the drive.
    QFile to(QDir(drive_).filePath(QFileInfo(hex_).fileName()));
    if (!from.open(QIODevice::ReadOnly)) {
        finish(false, QStringLiteral("ファームウェア %1 を読めません。").arg(hex_));
        return;
    }
    const QByteArray bytes = from.readAll();
    // Written through to the drive: the interface chip flashes what reaches it.
    if (!to.open(QIODevice::WriteOnly | QIODevice::Truncate) || to.write(bytes) != bytes.size() ||
        !to.flush() || ::fsync(to.handle()) != 0) {
        finish(false, QStringLiteral("%1 ドライブ（%2）に書き込めませんでした。%3")
                          .arg(QFileInfo(drive_).fileName(), drive_, to.errorString()));
        return;
    }
    to.close();
    // With the defaults of 200 ms and 30000 ms, the drive has 150 polls to vanish, then another
    // 150 to return.
    timer_.start(pollMs);
}

void MicrobitFlash::poll() {
    waitedMs_ += pollMs;
    // isDir is false both for a missing path and for one that is not a directory, so either case
    // counts as the drive being away.
    const bool there = QFileInfo(drive_).isDir();
    if (!gone_) {
        if (!there) {
            gone_ = true; // flashing: the chip has taken the drive away
            // The wait for the drive to return is counted from the poll that saw it vanish.
            waitedMs_ = 0;
        } else if (waitedMs_ >= goneWaitMs) {
            finish(false, QStringLiteral("micro:bit がファームウェアを受け取りませんでした。\n"
                                         "USB ケーブルをつなぎ直して、もう一度書き込んで"
                                         "ください。"));
        }
        return;
    }
    if (!there) {
        if (waitedMs_ >= backWaitMs)
            finish(false, QStringLiteral("micro:bit のドライブが戻ってきません。\n"
                                         "USB ケーブルをつなぎ直して、確かめてください。"));
        return;
    }
    // Only FAIL.TXT on the returned drive marks a failed flashing; without it the flashing counts
    // as done.
    QFile fail(QDir(drive_).filePath(QStringLiteral("FAIL.TXT")));
    if (fail.exists()) {
        QString why;
        if (fail.open(QIODevice::ReadOnly))
            why = QString::fromLatin1(fail.readAll()).trimmed();
        finish(false, QStringLiteral("ファームウェアを書き込めませんでした。\n"
                                     "micro:bit の知らせ（FAIL.TXT）: %1")
                          .arg(why));
        return;
    }
    finish(true, QStringLiteral("ファームウェアを書き込みました。"));
}

void MicrobitFlash::finish(bool ok, const QString& message) {
    timer_.stop();
    emit finished(ok, message);
}
