#include "editor/Dispatcher.h"
#include "shell/frmMain.h"

// Placeholder until the editor lands: only the panel reset is wired.
Dispatcher::Dispatcher(frmMain& main) : main_(main) {}
void Dispatcher::DoFunction(int) {}
void Dispatcher::ResetPanel(bool) { main_.session.StopRequested = true; }
void Dispatcher::SetFunctionCaptions(int) {}
void Dispatcher::OpenChoiceList(int, const QString&, int, int, bool) {}
void Dispatcher::PlaceLine(const QString&) {}
void Dispatcher::CopyToClipboard() {}
void Dispatcher::PickChoice(int) {}
