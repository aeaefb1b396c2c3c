// The keys of the choice lists and the way the focus finds an open choice window.
#include "editor/Dispatcher.h"
#include "panel/PanelModel.h"
#include "shell/KeyMap.h"
#include <QKeyEvent>
#include <QListWidget>

bool KeyMap::choiceListKeyDown(int window, const QKeyEvent& event) {
    QListWidget* list = controls_.choiceLists[window];
    const int last = list->count() - 1;
    const int row = list->currentRow();
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        dispatcher_.PickChoice(window);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Left:
        // The selection wraps round from the first entry to the last.
        if (last < 0)
            return false;
        list->setCurrentRow(row <= 0 ? last : row - 1);
        if (controls_.keyClick)
            controls_.keyClick();
        return true;
    case Qt::Key_Down:
    case Qt::Key_Right:
        if (last < 0)
            return false;
        list->setCurrentRow(row < 0 || row >= last ? 0 : row + 1);
        if (controls_.keyClick)
            controls_.keyClick();
        return true;
    default:
        return false;
    }
}

void KeyMap::lstDummy_GotFocus() {
    for (int window = 0; window < 2; ++window) {
        if (panel_.choiceOpen(window)) {
            controls_.choiceLists[window]->setFocus();
            return;
        }
    }
}
