/*
 * Builds the editor's whole working set once and wires it together: clocks and event pumps, the
 * timer driver, the program, the panel model, the interpreter, the file operations, the network
 * link and the dispatcher. Each part is handed references to parts made before it, and the
 * workbench owns them all and frees them together. Runs start and stop here, and a test can swap
 * in its own clock and pump.
 */
#include "editor/Workbench.h"
#include "editor/Dispatcher.h"
#include "files/FileOperations.h"
#include "interpreter/Interpreter.h"
#include "interpreter/SystemClock.h"
#include "interpreter/TimerDriver.h"
#include "network/NetworkLink.h"
#include "network/net/NetworkClient.h"
#include "panel/PanelModel.h"
#include "panel/Program.h"

// Members are made in the header's declaration order, which puts session_, clock_, the pumps and
// program_ ahead of every part given references to them.
Workbench::Workbench(ProgramView& view, Messages& messages, IoBoard& board, WorkbenchHost& host,
                     QObject* parent)
    : QObject(parent), messages_(messages), board_(board),
      ownClock_(std::make_unique<SystemClock>()),
      ownPump_(std::make_unique<ApplicationEventPump>()), runPump_(std::make_unique<NoEventPump>()),
      driver_(std::make_unique<TimerDriver>(*ownClock_)), clock_(ownClock_.get()),
      pump_(ownPump_.get()), program_(std::make_unique<Program>()),
      panel_(std::make_unique<PanelModel>(session_, view, *program_)),
      interpreter_(std::make_unique<Interpreter>(session_, program_->store(), view, *panel_, board,
                                                 *clock_, *runPump_, messages)),
      files_(std::make_unique<FileOperations>(*panel_, *program_, messages, host)),
      network_(std::make_unique<NetworkLink>(*panel_, *program_, *files_, messages, host)),
      editor_(std::make_unique<Dispatcher>(*panel_, *program_, view, *interpreter_, *files_,
                                           *network_, messages, host)) {
    // The program list follows the program.
    connect(program_.get(), &Program::changed, this, [this] { interpreter_->ChangListBox(); });
    // The window's timer drives the run, and a stop wakes it at once.
    interpreter_->setDriver(driver_.get());
    // A stop request wakes the driver at once instead of leaving the stop to wait on it.
    session_.onStopRequested = [this] { driver_->wakeUp(); };
}

Workbench::~Workbench() = default;

ProgramStore& Workbench::store() {
    return program_->store();
}

const ProgramStore& Workbench::store() const {
    return program_->store();
}

void Workbench::startRun() {
    panel_->setRunActive(true);
    editor_->DoFunction(6);
}

void Workbench::stopRun() {
    panel_->setRunActive(false);
    panel_->ResetPanel(true);
}

void Workbench::setNetworkClient(std::unique_ptr<NetworkClient> client) {
    // The link is handed the new client before client_ takes it over, so a client given earlier is
    // freed only after that.
    network_->connectClient(client.get());
    client_ = std::move(client);
}

void Workbench::setTimeSeams(Clock* clock, EventPump* pump) {
    clock_ = clock;
    pump_ = pump;
    // The workbench's own clock and pump back: the window's timer drives the run again. Any
    // other (virtual time) drives it at once, inside the call that starts it.
    const bool own = clock == ownClock_.get() && pump == ownPump_.get();
    // With its own seams the interpreter still gets runPump_, never the window's pump that pump()
    // returns.
    interpreter_->setTimeSeams(*clock, own ? *runPump_ : *pump);
    interpreter_->setDriver(own ? driver_.get() : nullptr);
}
