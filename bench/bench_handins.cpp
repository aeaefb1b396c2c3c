// Figures of the hand-ins' bookkeeping on both sides, each beside its anchor in the same run:
// the pupil's program taking up an outbox of 1,000 waiting hand-ins of 240 KB (anchor: 10), with
// its index and without it (as an earlier version left it: start-up, and the reading in the
// background until sending may begin), and
// the console's first look into a ledger of 2,000,000 ids (anchor: 2,000). Each case runs in a
// process of its own, so that its peak memory is its own.
#include "network/net/ClassProtocol.h"
#include "network/net/Outbox.h"
#include "network/net/ProgramArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

long StatusKiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

struct Figures {
    double ms = 0;
    long peakKiB = 0; // above the process's memory when the case began
};

// Runs the case in a child process: its time, and its peak memory beyond where it began.
Figures InChild(const std::function<void()>& work) {
    int channel[2];
    if (::pipe(channel) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const long before = StatusKiB("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        work();
        const Figures f{double(timer.nsecsElapsed()) / 1e6, StatusKiB("VmHWM:") - before};
        const ssize_t written = ::write(channel[1], &f, sizeof f);
        ::_exit(written == sizeof f ? 0 : 1);
    }
    ::close(channel[1]);
    Figures f;
    if (::read(channel[0], &f, sizeof f) != sizeof f)
        f = {};
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    return f;
}

// count hand-ins of about 240 KB each, as the outbox writes them.
bool FillOutbox(const QString& folder, int count) {
    ClassProtocol::Program program{QStringLiteral("たろう"), QString(), {}, QString(), {}};
    for (int i = 0; i < 920; ++i)
        program.lines.append(QString(ClassProtocol::MaxLineLength, u'x'));
    Outbox outbox(folder);
    for (int i = 0; i < count; ++i) {
        program.handIn = QStringLiteral("bench-%1").arg(i);
        if (!outbox.add(3, program, 1000000000000 + i))
            return false;
    }
    return true;
}

bool FillLedger(const QString& folder, int count) {
    QFile ledger(QDir(folder).filePath(QStringLiteral(".handins")));
    if (!ledger.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    for (int i = 0; i < count; ++i) {
        chunk += QByteArray::number(0x10000000 + i, 16) + "-0000-4000-8000-000000000000\n";
        if (chunk.size() > (1 << 20) && ledger.write(std::exchange(chunk, {})) < 0)
            return false;
    }
    return ledger.write(chunk) == chunk.size();
}

void Outboxes() {
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small"));
    const QString large = dir.filePath(QStringLiteral("large"));
    if (!FillOutbox(small, 10) || !FillOutbox(large, 1000)) {
        std::printf("could not fill the outboxes\n");
        return;
    }
    // untilRead: also the reading in the background of what the index does not vouch for.
    const auto takeUp = [](const QString& folder, bool untilRead) {
        return InChild([folder, untilRead] {
            Outbox outbox;
            outbox.setFolder(folder);
            while (untilRead && outbox.loading())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            if (untilRead && outbox.count() == 0)
                std::printf("nothing taken up\n");
        });
    };
    const Figures anchor = takeUp(small, true);
    const Figures figures = takeUp(large, true);
    const auto dropIndex = [](const QString& folder) {
        return QFile::remove(QDir(folder).filePath(QLatin1String(Outbox::IndexName)));
    };
    if (!dropIndex(small) || !dropIndex(large)) {
        std::printf("no index to drop\n");
        return;
    }
    const Figures startUp = takeUp(large, false);
    dropIndex(large);
    const Figures unindexed = takeUp(large, true);
    const Figures unindexedAnchor = takeUp(small, true);
    std::printf("outbox taken up, 10 waiting (anchor): %.1f ms, %ld KiB more memory at its peak\n",
                anchor.ms, anchor.peakKiB);
    std::printf("outbox taken up, 1000 waiting of 240 KB: %.1f ms (%.1f times the anchor), %ld "
                "KiB more memory at its peak (%.1f times the anchor's memory)\n",
                figures.ms, figures.ms / std::max(anchor.ms, 0.001), figures.peakKiB,
                double(figures.peakKiB) / double(std::max(anchor.peakKiB, 1L)));
    std::printf("without the index (an earlier version's outbox), 10 waiting read (anchor): "
                "%.1f ms\n",
                unindexedAnchor.ms);
    std::printf("without the index, 1000 waiting: the start-up waits %.1f ms; read in the "
                "background in %.1f ms (%.1f times the anchor), %ld KiB more memory at its peak\n",
                startUp.ms, unindexed.ms, unindexed.ms / std::max(unindexedAnchor.ms, 0.001),
                unindexed.peakKiB);
}

void Ledgers() {
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small"));
    const QString large = dir.filePath(QStringLiteral("large"));
    if (!QDir().mkpath(small) || !QDir().mkpath(large) || !FillLedger(small, 2000) ||
        !FillLedger(large, 2000000)) {
        std::printf("could not fill the ledgers\n");
        return;
    }
    const auto firstLook = [](const QString& folder) {
        return InChild([folder] {
            ProgramArchive archive(folder);
            if (archive.hasHandIn(QStringLiteral("not-there")))
                std::printf("an id that was never noted\n");
        });
    };
    const Figures anchor = firstLook(small);
    const Figures figures = firstLook(large);
    std::printf("ledger's first look-up, 2,000 ids (anchor): %.1f ms, %ld KiB more memory\n",
                anchor.ms, anchor.peakKiB);
    std::printf("ledger's first look-up, 2,000,000 ids: %.1f ms (%.1f times the anchor), %ld KiB "
                "more memory (%.1f times)\n",
                figures.ms, figures.ms / std::max(anchor.ms, 0.001), figures.peakKiB,
                double(figures.peakKiB) / double(std::max(anchor.peakKiB, 1L)));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Outboxes();
    Ledgers();
    return 0;
}
