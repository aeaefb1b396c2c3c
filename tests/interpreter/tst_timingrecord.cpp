// The timing record of a run in virtual time, against what the board was really told and what
// the interpreter really read, for every program of the shared table.
#include "../TimingPrograms.h"
#include "interp_helper.h"
#include "interpreter/TimingRecord.h"
#include <QTemporaryDir>
#include <QtTest>

class tst_timingrecord : public QObject {
    Q_OBJECT
private slots:
    void table_data();
    void table();
    void rowsAndRuns();
};

namespace {

QString Show(const QList<TimingRecord::Change>& changes) {
    QStringList parts;
    for (const TimingRecord::Change& c : changes)
        parts << QStringLiteral("%1:%2").arg(c.ms).arg(c.level);
    return parts.join(QLatin1Char(' '));
}

// The changes of a list of port calls, from the run's start, with the level each gives.
QList<TimingRecord::Change> Changes(const QList<RecordingBoard::Call>& calls, quint32 start,
                                    const std::function<quint8(quint16)>& level) {
    QList<TimingRecord::Change> out{{0, 0}};
    for (const RecordingBoard::Call& c : calls)
        if (level(c.value) != out.last().level)
            out.append({Clock::diff(c.ms, start), level(c.value)});
    return out;
}

} // namespace

void tst_timingrecord::table_data() {
    QTest::addColumn<int>("row");
    const QList<TimingProgram> table = TimingPrograms();
    for (int i = 0; i < table.size(); ++i)
        QTest::newRow(table.at(i).name) << i;
}

// Every change the board was told and every change of the input the program read, at the
// millisecond; where the table has the changes worked out by hand, exactly those.
void tst_timingrecord::table() {
    QFETCH(int, row);
    const TimingProgram program = TimingPrograms().at(row);
    QTemporaryDir folder;
    QVERIFY(WriteTimingFiles(program, folder.path()));
    Rig rig;
    rig.session.DataFolder = folder.path();
    TimingRecord record;
    rig.interp.setTimingRecord(&record);
    rig.load(program.lines);
    const quint32 start = rig.clock.now();
    for (int at : program.pressesMs) {
        rig.pump.at(at, [&rig] { rig.board.board.setInput(true); });
        rig.pump.at(at + TimingPressMs, [&rig] { rig.board.board.setInput(false); });
    }
    rig.pump.at(program.runMs, [&rig] { rig.requestStop(); });
    rig.run();

    QVERIFY(!record.running());
    QCOMPARE(record.lengthMs(), qint64(Clock::diff(rig.clock.now(), start)));
    const auto outputs = [](quint16 v) { return quint8(v & 0xFF); };
    QCOMPARE(Show(record.outputs()), Show(Changes(rig.board.writes, start, outputs)));
    const auto input = [&rig](quint16 v) { return quint8(rig.interp.InputIsOn(v) ? 1 : 0); };
    QCOMPARE(Show(record.input()), Show(Changes(rig.board.reads, start, input)));
    if (program.expected) {
        QList<TimingRecord::Change> before;
        for (const TimingRecord::Change& c : record.outputs())
            if (c.ms > 0 || c.level != 0)
                before.append(c);
        while (!before.isEmpty() && before.last().ms >= program.runMs)
            before.removeLast();
        QCOMPARE(Show(before), QString::fromLatin1(program.expected));
    }
}

// A row is one output's own steps; a new run forgets the last one, which stays until then.
void tst_timingrecord::rowsAndRuns() {
    using namespace TimingLine;
    Rig rig;
    TimingRecord record;
    rig.interp.setTimingRecord(&record);
    QVERIFY(!record.started());
    rig.load({on(1), on(2), off(1), count(1, 1), off(2)});
    rig.run();
    QCOMPARE(Show(record.outputs()), QStringLiteral("0:0 0:1 120:3 240:2 480:3 720:2 960:0"));
    QCOMPARE(Show(record.row(0)), QStringLiteral("0:0 0:1 240:0 480:1 720:0"));
    QCOMPARE(Show(record.row(1)), QStringLiteral("0:0 120:1 960:0"));
    QCOMPARE(Show(record.row(7)), QStringLiteral("0:0"));
    const qint64 length = record.lengthMs();
    QVERIFY(length >= 960);
    rig.clock.advance(5000);
    QCOMPARE(record.lengthMs(), length);

    const int seen = record.revision();
    rig.load({on(8)});
    rig.run();
    QVERIFY(record.revision() > seen);
    QCOMPARE(Show(record.outputs()), QStringLiteral("0:0 0:128 320:0"));
}

QTEST_GUILESS_MAIN(tst_timingrecord)
#include "tst_timingrecord.moc"
