#pragma once
#include "interpreter/Interpreter.h"
#include "interpreter/RunPanel.h"
#include "interpreter/Session.h"
#include "interpreter/VirtualClock.h"
#include "model/ProgramStore.h"
#include "model/ProgramView.h"
#include "platform/core/Messages.h"
#include "platform/core/SimulatedBoard.h"
#include <QList>
#include <QStringList>
#include <algorithm>
#include <array>
#include <utility>

// The pieces of the window a run paints, kept in plain fields.
class TestPanel : public RunPanel {
public:
    explicit TestPanel(Session& session) : session_(session) {}
    void paintOutputLamp(int i, bool on) override { lamps.at(size_t(i)) = on; }
    void paintInputLamp(bool on) override {
        inputLamp = on;
        ++inputLampPaints;
    }
    void paintInputWire(bool on) override {
        inputWire = on;
        if (on)
            ++wireLit;
    }
    void showInputLamp(bool shown) override { inputShown = shown; }
    void showRunMenu(bool shown) override { runMenuShown = shown; }
    bool myCommandMode() const override { return myCommandMode_; }
    void setMyCommandMode(bool on) override { myCommandMode_ = on; }
    void setFileNameLabel(const QString& text) override { fileName = text; }
    void setListCount(int n) override { listCount = n; }
    void setKeyPreview(bool on) override { keyPreview = on; }
    void resetPanel(bool) override {
        session_.StopRequested = true;
        ++resets;
    }
    void quitApplication() override { ++quits; }
    void showReason(const QString& text) override { reason = text; }

    std::array<bool, 8> lamps{};
    bool inputLamp = false;
    int inputLampPaints = 0;
    bool inputWire = false;
    int wireLit = 0;
    bool inputShown = false;
    bool runMenuShown = true;
    QString fileName;
    int listCount = 0;
    bool keyPreview = true;
    int resets = 0;
    int quits = 0;
    QString reason;

private:
    Session& session_;
    bool myCommandMode_ = false;
};

inline const QString EndRow = QStringLiteral(" -- 終了 --");

// The real in-memory view, with every write noted with the clock's time.
class LoggingView : public MemoryView {
public:
    explicit LoggingView(const Clock& clock) : clock_(clock) {}
    struct Write {
        quint32 ms;
        int row;
        QString text;
        bool added; // a new row rather than a changed one
    };
    void setRowText(int index, const QString& text) override {
        writes.append({clock_.now(), index, text, false});
        MemoryView::setRowText(index, text);
    }
    void addRow(const QString& text) override {
        writes.append({clock_.now(), rowCount(), text, true});
        MemoryView::addRow(text);
    }
    void selectRow(int index) override {
        if (index >= 0)
            selections.append(index);
        MemoryView::selectRow(index);
    }
    // The texts written into one existing row, in order.
    QStringList textsOf(int row) const;
    // How often a row with this text was added, and how often a row was selected.
    int timesAdded(const QString& text) const {
        return int(std::count_if(writes.begin(), writes.end(),
                                 [&text](const Write& w) { return w.added && w.text == text; }));
    }
    int timesSelected(int row) const { return int(selections.count(row)); }
    QList<Write> writes;
    QList<int> selections;

private:
    const Clock& clock_;
};

// The simulated board, with every call noted (port, value, time).
class RecordingBoard : public IoBoard {
public:
    explicit RecordingBoard(const Clock& clock) : clock_(clock) {}
    struct Call {
        quint32 ms;
        quint16 port;
        quint16 value;
    };
    void OutputWord(quint16 port, quint16 value) override {
        if (!std::exchange(skipNextWrite, false))
            writes.append({clock_.now(), port, value});
        target().OutputWord(port, value);
    }
    quint16 InputWord(quint16 port) override {
        const quint16 v = target().InputWord(port);
        reads.append({clock_.now(), port, v});
        return v;
    }
    QList<quint16> writtenValues() const;
    SimulatedBoard board;
    QList<Call> writes;
    QList<Call> reads;
    bool skipNextWrite = false;
    // A real board the calls go to instead of the simulated one.
    IoBoard* through = nullptr;

private:
    IoBoard& target() { return through ? *through : static_cast<IoBoard&>(board); }
    const Clock& clock_;
};

// One run of the interpreter in virtual time, with everything it touches.
struct Rig {
    explicit Rig(quint32 clockStart = 1000);
    // Puts the lines into the store and rebuilds the view, as the editor leaves them.
    void load(const QStringList& lines);
    // The run command: outputs off, no stop, highlight red, run from line 1.
    void run();
    // Virtual milliseconds since the rig was made.
    qint32 elapsed() const { return pump.elapsed(); }
    // Requests a stop as the stop actions do.
    void requestStop();
    // The window's confirmed quit at a virtual time: the flag, StopProgram while a run is
    // active, then the stop flag.
    void quitAt(qint32 ms) {
        pump.at(ms, [this] {
            session.QuitRequested = true;
            if (session.RunActive)
                interp.StopProgram();
            session.StopRequested = true;
        });
    }

    Session session;
    VirtualClock clock;
    ScriptedPump pump;
    ProgramStore store;
    LoggingView view;
    TestPanel panel;
    RecordingBoard board;
    RecordingMessages messages;
    Interpreter interp;
};

// The lines of the vocabulary used by the tests.
namespace Line {
QString on(int n);
QString off(int n);
QString time(const QString& seconds); // a free time: "時間  " + seconds + "  秒"
QString listedTime(int seconds);      // "時間  5  秒", "時間  40 秒"
QString jump(int n);
QString count(int times, int target);
QString inputOn(int target);
QString inputOff(int target);
QString my(const QString& name);
} // namespace Line
