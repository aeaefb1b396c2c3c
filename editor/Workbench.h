#pragma once
#include "editor/EditorHost.h"
#include "files/FileHost.h"
#include "interpreter/Session.h"
#include "model/ProgramStore.h"
#include "network/NetworkHost.h"
#include "panel/Program.h"
#include <QObject>
#include <memory>

class Clock;
class Dispatcher;
class EventPump;
class FileOperations;
class Interpreter;
class IoBoard;
class Messages;
class NetworkClient;
class NetworkLink;
class PanelModel;
class ProgramView;
class TimerDriver;

// Everything the editor asks of a window: the editor's, the file operations' and the network
// link's questions.
class WorkbenchHost : public EditorHost, public FileHost, public NetworkHost {};

// The pupil's workbench without a window: the session, the program, the panel model, the
// interpreter, the file operations, the network link and the dispatcher, made once and wired
// together. A window renders the panel model and hands its keys to editor(); a test does the
// same with a scripted host.
class Workbench : public QObject {
    Q_OBJECT
public:
    // view shows the program; messages, board and host belong to the caller and outlive this.
    Workbench(ProgramView& view, Messages& messages, IoBoard& board, WorkbenchHost& host,
              QObject* parent = nullptr);
    ~Workbench() override;

    Session& session() { return session_; }
    const Session& session() const { return session_; }
    Program& program() { return *program_; }
    // The program's store: what the program holds now.
    ProgramStore& store();
    const ProgramStore& store() const;
    PanelModel& panel() { return *panel_; }
    const PanelModel& panel() const { return *panel_; }
    Interpreter& interpreter() { return *interpreter_; }
    FileOperations& files() { return *files_; }
    NetworkLink& network() { return *network_; }
    Dispatcher& editor() { return *editor_; }
    Messages& messages() { return messages_; }
    IoBoard& board() { return board_; }
    Clock& clock() { return *clock_; }
    // Lets the window's events run while a sibling tool runs.
    EventPump& pump() { return *pump_; }

    // The one start and the one stop of a run, as the run button, F7, the menus and Esc ask
    // for them. The start returns at once and the window's timer drives the run; in virtual
    // time (setTimeSeams) it returns once the run is over.
    void startRun();
    void stopRun();

    // The class network's client, none until one is given; its events go to the network link.
    NetworkClient* networkClient() { return client_.get(); }
    void setNetworkClient(std::unique_ptr<NetworkClient> client);
    // Lets a test run the workbench in virtual time; clock() and pump() given back restore the
    // window's own.
    void setTimeSeams(Clock* clock, EventPump* pump);

private:
    Session session_;
    Messages& messages_;
    IoBoard& board_;
    std::unique_ptr<Clock> ownClock_;
    std::unique_ptr<EventPump> ownPump_;
    // The run's own pump: none of the window's events run inside a call of the run.
    std::unique_ptr<EventPump> runPump_;
    std::unique_ptr<TimerDriver> driver_;
    Clock* clock_;
    EventPump* pump_;
    std::unique_ptr<Program> program_;
    std::unique_ptr<PanelModel> panel_;
    std::unique_ptr<Interpreter> interpreter_;
    std::unique_ptr<FileOperations> files_;
    std::unique_ptr<NetworkLink> network_;
    std::unique_ptr<Dispatcher> editor_;
    std::unique_ptr<NetworkClient> client_;
};
