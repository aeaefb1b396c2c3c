#include "interpreter/Interpreter.h"
#include "network/net/NetworkClient.h"
#include "shell/Quit.h"
#include "shell/StartUp.h"
#include "shell/frmMain.h"
#include <QCloseEvent>

// The close request (close box, the file menu's quit, the session ending) and the unload.
void frmMain::closeEvent(QCloseEvent* event) {
    auto stop = [this] { interpreter().StopProgram(); };
    if (!AskToQuit(session_, messages(), shortStartUp, stop)) {
        event->ignore();
        return;
    }
    event->accept();
    // Unload: the short start-up asked nothing, so its quit steps come here.
    if (shortStartUp)
        QuitSteps(session_, stop);
    // The client goes without a disconnect; then the guard is released and the process ends.
    zekonet_.reset();
    EndProcess(0);
}
