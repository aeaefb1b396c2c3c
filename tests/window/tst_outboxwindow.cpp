// The main window and the pupil's outbox: files in it that will not be sent are named in the
// message strip, where the pupil (or the teacher helping) sees them.
#include "network/net/Outbox.h"
#include "platform/core/Messages.h"
#include "platform/core/SimulatedBoard.h"
#include "shell/frmMain.h"
#include "tests/WindowControls.h"
#include <QDir>
#include <QFile>
#include <QtTest>

class tst_outboxwindow : public QObject {
    Q_OBJECT
private slots:
    void skippedFilesAreNamedInTheStrip();
    void cleanup() { QDir(Outbox::DefaultFolder()).removeRecursively(); }
};

// A hand-in left by an earlier run of the format before the index, a link to a device and a
// file that is no hand-in: the window shows at once, and the strip names what is left once
// the outbox has been read.
void tst_outboxwindow::skippedFilesAreNamedInTheStrip() {
    const QString folder = Outbox::DefaultFolder();
    QVERIFY(!folder.isEmpty());
    QDir(folder).removeRecursively();
    {
        Outbox earlier;
        earlier.setFolder(folder);
        QVERIFY(earlier.add(3,
                            {QStringLiteral("まえ"),
                             QString(),
                             {QStringLiteral("出力  1  ON")},
                             QString(),
                             QStringLiteral("left-1")},
                            1000));
    }
    QVERIFY(QFile::remove(QDir(folder).filePath(QLatin1String(Outbox::IndexName))));
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), QDir(folder).filePath("zero.json")));
    QFile notes(QDir(folder).filePath(QStringLiteral("notes.json")));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("メモ");
    notes.close();

    RecordingMessages messages;
    SimulatedBoard board;
    frmMain w(&messages, &board);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE(
        Label(w, QStringLiteral("lblReason"))->text(),
        QStringLiteral(
            "送信待ちの notes.json は送れません（送信待ちのプログラムではありません）ほか 1 件"));
    // Left where they are.
    QVERIFY(QFileInfo(QDir(folder).filePath("zero.json")).isSymLink());
    QVERIFY(QFile::exists(QDir(folder).filePath("notes.json")));
    QVERIFY(QFile::exists(QDir(folder).filePath("left-1.json")));
}

QTEST_MAIN(tst_outboxwindow)
#include "tst_outboxwindow.moc"
