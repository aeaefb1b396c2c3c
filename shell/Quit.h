#pragma once
#include <functional>

class Messages;
struct Session;

// The steps of a confirmed quit: QuitRequested, a running program stopped (which writes 0 to
// the output port), StopRequested.
void QuitSteps(Session& session, const std::function<void()>& stopProgram);

// The main window's close request. Under the short start-up no question is asked and the
// close goes on (the unload does the quit steps). Otherwise "ゼコ君を終了しますか？": No
// cancels and changes nothing, Yes runs the quit steps. Returns whether the close goes on.
bool AskToQuit(Session& session, Messages& messages, bool shortStartUp,
               const std::function<void()>& stopProgram);
