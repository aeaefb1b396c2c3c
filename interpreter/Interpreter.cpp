/*
 * Adapts the Qt-side store, view, panel, message boxes, clock and timing record to the core run's
 * interfaces, and drives a core::Run through them. StartRun begins a run and then either hands it
 * to a driver, which calls resume() back, or loops on its own, serving each wake the run asks for
 * (pending events, a sleep, a pause) and resuming until the run stops. The ended callback fires
 * once: from StartRun when there is no driver, or from resume() when a driven run reports Done.
 * The stop, output and wait commands run the step lists the core builds through runNow.
 */
#include "interpreter/Interpreter.h"
#include "interpreter/Clock.h"
#include "interpreter/RunDriver.h"
#include "interpreter/RunPanel.h"
#include "interpreter/Session.h"
#include "interpreter/TimingRecord.h"
#include "model/ChangListBox.h"
#include "model/ClassFileName.h"
#include "model/CoreText.h"
#include "model/ProgramFile.h"
#include "model/ProgramStore.h"
#include "model/ProgramView.h"
#include "platform/core/FileError.h"
#include "platform/core/IoBoard.h"
#include "platform/core/Messages.h"
#include <utility>

// The store and the view as the core's rows.
class Interpreter::Rows : public core::RunRows {
public:
    // Only references are held, so the store and view must outlive this adapter.
    Rows(ProgramStore& store, ProgramView& view) : store_(store), view_(view) {}
    int entryCount() const override { return store_.count(); }
    // Each call converts between QString and std::u16string through CoreText and FromCore; nothing
    // is cached on this side.
    std::u16string entry(int index) const override { return CoreText(store_.at(index)); }
    std::vector<std::u16string> entries() const override { return CoreLines(store_.entries()); }
    void setEntries(const std::vector<std::u16string>& entries) override {
        store_.setEntries(FromCore(entries));
    }
    int rowCount() const override { return view_.rowCount(); }
    std::u16string rowText(int row) const override { return CoreText(view_.rowText(row)); }
    void setRowText(int row, const std::u16string& text) override {
        view_.setRowText(row, FromCore(text));
    }
    void addRow(const std::u16string& text) override { view_.addRow(FromCore(text)); }
    void removeRow(int row) override { view_.removeRow(row); }
    void clearRows() override { view_.clear(); }
    void selectRow(int row) override { view_.selectRow(row); }
    int currentRow() const override { return view_.currentIndex(); }
    std::u16string currentText() const override { return CoreText(view_.currentText()); }
    // Each of the three core highlights maps to one view colour; a value outside the switch would
    // leave the highlight unchanged.
    void setHighlight(core::RunHighlight highlight) override {
        switch (highlight) {
        case core::RunHighlight::Idle:
            view_.setHighlight(Colour::HighlightIdle);
            return;
        case core::RunHighlight::Run:
            view_.setHighlight(Colour::HighlightRun);
            return;
        case core::RunHighlight::MyCommand:
            view_.setHighlight(Colour::HighlightMyCommand);
            return;
        }
    }
    // The core's rebuild is the shared ChangListBox over this same store and view, and its count
    // is passed back unchanged.
    int rebuild(bool myCommandMode) override {
        return ::ChangListBox(store_, view_, myCommandMode);
    }

private:
    ProgramStore& store_;
    ProgramView& view_;
};

// The window's panel and message boxes as the core's panel.
class Interpreter::Panel : public core::RunPanel {
public:
    Panel(::RunPanel& panel, Session& session, Messages& messages)
        : panel_(panel), session_(session), messages_(messages) {}
    void paintOutputLamp(int i, bool on) override { panel_.paintOutputLamp(i, on); }
    void paintInputLamp(bool on) override { panel_.paintInputLamp(on); }
    void paintInputWire(bool on) override { panel_.paintInputWire(on); }
    void showInputLamp(bool shown) override { panel_.showInputLamp(shown); }
    void showRunMenu(bool runMenuShown) override { panel_.showRunMenu(runMenuShown); }
    bool myCommandMode() const override { return panel_.myCommandMode(); }
    void setMyCommandMode(bool on) override { panel_.setMyCommandMode(on); }
    // The file name is read from the session on every call, not from the panel.
    std::u16string currentFileName() const override { return CoreText(session_.CurrentFileName); }
    void setFileNameLabel(const std::u16string& text) override {
        panel_.setFileNameLabel(FromCore(text));
    }
    void setListCount(int n) override { panel_.setListCount(n); }
    void setKeyPreview(bool on) override { panel_.setKeyPreview(on); }
    void resetPanel(bool reloadCaptions) override { panel_.resetPanel(reloadCaptions); }
    void quitApplication() override { panel_.quitApplication(); }
    void showReason(const std::u16string& text) override { panel_.showReason(FromCore(text)); }
    void showError(const std::u16string& title, const std::u16string& text) override {
        messages_.show(Messages::Icon::Error, FromCore(title), FromCore(text));
    }
    // File problems go to the same Messages as showError, but worded by ShowFileError.
    void showFileError(const std::u16string& shownPath, const std::u16string& problem) override {
        ShowFileError(messages_, FromCore(shownPath), FromCore(problem));
    }

private:
    ::RunPanel& panel_;
    Session& session_;
    Messages& messages_;
};

// The clock, and the pump that serves steps driven at once.
class Interpreter::Time : public core::RunTime {
public:
    explicit Time(Interpreter& interp) : interp_(interp) {}
    // The clock is read through interp_.clock_ on every call, so a clock installed by setTimeSeams
    // takes effect at once.
    std::uint32_t now() const override { return interp_.clock_->now(); }
    bool sleepsUntilDue(bool ownMachine) const override {
        return interp_.sleepsUntilDue(ownMachine);
    }
    void serveNow(const runstep::Wake& wake) override { interp_.serveNow(wake); }

private:
    Interpreter& interp_;
};

// The timing record on the run's clock.
class Interpreter::Record : public core::RunRecord {
public:
    explicit Record(Interpreter& interp) : interp_(interp) {}
    // record is dereferenced without a check; setTimingRecord hands this adapter to the run only
    // together with a non-null record.
    void start() override { record->start(*interp_.clock_); }
    void finish() override { record->finish(); }
    void noteOutputs(std::uint8_t word) override { record->noteOutputs(word); }
    void noteInputRead(std::uint32_t seenAt, bool on) override {
        record->noteInputRead(seenAt, on);
    }
    // Set by setTimingRecord; null while no record is attached.
    TimingRecord* record = nullptr;

private:
    Interpreter& interp_;
};

Interpreter::Interpreter(Session& session, ProgramStore& store, ProgramView& view, RunPanel& panel,
                         IoBoard& board, Clock& clock, EventPump& pump, Messages& messages)
    : session_(session), board_(board), clock_(&clock), pump_(&pump),
      rows_(std::make_unique<Rows>(store, view)),
      panel_(std::make_unique<Panel>(panel, session, messages)),
      time_(std::make_unique<Time>(*this)), record_(std::make_unique<Record>(*this)),
      run_(session, *rows_, *panel_, board, *time_) {
    // My-command files named by the running program are loaded from the session's class folder.
    run_.setMyCommandLoader(
        [this](const std::u16string& name) { return LoadFromClassFolder(name); });
}

Interpreter::~Interpreter() = default;

// Later calls use the new clock and pump, because Time and serveNow read these pointers each time
// they are called.
void Interpreter::setTimeSeams(Clock& clock, EventPump& pump) {
    clock_ = &clock;
    pump_ = &pump;
}

void Interpreter::setTimingRecord(TimingRecord* record) {
    record_->record = record;
    run_.setRecord(record ? record_.get() : nullptr);
}

void Interpreter::StartRun(std::function<void()> ended) {
    // One run at a time: the run command refuses a second one while the first goes on.
    if (run_.running())
        return;
    // The callback is stored so that resume() can call it when a driver finishes the run.
    ended_ = std::move(ended);
    run_.begin();
    // A run that already ended inside begin() never reaches the driver; it skips the loop below
    // and calls the end callback straight away.
    if (driver_ && run_.running()) {
        driver_->drive(*this);
        return;
    }
    // Without a driver the run is served here synchronously: each wake is satisfied first, and
    // only then is the run resumed.
    while (run_.running()) {
        serveNow(run_.wake());
        run_.resume();
    }
    // std::exchange clears ended_ before the call, so the callback runs only once, even if it
    // starts another run.
    if (ended_)
        std::exchange(ended_, nullptr)();
}

runstep::Wake Interpreter::resume() {
    const runstep::Wake wake = run_.resume();
    // With a driver the run ends here; without, StartRun says so once it has returned.
    if (wake.need == runstep::Need::Done && driver_ && ended_)
        std::exchange(ended_, nullptr)();
    return wake;
}

// Read as (driver_ && ownMachine) ? driver : pump. For example, with a driver set but ownMachine
// false, the pump answers.
bool Interpreter::sleepsUntilDue(bool ownMachine) const {
    return driver_ && ownMachine ? driver_->sleepsUntilDue() : pump_->sleepsUntilDue();
}

void Interpreter::serveNow(const runstep::Wake& wake) {
    // Events and Sleep go through the pump, Pause sleeps the clock directly, and Done needs
    // nothing.
    switch (wake.need) {
    case runstep::Need::Events:
        pump_->processPending();
        break;
    case runstep::Need::Sleep:
        pump_->sleepUntilEvent(*clock_, wake.ms);
        break;
    case runstep::Need::Pause:
        // A negative pause is clamped to zero: wake.ms = -5 sleeps 0 ms.
        clock_->sleep(qMax(0, wake.ms));
        break;
    case runstep::Need::Done:
        break;
    }
}

void Interpreter::StopProgram() {
    // Each command asks the run for its step list and runs it at once through runNow, outside any
    // StartRun loop.
    run_.runNow(run_.StopProgramSteps());
}

void Interpreter::SetOutputBit(bool on, const QString& line) {
    run_.SetOutputBit(on, CoreView(line));
}

void Interpreter::WaitMs(float ms, const std::function<void()>& atLastPass) {
    run_.runNow(run_.WaitMsSteps(ms, atLastPass));
}

void Interpreter::WaitTime(const QString& line) {
    run_.runNow(run_.WaitTimeSteps(CoreText(line)));
}

Interpreter::CallerFrame Interpreter::callerFrame() const {
    // The caller frame is copied from the core's types into Qt types; the outputs word is taken as
    // it is.
    const core::Run::CallerFrame& from = run_.callerFrame();
    CallerFrame frame;
    frame.store = FromCore(from.store);
    frame.view = FromCore(from.view);
    frame.jumps = QVector<LineJump>(from.jumps.begin(), from.jumps.end());
    frame.counts = QVector<qint32>(from.counts.begin(), from.counts.end());
    frame.outputs = from.outputs;
    return frame;
}

// On refusal the result carries only a shown path and a problem; its lines stay empty.
core::MyCommandFile Interpreter::LoadFromClassFolder(const std::u16string& name) const {
    core::MyCommandFile called;
    const QString shown = FromCore(name);
    const std::optional<QString> file = ClassFilePath(session_.DataFolder, shown);
    if (!file) {
        // A name that is no plain file of the class folder is refused like a missing file.
        called.shownPath = CoreText(ShownClassPath(session_.DataFolder, shown));
        called.problem = core::MissingFileReason();
        return called;
    }
    called.shownPath = CoreText(*file);
    ProgramStore store;
    // The lines are taken from the store whatever LoadProgramFile reported, and its text becomes
    // the problem as it stands.
    called.problem = CoreText(LoadProgramFile(*file, store));
    called.lines = CoreLines(store.entries());
    return called;
}
