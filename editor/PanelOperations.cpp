// The small operations the whole editor shares: the idle panel, the caption pages, opening a
// choice window, storing a line and the clipboard copy.
#include "editor/Dispatcher.h"
#include "editor/EditorHost.h"
#include "interpreter/Session.h"
#include "model/ProgramStore.h"
#include "model/StringTable.h"
#include "panel/PanelModel.h"
#include "panel/Program.h"

void Dispatcher::ResetPanel(bool reloadCaptions) {
    panel_.ResetPanel(reloadCaptions);
}

void Dispatcher::SetFunctionCaptions(int base) {
    panel_.SetFunctionCaptions(base);
}

void Dispatcher::OpenChoiceList(int window, const QString& title, int firstId, int lastOffset,
                                bool takeFocus) {
    panel_.openChoice(window, title, LoadResStrings(firstId, lastOffset), takeFocus);
    panel_.session().StopRequested = false;
}

void Dispatcher::PlaceLine(const QString& text) {
    program_.edit([&text](ProgramStore& store) {
        const int empty = store.firstEmpty();
        if (empty >= 0)
            store.replace(empty, text);
        else
            store.append(text);
    });
}

void Dispatcher::CopyToClipboard() {
    QString text;
    for (const QString& line : program_.entries())
        text += line + QStringLiteral("\r\n");
    host_.copyToClipboard(text);
}
