#include "tools/zekosim/CrossingRun.h"
#include "interpreter/Clock.h"
#include "model/ProgramFile.h"
#include "model/ProgramView.h"
#include "platform/core/FileError.h"
#include <QFileInfo>

CrossingRun::CrossingRun(ProgramView& view, Clock& clock, EventPump& pump, Messages& messages)
    : panel(session), interp(session, store, view, panel, board, clock, pump, messages),
      view_(view), clock_(clock), messages_(messages) {
    // Every write is watched, also the switch-off at the end of the run.
    board.onOutput = [this](quint16, quint16 value) {
        monitor.observe(elapsed(), quint8(value & 0xFF));
    };
    // The button row shows the button itself, not only where the program looked at it.
    record.watchInputDirectly(true);
    interp.setTimingRecord(&record);
}

bool CrossingRun::load(const QString& path, const QString& dataFolder) {
    session.DataFolder = dataFolder;
    session.CurrentFileName = QFileInfo(path).fileName();
    // A folder or a file that cannot be opened reads as missing.
    const QString reason = LoadProgramFile(path, store);
    if (!reason.isEmpty()) {
        ShowFileError(messages_, path, reason);
        return false;
    }
    interp.ChangListBox();
    return true;
}

void CrossingRun::run(std::function<void()> ended) {
    monitor.reset();
    start_ = clock_.now();
    session.RunActive = true;
    interp.StartRun([this, ended = std::move(ended)] {
        session.RunActive = false;
        if (ended)
            ended();
    });
}

void CrossingRun::stop() {
    session.RunActive = false;
    panel.resetPanel(true);
}

qint64 CrossingRun::elapsed() const {
    return Clock::diff(clock_.now(), start_);
}

void CrossingRun::press() {
    ++presses_;
    board.setInput(true);
    record.noteInput(true);
}

void CrossingRun::release() {
    presses_ = qMax(0, presses_ - 1);
    if (presses_ == 0) {
        board.setInput(false);
        record.noteInput(false);
    }
}
