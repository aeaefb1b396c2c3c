// The lines that jump on a condition: count lines and input lines.
#include "interpreter/Clock.h"
#include "interpreter/Interpreter.h"
#include "interpreter/RunPanel.h"
#include "interpreter/Session.h"
#include "interpreter/TimingRecord.h"
#include "model/LineGrammar.h"
#include "model/ProgramView.h"
#include "platform/core/IoBoard.h"
#include <optional>

int Interpreter::CountAndJump(int i) {
    const int row = view_.currentIndex();
    const QString text = view_.currentText();
    const int p = text.indexOf(QStringLiteral("："));
    if (i < 0 || i >= LineCounts.size() || i >= LineJumps.size())
        return i + 1;
    if (LineCounts[i] < LineJumps[i].Limit) {
        // Still counting: jump, and show behind the line how often it has jumped.
        ++LineCounts[i];
        const QString base = p >= 0 ? text.left(p) : text;
        view_.setRowText(row, base + QStringLiteral("：") + QString::number(LineCounts[i]) +
                                  QStringLiteral("回"));
        return jumpIndex(float(LineJumps[i].Target));
    }
    // Counted out: let the run go on once and start counting again, so an inner loop runs
    // completely again on every pass of an outer one.
    if (p >= 0)
        view_.setRowText(row, text.left(p));
    LineCounts[i] = 0;
    return i + 1;
}

Interpreter::Task<int> Interpreter::TestInput(QString line, int i) {
    panel_.paintInputWire(true);
    // The input as the last pass of the look finds it: a press that comes later counts at the
    // next look, as on the board.
    std::optional<quint16> seen;
    quint32 seenAt = 0;
    co_await WaitMsSteps(50, [this, &seen, &seenAt] {
        seen = board().InputWord(session_.InputPort);
        seenAt = clock_->now();
    });
    // Even a stop during the wait lets the test read the input and paint the lamp.
    const std::optional<bool> jumpsWhenOn = InputJumpsWhenOn(line);
    if (!jumpsWhenOn) {
        // A hand-written line that is no input test: one read, the lamp untouched, and the
        // run goes on at line 1.
        if (!seen)
            board().InputWord(session_.InputPort);
        panel_.paintInputWire(false);
        co_return 0;
    }
    const bool on = InputIsOn(seen ? *seen : board().InputWord(session_.InputPort));
    if (record_)
        record_->noteInputRead(seen ? seenAt : clock_->now(), on);
    int next = i + 1;
    if (on == *jumpsWhenOn)
        next = jumpIndex(NumberInText(line));
    panel_.paintInputLamp(on);
    board().InputWord(session_.InputPort); // read once more; the value is not used
    panel_.paintInputWire(false);
    co_return next;
}
