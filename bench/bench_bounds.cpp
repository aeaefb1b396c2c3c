// The pictures' bounds as a teacher meets them: zekosim drawing a hand-in of 20, 100 and 1,000
// lines (the flowchart as SVG, PNG and PDF, the timing chart of a check of a day), each in a
// process of its own, its real time and its peak memory as the kernel counts them. The
// anchor, run in the same run: the flowchart of the 20-line program as SVG.
#include "tests/ChildUsage.h"
#include "tests/HostilePrograms.h"
#include <QCoreApplication>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

bool WriteProgram(const QString& path, const QStringList& lines) {
    QStringEncoder cp932("cp932");
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += cp932(line) + "\r\n";
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The best of three: the figure the program itself costs, with the machine's noise left out.
ChildUsage Measure(const QString& zekosim, const QStringList& arguments) {
    ChildUsage best;
    for (int i = 0; i < 3; ++i) {
        const ChildUsage u = RunChild(zekosim, arguments, 600000);
        if (i == 0 || u.ms < best.ms)
            best = u;
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString zekosim = QCoreApplication::applicationDirPath() + QStringLiteral("/../zekosim");
    QTemporaryDir dir;
    std::printf("pictures of long hand-ins, one zekosim process each (best of 3)\n");
    std::printf("%-8s %6s  %-22s %9s %9s %9s\n", "program", "lines", "picture", "ms", "peak MiB",
                "x anchor");
    double anchorMs = 0;
    for (int n : {20, 100, 1000}) {
        for (const char* kind : {"mixed", "counts", "jumps"}) {
            const QStringList lines =
                QLatin1String(kind) == QLatin1String("mixed")    ? HostileMixed(n)
                : QLatin1String(kind) == QLatin1String("counts") ? HostileCounts(n)
                                                                 : HostileJumps(n);
            const QString file =
                dir.filePath(QStringLiteral("%1-%2.zkw").arg(QLatin1String(kind)).arg(n));
            if (!WriteProgram(file, lines))
                return 1;
            for (const char* format : {"svg", "png", "pdf"}) {
                const ChildUsage u =
                    Measure(zekosim,
                            {"--flowchart", file, file + QLatin1Char('.') + QLatin1String(format)});
                if (n == 20 && anchorMs == 0)
                    anchorMs = std::max<double>(1, double(u.ms));
                std::printf("%-8s %6d  flowchart .%-11s %9lld %9lld %9.2f%s\n", kind, n, format,
                            u.ms, u.peakKiB / 1024, double(u.ms) / anchorMs,
                            u.exitCode == 0 ? "" : "  (refused: too large for PNG)");
            }
            const ChildUsage chart =
                Measure(zekosim, {"--check", "86400", file, "--chart", file + ".png"});
            std::printf("%-8s %6d  check 86400 s --chart  %9lld %9lld %9.2f\n", kind, n, chart.ms,
                        chart.peakKiB / 1024, double(chart.ms) / anchorMs);
        }
    }
    const QString blink = dir.filePath(QStringLiteral("blink.zkw"));
    if (!WriteProgram(blink, HostileBlinkOne()))
        return 1;
    for (const char* format : {"svg", "png"}) {
        const ChildUsage u = Measure(zekosim, {"--check", "86400", blink, "--chart",
                                               blink + QLatin1Char('.') + QLatin1String(format)});
        std::printf("%-8s %6d  check 86400 s --chart .%-3s %6lld %9lld %9.2f\n", "blink", 5, format,
                    u.ms, u.peakKiB / 1024, double(u.ms) / anchorMs);
    }
    std::printf("anchor: the flowchart of the 20-line mixed program as SVG, %.0f ms\n", anchorMs);
    return 0;
}
