#pragma once
#include <QString>
#include <QVector>

class ProgramStore;
class ProgramView;
class RunPanel;
class IoBoard;
class Clock;
class EventPump;
class Messages;
struct Session;

// Runs the program in the store line by line on the window's thread.
class Interpreter {
public:
    Interpreter(Session& session, ProgramStore& store, ProgramView& view, RunPanel& panel,
                IoBoard& board, Clock& clock, EventPump& pump, Messages& messages);

    void RunProgram(int start);
    void StopProgram();
    void SetOutputBit(bool on, const QString& line);
    void ClearOutputs();
    void WaitMs(float ms);
    // Rebuilds the view from the store in the present mode and sets lblList.
    void ChangListBox();
    // The input bit of a value read from InputPort.
    bool InputIsOn(quint16 value) const;

    IoBoard& board() { return board_; }
    void setBoard(IoBoard& board) { board_ = board; }

private:
    Session& session_;
    ProgramStore& store_;
    ProgramView& view_;
    RunPanel& panel_;
    std::reference_wrapper<IoBoard> board_;
    Clock& clock_;
    EventPump& pump_;
    Messages& messages_;
};
