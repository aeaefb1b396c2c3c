/*
 * Carries out the quit and asks the pupil to confirm it when the main window is closed.
 */
#include "shell/Quit.h"
#include "interpreter/Session.h"
#include "platform/core/Messages.h"
#include <QString>

void QuitSteps(Session& session, const std::function<void()>& stopProgram) {
    session.QuitRequested = true;
    // The program is stopped only while a run is active. StopRequested and its hook follow either
    // way, so a listener hears of the stop even when nothing ran.
    if (session.RunActive && stopProgram)
        stopProgram();
    session.StopRequested = true;
    if (session.onStopRequested)
        session.onStopRequested();
}

bool AskToQuit(Session& session, Messages& messages, bool shortStartUp,
               const std::function<void()>& stopProgram) {
    if (shortStartUp)
        return true;
    const auto answer = messages.ask(Messages::Icon::Question, QStringLiteral("ゼコ君"),
                                     QStringLiteral("ゼコ君を終了しますか？"),
                                     Messages::Buttons::YesNo, Messages::Answer::Yes);
    if (answer != Messages::Answer::Yes)
        return false;
    QuitSteps(session, stopProgram);
    return true;
}
