#include "interpreter/Interpreter.h"
#include "interpreter/Clock.h"
#include "interpreter/RunDriver.h"
#include "interpreter/RunPanel.h"
#include "interpreter/Session.h"
#include "interpreter/TimingRecord.h"
#include "model/ChangListBox.h"
#include "model/LineGrammar.h"
#include "model/ProgramStore.h"
#include "model/ProgramView.h"
#include "platform/core/IoBoard.h"
#include <cmath>
#include <limits>

Interpreter::Interpreter(Session& session, ProgramStore& store, ProgramView& view, RunPanel& panel,
                         IoBoard& board, Clock& clock, EventPump& pump, Messages& messages)
    : session_(session), store_(store), view_(view), panel_(panel), board_(board), clock_(&clock),
      pump_(&pump), messages_(messages) {}

Interpreter::~Interpreter() = default;

void Interpreter::setTimeSeams(Clock& clock, EventPump& pump) {
    clock_ = &clock;
    pump_ = &pump;
}

QString Interpreter::finishMark() {
    return QStringLiteral("-- 終了 -- (^o^)/~~");
}
QString Interpreter::endRow() {
    return QStringLiteral(" -- 終了 --");
}

void Interpreter::ChangListBox() {
    const int n = ::ChangListBox(store_, view_, panel_.myCommandMode());
    panel_.setListCount(n);
}

bool Interpreter::InputIsOn(quint16 value) const {
    const quint16 mask = session_.InputPort == 889 ? 128 : 4;
    return (value & mask) != 0;
}

int Interpreter::jumpIndex(float lineNumber) const {
    // A hand-written line may name line 0, a negative line or no number at all: such a jump
    // ends the run like a jump past the last line, instead of selecting a row that is not there.
    if (!std::isfinite(lineNumber) || lineNumber < 1.0f ||
        lineNumber >= float(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(lineNumber) - 1;
}

void Interpreter::StartRun(std::function<void()> ended) {
    // One run at a time: the run command refuses a second one while the first goes on.
    if (machine_.running())
        return;
    ended_ = std::move(ended);
    machine_.begin(startRun());
    if (driver_ && machine_.running()) {
        driver_->drive(*this);
        return;
    }
    while (machine_.running()) {
        serveNow(machine_.wake());
        resume();
    }
    if (ended_)
        std::exchange(ended_, nullptr)();
}

runstep::Wake Interpreter::resume() {
    const runstep::Wake wake = machine_.resume();
    // With a driver the run ends here; without, StartRun says so once it has returned.
    if (wake.need == runstep::Need::Done && driver_ && ended_)
        std::exchange(ended_, nullptr)();
    return wake;
}

bool Interpreter::sleepsUntilDue() const {
    return driver_ && m_ == &machine_ ? driver_->sleepsUntilDue() : pump_->sleepsUntilDue();
}

void Interpreter::serveNow(const runstep::Wake& wake) {
    switch (wake.need) {
    case runstep::Need::Events:
        pump_->processPending();
        break;
    case runstep::Need::Sleep:
        pump_->sleepUntilEvent(*clock_, wake.ms);
        break;
    case runstep::Need::Pause:
        clock_->sleep(qMax(0, wake.ms));
        break;
    case runstep::Need::Done:
        break;
    }
}

void Interpreter::runNow(Task<> steps) {
    runstep::Machine local;
    runstep::Machine* outer = std::exchange(m_, &local);
    local.begin(std::move(steps));
    while (local.running()) {
        serveNow(local.wake());
        local.resume();
    }
    m_ = outer;
}

void Interpreter::StopProgram() {
    runNow(StopProgramSteps());
}

void Interpreter::WaitMs(float ms, const std::function<void()>& atLastPass) {
    runNow(WaitMsSteps(ms, atLastPass));
}

void Interpreter::WaitTime(const QString& line) {
    runNow(WaitTimeSteps(line));
}

Interpreter::Task<> Interpreter::startRun() {
    if (record_)
        record_->start(*clock_);
    ClearOutputs();
    session_.StopRequested = false;
    // The run's times count from its own start, also where the first line is slow to show.
    endedOnDeadline_.reset();
    if (sleepsUntilDue())
        endedOnDeadline_ = clock_->now();
    view_.setHighlight(Colour::HighlightRun);
    co_await RunProgram(0);
}

Interpreter::Task<> Interpreter::RunProgram(int start) {
    if (view_.rowCount() > 0 && view_.rowText(view_.rowCount() - 1).isEmpty())
        view_.removeRow(view_.rowCount() - 1);
    if (view_.rowCount() == 0) {
        co_await StopProgramSteps();
        co_return;
    }
    panel_.showRunMenu(false);

    const int n = store_.count();
    LineJumps = QVector<LineJump>(n);
    LineCounts = QVector<qint32>(n, 0);
    for (int j = 0; j < n; ++j) {
        const QString& line = store_.at(j);
        if (!IsJumpBearing(line))
            continue;
        // A target that cannot be read stays 0, and a jump to line 0 ends the run.
        LineJumps[j].Target = TargetField(line).value_or(0);
        const LineKind kind = Classify(line);
        if (kind == LineKind::Input) {
            const bool on = InputIsOn(board().InputWord(session_.InputPort));
            if (record_)
                record_->noteInputRead(clock_->now(), on);
            panel_.paintInputLamp(on);
            panel_.showInputLamp(true);
        } else if (kind == LineKind::Count) {
            // A count that cannot be read is 0: the line never jumps.
            LineJumps[j].Limit = CountField(line).value_or(0);
        }
    }
    co_await ExecuteLine(start);
}

Interpreter::Task<> Interpreter::ExecuteLine(int index) {
    // One loop for the whole run: jumps change i and never nest a call, so a program that loops
    // for hours runs in constant stack and memory.
    int i = index;
    for (;;) {
        if (view_.rowCount() > 0 && view_.rowText(view_.rowCount() - 1).isEmpty())
            view_.removeRow(view_.rowCount() - 1);
        // The store may be shorter than the view only if an event replaced it; past its end the
        // run is over as well.
        if (i < 0 || i >= view_.rowCount() || i >= store_.count() || session_.StopRequested) {
            co_await StopProgramSteps();
            co_return;
        }
        view_.selectRow(i);
        const QString line = store_.at(i);
        int next = i + 1;
        switch (Classify(line)) {
        case LineKind::OutputOn:
            SetOutputBit(true, line);
            break;
        case LineKind::OutputOff:
            SetOutputBit(false, line);
            break;
        case LineKind::Time:
            co_await WaitTimeSteps(line);
            break;
        case LineKind::Jump:
            next = jumpIndex(NumberInText(line));
            break;
        case LineKind::Count:
            next = CountAndJump(i);
            break;
        case LineKind::Input:
            next = co_await TestInput(line, i);
            break;
        case LineKind::MyCommand:
            if (!co_await CallMyCommand(line))
                co_return;
            // The my-command's own steps paused already: the caller goes on at once.
            i = next;
            continue;
        case LineKind::End:
            co_await m_->events();
            view_.setRowText(i, finishMark());
            co_await pause(300); // the mark stays in sight; no events meanwhile
            view_.setRowText(i, QString());
            co_await StopProgramSteps();
            // A line of the program that is no command ends the run like an empty one; the
            // pupil is told which line, and it stays highlighted.
            if (IsUnreadableLine(line) && !panel_.myCommandMode()) {
                panel_.showReason(QStringLiteral("%1 行目は命令として読めません。").arg(i + 1));
                view_.selectRow(i);
            }
            co_return;
        }
        co_await WaitMsSteps(100);
        if (session_.QuitRequested) {
            panel_.quitApplication();
            co_return;
        }
        i = next;
    }
}

Interpreter::Task<> Interpreter::StopProgramSteps() {
    if (!panel_.myCommandMode()) {
        const int rows = view_.rowCount();
        if (rows > 0 && view_.rowText(rows - 1) != endRow()) {
            panel_.setKeyPreview(false);
            view_.addRow(endRow());
            view_.selectRow(view_.rowCount() - 1);
            co_await m_->events();
            co_await pause(200); // the end row stays in sight; no events meanwhile
            // A second StopProgram during the event pass (a quit) has rebuilt the view already;
            // then there is no end row left to take away, and the blank row must stay.
            const int last = view_.rowCount() - 1;
            if (last >= 0 && view_.rowText(last) == endRow())
                view_.removeRow(last);
            panel_.setKeyPreview(true);
        }
        session_.RunActive = false;
        LineJumps.clear();
        LineCounts.clear();
        panel_.showInputLamp(false);
        panel_.showRunMenu(true);
        view_.setHighlight(Colour::HighlightIdle);
    }
    for (int b = 0; b < 8; ++b)
        panel_.paintOutputLamp(b, false);
    ClearOutputs();
    if (record_ && !panel_.myCommandMode())
        record_->finish();
    ChangListBox();
}
