#pragma once
#include "model/ProgramView.h"
#include "panel/PanelModel.h"
#include "platform/ChoiceWindow.h"
#include "platform/LineControl.h"
#include "platform/ListBoxEx.h"
#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

// The main window's controls as a pupil meets them, found by their names: tests click, type
// and look at them; what the panel holds they read from the panel model.
template <class T> T* Control(const QObject& window, const QString& name) {
    T* control = window.findChild<T*>(name);
    if (!control)
        qFatal("no control %s", qPrintable(name));
    return control;
}
inline ListBoxEx* ProgramList(const QObject& w) {
    return Control<ListBoxEx>(w, QStringLiteral("lstMain"));
}
inline QListWidget* ChoiceList(const QObject& w, int i) {
    return Control<QListWidget>(w, QStringLiteral("lstOder%1").arg(i));
}
inline ChoiceWindow* ChoiceBox(const QObject& w, int i) {
    return Control<ChoiceWindow>(w, QStringLiteral("ctlWindow%1").arg(i));
}
inline QPushButton* FunctionButton(const QObject& w, int i) {
    return Control<QPushButton>(w, QStringLiteral("cmdFunction%1").arg(i));
}
inline QListWidget* FocusHolder(const QObject& w) {
    return Control<QListWidget>(w, QStringLiteral("lstDummy"));
}
inline QLabel* Label(const QObject& w, const QString& name) {
    return Control<QLabel>(w, name);
}
inline QAction* MenuAction(const QObject& w, const QString& name) {
    return Control<QAction>(w, name);
}
inline QMenu* Menu(const QObject& w, const QString& name) {
    return Control<QMenu>(w, name);
}

// The message boxes on the screen, whoever opened them.
inline int VisibleBoxes() {
    int n = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(top) && top->isVisible())
            ++n;
    return n;
}
// Closes every message box on the screen, as a pupil clicking each one away.
inline void CloseBoxes() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
            box->done(0);
}
