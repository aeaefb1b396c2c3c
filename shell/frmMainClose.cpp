#include "editor/Dispatcher.h"
#include "editor/Workbench.h"
#include "interpreter/Interpreter.h"
#include "network/net/NetworkClient.h"
#include "shell/Quit.h"
#include "shell/StartUp.h"
#include "shell/frmMain.h"
#include <QCloseEvent>

// The close request (close box, the file menu's quit, the session ending) and the unload.
void frmMain::closeEvent(QCloseEvent* event) {
    Session& session = bench_->session();
    auto stop = [this] { bench_->interpreter().StopProgram(); };
    // A changed program is offered for saving first, and that question stands in for the quit
    // question. During a run the store may hold a my-command, so then only the quit is asked.
    const bool offerSave = !session.RunActive && bench_->editor().HasChangesToLose();
    if (offerSave) {
        if (!bench_->editor().OfferSave()) {
            event->ignore();
            return;
        }
        QuitSteps(session, stop);
    } else if (!AskToQuit(session, *messages_, shortStartUp, stop)) {
        event->ignore();
        return;
    }
    event->accept();
    // Unload: the short start-up asked nothing, so its quit steps come here.
    if (shortStartUp && !offerSave)
        QuitSteps(session, stop);
    // The client goes without a disconnect; then the guard is released and the process ends.
    bench_->setNetworkClient(nullptr);
    EndProcess(0);
}
