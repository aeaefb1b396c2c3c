// Figures of the program model: the view rebuild after an edit, and the largest file the
// loader takes, read and drawn.
#include "model/ChangListBox.h"
#include "model/ProgramFile.h"
#include "model/ProgramStore.h"
#include "model/ProgramView.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// A full program of 20 lines, every other line a jump, count or input line.
ProgramStore TwentyLines() {
    ProgramStore store;
    for (int i = 0; i < 20; ++i) {
        if (i % 2 == 0)
            store.append(QStringLiteral("出力  %1  ON").arg(i % 8 + 1));
        else if (i % 3 == 0)
            store.append(QStringLiteral("ｶｳﾝﾀ 3 回 飛べ  %1行へ").arg(i % 20 + 1, -2));
        else if (i % 3 == 1)
            store.append(QStringLiteral("入力 OFF 飛べ  %1行へ").arg((i + 7) % 20 + 1, -2));
        else
            store.append(QStringLiteral("飛べ  %1行へ").arg((20 - i) % 20 + 1, -2));
    }
    return store;
}

void RebuildTwentyLines() {
    const ProgramStore store = TwentyLines();
    MemoryView view;
    const int repetitions = 20000;
    ChangListBox(store, view, false); // warm up
    QElapsedTimer timer;
    timer.start();
    for (int r = 0; r < repetitions; ++r)
        ChangListBox(store, view, false);
    const double perCall = double(timer.nsecsElapsed()) / repetitions / 1000.0;
    std::printf("ChangListBox, 20 lines of which 10 jump-bearing: %.2f us per call (mean of %d)\n",
                perCall, repetitions);
}

void LargestFile() {
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::printf("no temporary folder\n");
        return;
    }
    // Every line a jump, alternately far forward and far back, so every row has a column for
    // every line of the file.
    ProgramStore written;
    for (int i = 0; i < MaxProgramFileLines; ++i)
        written.append(i % 2 ? QStringLiteral("飛べ  1 行へ") : QStringLiteral("飛べ  99行へ"));
    const QString path = dir.filePath(QStringLiteral("hostile.zkw"));
    if (!SaveProgramFile(path, written)) {
        std::printf("could not write the file\n");
        return;
    }

    const int repetitions = 10;
    qint64 loadNs = 0;
    qint64 rebuildNs = 0;
    qsizetype characters = 0;
    for (int r = 0; r < repetitions; ++r) {
        ProgramStore store;
        MemoryView view;
        QElapsedTimer timer;
        timer.start();
        const QString reason = LoadProgramFile(path, store);
        loadNs += timer.nsecsElapsed();
        timer.restart();
        const int n = ChangListBox(store, view, false);
        rebuildNs += timer.nsecsElapsed();
        if (!reason.isEmpty() || n != MaxProgramFileLines) {
            std::printf("the file was not taken (%s, %d lines)\n", qPrintable(reason), n);
            return;
        }
        characters = 0;
        for (const QString& row : view.rows())
            characters += row.size();
    }
    std::printf("Largest accepted file (%d jump lines): load %.2f ms, rebuild %.2f ms (mean of "
                "%d); view holds %lld characters\n",
                MaxProgramFileLines, loadNs / 1e6 / repetitions, rebuildNs / 1e6 / repetitions,
                repetitions, qint64(characters));
}

} // namespace

int main() {
    RebuildTwentyLines();
    LargestFile();
    return 0;
}
