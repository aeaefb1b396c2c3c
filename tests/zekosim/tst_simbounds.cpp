// The pictures' budgets, met by zekosim itself with the hand-ins a pupil could send at the most:
// every picture of every hostile program, in every format, within its memory (the peak of the
// child process, as the kernel counts it) and far within a time that only a broken budget
// reaches. The figures themselves are the benchmark's (bench_bounds).
#include "pictures/draw/PictureFiles.h"
#include "pictures/draw/TimingChartPainter.h"
#include "sim_helper.h"
#include "tests/ChildUsage.h"
#include "tests/HostilePrograms.h"
#include "tests/TestPaths.h"
#include <QImageReader>
#include <QTemporaryDir>

namespace {

// A picture's budget: the process that draws it (the check's run of a day included) stays
// within this resident memory and takes at most 20 s; the time bound is ten times that, so
// only a broken budget reaches it on a busy machine.
constexpr qint64 MemoryBudgetKiB = 256 * 1024;
constexpr qint64 TimeBoundMs = 200000;
// A drawing of a bounded number of segments is a file of bounded size.
constexpr qint64 LargestFileBytes = 8 * 1024 * 1024;

int PdfPages(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = f.readAll();
    return int(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") +
               bytes.count("/Type /Page ") + bytes.count("/Type /Page/"));
}

} // namespace

class tst_simbounds : public QObject {
    Q_OBJECT
private slots:
    void withinBudget_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("picture"); // flowchart or chart
        QTest::addColumn<QString>("format");
        for (const HostileProgram& p : HostilePrograms())
            for (const char* picture : {"flowchart", "chart"})
                for (const char* format : {"svg", "png", "pdf"}) {
                    QTest::addRow("%s %s %s", p.name, picture, format)
                        << p.lines << QString::fromLatin1(picture) << QString::fromLatin1(format);
                }
    }

    void withinBudget() {
        QFETCH(QStringList, lines);
        QFETCH(QString, picture);
        QFETCH(QString, format);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("p.zkw"));
        WriteProgram(file, lines);
        const QString out = dir.filePath(QStringLiteral("out.") + format);
        const QString errors = dir.filePath(QStringLiteral("errors.txt"));
        const QStringList arguments = picture == QLatin1String("flowchart")
                                          ? QStringList{"--flowchart", file, out}
                                          : QStringList{"--check", "86400", file, "--chart", out};
        const ChildUsage used =
            RunChild(BuildPath(QStringLiteral("zekosim")), arguments, TimeBoundMs, errors);
        QFile errorFile(errors);
        QVERIFY(errorFile.open(QIODevice::ReadOnly));
        const QString said = QString::fromUtf8(errorFile.readAll());
        qInfo("%s: %lld ms, peak %lld MiB", QTest::currentDataTag(), used.ms, used.peakKiB / 1024);
        QVERIFY2(!used.timedOut, "the picture took ten times its budget");
        QVERIFY2(used.peakKiB <= MemoryBudgetKiB,
                 qPrintable(QStringLiteral("peak %1 MiB").arg(used.peakKiB / 1024)));

        // A flowchart too large for a PNG is refused with the way out; every other picture is
        // written, bounded in size.
        const bool tooLarge = format == QLatin1String("png") &&
                              picture == QLatin1String("flowchart") && lines.size() > 100;
        if (tooLarge) {
            QCOMPARE(used.exitCode, 2);
            QVERIFY2(said.contains(QStringLiteral(".svg か .pdf")), qPrintable(said));
            QVERIFY(!QFile::exists(out));
            return;
        }
        QVERIFY2(used.exitCode == 0 || (picture == QLatin1String("chart") && used.exitCode == 1),
                 qPrintable(said));
        QVERIFY(QFileInfo(out).size() > 0);
        QVERIFY2(QFileInfo(out).size() <= LargestFileBytes,
                 qPrintable(QString::number(QFileInfo(out).size())));
        if (format == QLatin1String("png")) {
            const QSize size = QImageReader(out).size();
            QVERIFY(qint64(size.width()) * size.height() <= PngMaxPixels);
        }
        if (format == QLatin1String("pdf") &&
            (lines.size() > 100 || picture == QLatin1String("chart")))
            QVERIFY2(PdfPages(out) > 1, "a long program, or a day's run, goes on to more pages");
    }
};

QTEST_GUILESS_MAIN(tst_simbounds)
#include "tst_simbounds.moc"
