// A loop that runs for an hour of virtual time keeps its stack depth and its memory.
#include "interp_helper.h"
#include <QFile>
#include <QtTest>

namespace {
// Resident memory in kB, from the kernel's view of this process; 0 where it cannot be read.
qint64 residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

struct Minute {
    quintptr lowestStack = ~quintptr(0);
    int rows = -1;
    int entries = -1;
    int jumps = -1;
    qint64 residentKb = 0;
};
} // namespace

class tst_longrun : public QObject {
    Q_OBJECT
private slots:
    void jumpToItselfForAnHour();
};

void tst_longrun::jumpToItselfForAnHour() {
    Rig rig;
    rig.load({Line::jump(1)});
    constexpr int Steps = 36000;
    constexpr qint32 Minute_ = 60 * 1000;
    int steps = 0;
    int lastRow = -1;
    Minute first, last;
    rig.pump.onPass = [&] {
        // One step is one selection of row 0; the log itself must not grow the test.
        steps += int(rig.view.selections.size());
        rig.view.selections.clear();
        rig.view.writes.clear();
        rig.board.writes.clear();
        if (rig.session.StopRequested)
            return; // the end of the run is no longer the loop
        if (steps >= Steps) {
            rig.requestStop();
            return;
        }
        volatile char marker = 0;
        const quintptr depth = quintptr(&marker);
        const qint32 t = rig.pump.elapsed();
        Minute* m =
            t < Minute_ ? &first : (steps >= Steps - 500 ? &last /* the last minute */ : nullptr);
        if (!m)
            return;
        m->lowestStack = std::min(m->lowestStack, depth);
        m->rows = rig.view.rowCount();
        m->entries = rig.store.count();
        m->jumps = int(rig.interp.lineJumps().size());
        m->residentKb = residentKb();
        lastRow = rig.view.currentIndex();
    };
    rig.run();

    QVERIFY(steps >= Steps);
    QVERIFY(rig.elapsed() >= 3600 * 1000); // 120 virtual ms a step
    QCOMPARE(lastRow, 0);
    QCOMPARE(last.lowestStack, first.lowestStack);
    QCOMPARE(last.rows, first.rows);
    QCOMPARE(last.entries, first.entries);
    QCOMPARE(last.jumps, first.jumps);
    // Even 16 bytes lost per step would show as over 500 kB here.
    if (first.residentKb > 0)
        QVERIFY2(last.residentKb - first.residentKb < 256,
                 qPrintable(
                     QStringLiteral("%1 kB -> %2 kB").arg(first.residentKb).arg(last.residentKb)));
    QCOMPARE(rig.board.board.outputWord(), quint16(0));
}

QTEST_GUILESS_MAIN(tst_longrun)
#include "tst_longrun.moc"
