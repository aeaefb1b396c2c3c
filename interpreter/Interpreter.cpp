#include "interpreter/Interpreter.h"
#include "interpreter/Clock.h"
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

void Interpreter::StartRun() {
    if (record_)
        record_->start(*clock_);
    ClearOutputs();
    session_.StopRequested = false;
    // The run's times count from its own start, also where the first line is slow to show.
    endedOnDeadline_.reset();
    if (pump_->sleepsUntilDue())
        endedOnDeadline_ = clock_->now();
    view_.setHighlight(Colour::HighlightRun);
    RunProgram(0);
}

void Interpreter::RunProgram(int start) {
    if (view_.rowCount() > 0 && view_.rowText(view_.rowCount() - 1).isEmpty())
        view_.removeRow(view_.rowCount() - 1);
    if (view_.rowCount() == 0) {
        StopProgram();
        return;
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
    ExecuteLine(start);
}

void Interpreter::ExecuteLine(int index) {
    // One loop for the whole run: jumps change i and never nest a call, so a program that loops
    // for hours runs in constant stack and memory.
    int i = index;
    for (;;) {
        if (view_.rowCount() > 0 && view_.rowText(view_.rowCount() - 1).isEmpty())
            view_.removeRow(view_.rowCount() - 1);
        // The store may be shorter than the view only if an event replaced it; past its end the
        // run is over as well.
        if (i < 0 || i >= view_.rowCount() || i >= store_.count() || session_.StopRequested) {
            StopProgram();
            return;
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
            WaitTime(line);
            break;
        case LineKind::Jump:
            next = jumpIndex(NumberInText(line));
            break;
        case LineKind::Count:
            next = CountAndJump(i);
            break;
        case LineKind::Input:
            next = TestInput(line, i);
            break;
        case LineKind::MyCommand:
            if (!CallMyCommand(line))
                return;
            // The my-command's own steps paused already: the caller goes on at once.
            i = next;
            continue;
        case LineKind::End:
            pump_->processPending();
            view_.setRowText(i, finishMark());
            pause(300); // the mark stays in sight; no events meanwhile
            view_.setRowText(i, QString());
            StopProgram();
            // A line of the program that is no command ends the run like an empty one; the
            // pupil is told which line, and it stays highlighted.
            if (IsUnreadableLine(line) && !panel_.myCommandMode()) {
                panel_.showReason(QStringLiteral("%1 行目は命令として読めません。").arg(i + 1));
                view_.selectRow(i);
            }
            return;
        }
        WaitMs(100);
        if (session_.QuitRequested) {
            panel_.quitApplication();
            return;
        }
        i = next;
    }
}

void Interpreter::StopProgram() {
    if (!panel_.myCommandMode()) {
        const int rows = view_.rowCount();
        if (rows > 0 && view_.rowText(rows - 1) != endRow()) {
            panel_.setKeyPreview(false);
            view_.addRow(endRow());
            view_.selectRow(view_.rowCount() - 1);
            pump_->processPending();
            pause(200); // the end row stays in sight; no events meanwhile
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
