#include "core/Run.h"

#include "core/LineGrammar.h"
#include "core/ProgramFile.h"
#include "core/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace core {

namespace {
// On the real clock the line between two waits takes a moment of its own, and a wake comes late
// now and then on a busy machine. Lateness up to this much is made up by the waits that follow;
// a longer hold-up (a message box) is not, as on the virtual clock.
constexpr std::int32_t MadeUpMs = 100;

using Clock = RunTime;
} // namespace

Run::Run(RunFlags& flags, RunRows& rows, RunPanel& panel, RunBoard& board, RunTime& time)
    : flags_(flags), rows_(rows), panel_(panel), board_(board), time_(time) {}

const std::u16string& Run::finishMark() {
    static const std::u16string mark = u"-- 終了 -- (^o^)/~~";
    return mark;
}

const std::u16string& Run::endRow() {
    static const std::u16string row = u" -- 終了 --";
    return row;
}

runstep::Wake Run::begin() {
    return machine_.begin(startRun());
}

void Run::runNow(Task<> steps) {
    runstep::Machine local;
    runstep::Machine* outer = std::exchange(m_, &local);
    local.begin(std::move(steps));
    while (local.running()) {
        time_.serveNow(local.wake());
        local.resume();
    }
    m_ = outer;
}

void Run::ChangListBox() {
    panel_.setListCount(rows_.rebuild(panel_.myCommandMode()));
}

bool Run::InputIsOn(std::uint16_t value) const {
    const std::uint16_t mask = flags_.InputPort == 889 ? 128 : 4;
    return (value & mask) != 0;
}

int Run::jumpIndex(float lineNumber) const {
    // A hand-written line may name line 0, a negative line or no number at all: such a jump
    // ends the run like a jump past the last line, instead of selecting a row that is not there.
    if (!std::isfinite(lineNumber) || lineNumber < 1.0f ||
        lineNumber >= float(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(lineNumber) - 1;
}

void Run::removeTrailingBlankRow() {
    if (rows_.rowCount() > 0 && rows_.rowText(rows_.rowCount() - 1).empty())
        rows_.removeRow(rows_.rowCount() - 1);
}

Run::Task<> Run::startRun() {
    if (record_)
        record_->start();
    ClearOutputs();
    flags_.StopRequested = false;
    // The run's times count from its own start, also where the first line is slow to show.
    endedOnDeadline_.reset();
    if (sleepsUntilDue())
        endedOnDeadline_ = time_.now();
    rows_.setHighlight(RunHighlight::Run);
    co_await RunProgram(0);
}

Run::Task<> Run::RunProgram(int start) {
    removeTrailingBlankRow();
    if (rows_.rowCount() == 0) {
        co_await StopProgramSteps();
        co_return;
    }
    panel_.showRunMenu(false);

    const int n = rows_.entryCount();
    LineJumps.assign(std::size_t(n), LineJump{});
    LineCounts.assign(std::size_t(n), 0);
    for (int j = 0; j < n; ++j) {
        const std::u16string line = rows_.entry(j);
        if (!IsJumpBearing(line))
            continue;
        // A target that cannot be read stays 0, and a jump to line 0 ends the run.
        LineJumps[std::size_t(j)].Target = TargetField(line).value_or(0);
        const LineKind kind = Classify(line);
        if (kind == LineKind::Input) {
            const bool on = InputIsOn(board_.InputWord(flags_.InputPort));
            if (record_)
                record_->noteInputRead(time_.now(), on);
            panel_.paintInputLamp(on);
            panel_.showInputLamp(true);
        } else if (kind == LineKind::Count) {
            // A count that cannot be read is 0: the line never jumps.
            LineJumps[std::size_t(j)].Limit = CountField(line).value_or(0);
        }
    }
    co_await ExecuteLine(start);
}

Run::Task<> Run::ExecuteLine(int index) {
    // One loop for the whole run: jumps change i and never nest a call, so a program that loops
    // for hours runs in constant stack and memory.
    int i = index;
    for (;;) {
        removeTrailingBlankRow();
        // The entries may be fewer than the rows only if an event replaced them; past their end
        // the run is over as well.
        if (i < 0 || i >= rows_.rowCount() || i >= rows_.entryCount() || flags_.StopRequested) {
            co_await StopProgramSteps();
            co_return;
        }
        rows_.selectRow(i);
        const std::u16string line = rows_.entry(i);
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
            rows_.setRowText(i, finishMark());
            co_await pause(300); // the mark stays in sight; no events meanwhile
            rows_.setRowText(i, std::u16string());
            co_await StopProgramSteps();
            // A line of the program that is no command ends the run like an empty one; the
            // pupil is told which line, and it stays highlighted.
            if (IsUnreadableLine(line) && !panel_.myCommandMode()) {
                panel_.showReason(Concat({Number(i + 1), u" 行目は命令として読めません。"}));
                rows_.selectRow(i);
            }
            co_return;
        }
        co_await WaitMsSteps(100);
        if (flags_.QuitRequested) {
            panel_.quitApplication();
            co_return;
        }
        i = next;
    }
}

Run::Task<> Run::StopProgramSteps() {
    if (!panel_.myCommandMode()) {
        const int rows = rows_.rowCount();
        if (rows > 0 && rows_.rowText(rows - 1) != endRow()) {
            panel_.setKeyPreview(false);
            rows_.addRow(endRow());
            rows_.selectRow(rows_.rowCount() - 1);
            co_await m_->events();
            co_await pause(200); // the end row stays in sight; no events meanwhile
            // A second stop during the event pass (a quit) has rebuilt the rows already; then
            // there is no end row left to take away, and the blank row must stay.
            const int last = rows_.rowCount() - 1;
            if (last >= 0 && rows_.rowText(last) == endRow())
                rows_.removeRow(last);
            panel_.setKeyPreview(true);
        }
        flags_.RunActive = false;
        LineJumps.clear();
        LineCounts.clear();
        panel_.showInputLamp(false);
        panel_.showRunMenu(true);
        rows_.setHighlight(RunHighlight::Idle);
    }
    for (int b = 0; b < 8; ++b)
        panel_.paintOutputLamp(b, false);
    ClearOutputs();
    if (record_ && !panel_.myCommandMode())
        record_->finish();
    ChangListBox();
}

// ---- the output word: output lines, switching everything off, and the lamps that mirror it

void Run::SetOutputBit(bool on, std::u16string_view line) {
    // Only outputs 1 to 8 exist. A hand-written line naming another output does nothing at
    // all, so no bit beyond the eight outputs ever reaches the port.
    const std::optional<int> output = OutputNumber(line);
    if (!output)
        return;
    const int b = *output - 1;
    if (on)
        flags_.OutputBits |= 1 << b;
    else
        flags_.OutputBits &= ~(1 << b);
    panel_.paintOutputLamp(b, on);
    board_.OutputWord(flags_.OutputPort, std::uint16_t(flags_.OutputBits));
    noteOutputs();
}

void Run::ClearOutputs() {
    flags_.OutputBits = 0;
    board_.OutputWord(flags_.OutputPort, 0);
    noteOutputs();
}

void Run::noteOutputs() {
    if (record_)
        record_->noteOutputs(std::uint8_t(flags_.OutputBits & 0xFF));
}

void Run::paintLampsFromOutputBits() {
    for (int b = 0; b < 8; ++b)
        panel_.paintOutputLamp(b, (flags_.OutputBits & (1 << b)) != 0);
}

// ---- the one polling wait of the system, and the timed wait of a time line with its countdown

std::uint32_t Run::countedFrom() {
    const std::uint32_t now = time_.now();
    const std::optional<std::uint32_t> previous = std::exchange(endedOnDeadline_, std::nullopt);
    // Counted from the previous deadline, small delays do not add up over a long run.
    if (previous && Clock::diff(now, *previous) >= 0 && Clock::diff(now, *previous) < MadeUpMs)
        return *previous;
    return now;
}

Run::Task<> Run::pause(int ms) {
    // A mark is there to be seen: it stays its whole time from now, after the window has
    // painted it, however late the run is. The lines after it make up for that lateness, as
    // after a wait: they count from where exact passes would have ended the pause.
    const std::uint32_t planned = countedFrom() + std::uint32_t(ms);
    co_await m_->pause(ms);
    if (sleepsUntilDue())
        endedOnDeadline_ = planned;
}

Run::Task<> Run::WaitMsSteps(float ms, std::function<void()> atLastPass) {
    const std::uint32_t start = countedFrom();
    // With passes of exactly 10 ms, the first pass that begins more than ms after the start
    // begins at lastPassAt and the wait ends one pass later: 120 ms for 100 ms.
    const std::int64_t lastPassAt =
        (std::int64_t(std::floor(double(ms) / Clock::PassMs)) + 1) * Clock::PassMs;
    const std::uint32_t deadline = start + std::uint32_t(lastPassAt + Clock::PassMs);
    std::int64_t elapsed = 0;
    // At least one pass, even for 0 ms or with a stop already requested.
    do {
        const std::uint32_t now = time_.now();
        // The reading taken before this pass's events and sleep.
        elapsed = Clock::diff(now, start);
        const bool timeUp = float(elapsed) > ms;
        // A polling pump's last pass sees the events due when it begins. A sleeping pump's
        // events may take a while (a repaint on a slow display) and let later ones in: its last
        // pass looks before them.
        const bool looksFirst = timeUp && sleepsUntilDue();
        if (looksFirst && atLastPass)
            atLastPass();
        co_await m_->events();
        // The countdown follows the same clock as the wait: refreshed from here, on every pass
        // that begins 50 ms or more after the previous refresh.
        if (countdownEnabled_ && Clock::diff(now, lastTick_) >= 50)
            countdownTick(now);
        if (timeUp && !looksFirst && atLastPass)
            atLastPass();
        if (timeUp && sleepsUntilDue() && Clock::diff(time_.now(), deadline) < MadeUpMs) {
            // A pump that sleeps in the event loop ends the wait on the deadline of exact
            // passes, however late it woke and however long the events took; only a stop cuts
            // the last sleep short.
            while (!flags_.StopRequested && Clock::diff(deadline, time_.now()) > 0)
                co_await m_->sleep(Clock::diff(deadline, time_.now()));
            if (!flags_.StopRequested)
                endedOnDeadline_ = deadline;
            break;
        }
        if (timeUp || flags_.StopRequested) {
            // The last pass sleeps its whole length; only a stop cuts it short.
            const std::uint32_t passEnd = time_.now() + std::uint32_t(Clock::PassMs);
            do
                co_await m_->sleep(Clock::diff(passEnd, time_.now()));
            while (!flags_.StopRequested && Clock::diff(passEnd, time_.now()) > 0);
            break;
        }
        // Asleep until something is due: the last pass, the next countdown refresh that
        // changes the row, or an event, which may be a stop.
        std::int64_t due = lastPassAt - Clock::diff(time_.now(), start);
        if (countdownEnabled_)
            due = std::min(due, msToCountdownChange(time_.now()));
        // Woken once a second at least, whatever the clock does.
        constexpr std::int64_t longestSleepMs = 1000;
        co_await m_->sleep(int(std::clamp(due, std::int64_t(0), longestSleepMs)));
        if (flags_.StopRequested)
            break;
    } while (float(elapsed) <= ms);
}

Run::Task<> Run::WaitTimeSteps(std::u16string line) {
    const float x = TimeLineSeconds(line);
    WaitStart = std::int32_t(time_.now());
    WaitSeconds = std::int32_t(std::nearbyint(double(x))); // the default rounding: halves to even
    lastTick_ = std::uint32_t(WaitStart);
    countdownEnabled_ = true;
    co_await WaitMsSteps(x * 1000.0f);
    countdownEnabled_ = false;

    const std::u16string text = rows_.currentText();
    const std::size_t p = text.find(u'秒');
    if (rows_.currentRow() >= 0 && p != std::u16string::npos)
        rows_.setRowText(rows_.currentRow(), text.substr(0, p + 1));
}

std::int64_t Run::msToCountdownChange(std::uint32_t now) const {
    const std::int32_t sinceTick = Clock::diff(now, lastTick_);
    const std::int32_t refreshedAt = Clock::diff(lastTick_, std::uint32_t(WaitStart));
    // The first refresh puts the countdown up.
    if (refreshedAt <= 0)
        return 50 - sinceTick;
    // The refreshes in between write nothing: the next change comes with the first one that
    // falls into a new second, and none after 0.
    if (WaitSeconds - refreshedAt / 1000 <= 0)
        return std::numeric_limits<std::int64_t>::max();
    const std::int32_t nextSecond = (refreshedAt / 1000 + 1) * 1000;
    const std::int32_t refreshes = (nextSecond - refreshedAt + 49) / 50;
    return std::int64_t(refreshes) * 50 - sinceTick;
}

void Run::countdownTick(std::uint32_t now) {
    lastTick_ = now;
    const int row = rows_.currentRow();
    const std::u16string text = rows_.currentText();
    const std::size_t p = text.find(u'秒');
    // No selected row, or a row that is no time line any more (the program was replaced): the
    // tick writes nothing rather than a countdown without its line.
    if (row < 0 || p == std::u16string::npos)
        return;
    // Never below 0, even after a long event (a message box) held the wait up.
    const std::int32_t left =
        std::max(0, WaitSeconds - Clock::diff(now, std::uint32_t(WaitStart)) / 1000);
    const std::u16string countdown =
        Concat({std::u16string_view(text).substr(0, p + 1), u" ： ", Number(left), u"秒"});
    if (text != countdown)
        rows_.setRowText(row, countdown);
}

// ---- the lines that jump on a condition: count lines and input lines

int Run::CountAndJump(int i) {
    const int row = rows_.currentRow();
    const std::u16string text = rows_.currentText();
    const std::size_t p = text.find(u'：');
    if (i < 0 || i >= int(LineCounts.size()) || i >= int(LineJumps.size()))
        return i + 1;
    const std::size_t at = std::size_t(i);
    if (LineCounts[at] < LineJumps[at].Limit) {
        // Still counting: jump, and show behind the line how often it has jumped.
        ++LineCounts[at];
        rows_.setRowText(row, Concat({std::u16string_view(text).substr(0, p), u"：",
                                      Number(LineCounts[at]), u"回"}));
        return jumpIndex(float(LineJumps[at].Target));
    }
    // Counted out: let the run go on once and start counting again, so an inner loop runs
    // completely again on every pass of an outer one.
    if (p != std::u16string::npos)
        rows_.setRowText(row, text.substr(0, p));
    LineCounts[at] = 0;
    return i + 1;
}

Run::Task<int> Run::TestInput(std::u16string line, int i) {
    panel_.paintInputWire(true);
    // The input as the last pass of the look finds it: a press that comes later counts at the
    // next look, as on the board.
    std::optional<std::uint16_t> seen;
    std::uint32_t seenAt = 0;
    co_await WaitMsSteps(50, [this, &seen, &seenAt] {
        seen = board_.InputWord(flags_.InputPort);
        seenAt = time_.now();
    });
    // Even a stop during the wait lets the test read the input and paint the lamp.
    const std::optional<bool> jumpsWhenOn = InputJumpsWhenOn(line);
    if (!jumpsWhenOn) {
        // A hand-written line that is no input test: one read, the lamp untouched, and the
        // run goes on at line 1.
        if (!seen)
            board_.InputWord(flags_.InputPort);
        panel_.paintInputWire(false);
        co_return 0;
    }
    const bool on = InputIsOn(seen ? *seen : board_.InputWord(flags_.InputPort));
    if (record_)
        record_->noteInputRead(seen ? seenAt : time_.now(), on);
    int next = i + 1;
    if (on == *jumpsWhenOn)
        next = jumpIndex(NumberInText(line));
    panel_.paintInputLamp(on);
    board_.InputWord(flags_.InputPort); // read once more; the value is not used
    panel_.paintInputWire(false);
    co_return next;
}

// ---- a my-command line: another saved program of the class, run as a subprogram of one level

Run::Task<bool> Run::CallMyCommand(std::u16string line) {
    if (panel_.myCommandMode()) {
        panel_.showError(u"エラー", u"マイ命令中にマイ命令は使えません。");
        // The stop ends this my-command here; the caller comes back and ends at its next step.
        panel_.resetPanel(true);
        co_return false;
    }
    co_await WaitMsSteps(100);
    // A stop during that pause (a received program replacing this one stops the run first):
    // no call; the caller's next step ends the run.
    if (flags_.StopRequested)
        co_return true;

    caller_.store = rows_.entries();
    caller_.view.clear();
    for (int r = 0; r < rows_.entryCount() && r < rows_.rowCount(); ++r)
        caller_.view.push_back(rows_.rowText(r));
    caller_.jumps = LineJumps;
    caller_.counts = LineCounts;
    caller_.outputs = flags_.OutputBits;
    LineJumps.clear();
    LineCounts.clear();

    const std::u16string name = MyCommandName(line);
    // The run reads no file itself: the loader gives the my-command's lines, or why not.
    const MyCommandFile called =
        loader_ ? loader_(name) : MyCommandFile{{}, name, MissingFileReason()};
    const bool loaded = called.problem.empty();
    if (loaded)
        rows_.setEntries(called.lines);
    else
        panel_.showFileError(called.shownPath, called.problem);

    auto putCallerBack = [this] {
        rows_.clearRows();
        rows_.setEntries(caller_.store);
        for (const std::u16string& row : caller_.view)
            rows_.addRow(row);
    };

    if (!loaded) {
        putCallerBack();
        caller_ = CallerFrame{};
        co_await StopProgramSteps(); // still "プログラム": end row, outputs off
        co_return false;
    }

    panel_.setMyCommandMode(true);
    panel_.setFileNameLabel(Concat({panel_.currentFileName(), u" → ", name}));
    rows_.setHighlight(RunHighlight::MyCommand);
    ChangListBox();

    co_await RunProgram(0);

    panel_.setMyCommandMode(false);
    panel_.setFileNameLabel(panel_.currentFileName());
    rows_.setHighlight(RunHighlight::Run);
    putCallerBack();
    panel_.setListCount(rows_.entryCount());
    LineJumps = caller_.jumps;
    LineCounts = caller_.counts;
    // The my-command's end switched every output off. The caller's outputs come back as they
    // were at the call, written to the port and painted at once, so the board and the lamps
    // always agree.
    flags_.OutputBits = caller_.outputs;
    board_.OutputWord(flags_.OutputPort, std::uint16_t(flags_.OutputBits));
    noteOutputs();
    paintLampsFromOutputBits();

    caller_ = CallerFrame{};
    // The caller goes on with its next line, unless a quit was confirmed meanwhile: then the
    // application ends and the caller runs no more.
    co_return !flags_.QuitRequested;
}

} // namespace core
