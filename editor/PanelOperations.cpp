// The small operations the whole editor shares: the idle panel, the caption pages, opening a
// choice window, storing a line and the clipboard copy.
#include "editor/Dispatcher.h"
#include "model/StringTable.h"
#include "platform/ChoiceWindow.h"
#include "platform/ListBoxEx.h"
#include "shell/frmMain.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>

void Dispatcher::ResetPanel(bool reloadCaptions) {
    main_.session.StopRequested = true;
    main_.showRunMenu(true);
    main_.lstMain->setHighlight(Colour::HighlightIdle);
    if (reloadCaptions)
        SetFunctionCaptions(101);
    main_.showInputLamp(false);
    for (int i = 0; i < 10; ++i)
        setIdleColour(i);
    // Only the lamps go dark; the output port keeps its word.
    for (int i = 0; i < 8; ++i)
        main_.paintOutputLamp(i, false);
    // A choice list that loses its window hands the focus back to the focus holder, not to
    // the next control in the chain.
    const bool listHadFocus = main_.lstOder[0]->hasFocus() || main_.lstOder[1]->hasFocus();
    for (ChoiceWindow* window : main_.ctlWindow) {
        window->hide();
        window->setTitle(QString());
    }
    if (listHadFocus)
        main_.lstDummy->setFocus();
}

void Dispatcher::SetFunctionCaptions(int base) {
    for (int i = 0; i < 10; ++i)
        main_.cmdFunction[i]->setText(LoadResString(base + i));
    // The button keeps offering the stop for the whole run.
    if (base == 101 && main_.session.RunActive)
        main_.cmdFunction[6]->setText(QStringLiteral("停止"));
}

void Dispatcher::OpenChoiceList(int window, const QString& title, int firstId, int lastOffset,
                                bool takeFocus) {
    ChoiceWindow* choice = main_.ctlWindow[window];
    QListWidget* list = main_.lstOder[window];
    choice->setTitle(title);
    choice->show();
    choice->raise();
    list->clear();
    list->addItems(LoadResStrings(firstId, lastOffset));
    if (takeFocus) {
        list->setFocus();
        list->setCurrentRow(0);
    }
    main_.session.StopRequested = false;
}

void Dispatcher::PlaceLine(const QString& text) {
    const int empty = main_.store.firstEmpty();
    if (empty >= 0)
        main_.store.replace(empty, text);
    else
        main_.store.append(text);
}

void Dispatcher::CopyToClipboard() {
    QString text;
    for (const QString& line : main_.store.entries())
        text += line + QStringLiteral("\r\n");
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}
