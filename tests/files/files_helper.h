#pragma once
#include "interpreter/Clock.h"
#include "platform/FileWindow.h"
#include "platform/core/Messages.h"
#include "platform/core/SimulatedBoard.h"
#include "shell/frmMain.h"
#include "tests/WindowControls.h"
#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

// Program files are code page 932 with CR LF.
QByteArray Cp932(const QString& text);
void WriteBytes(const QString& path, const QByteArray& bytes);
QByteArray ReadBytes(const QString& path);

// Lets the real events run and counts the passes.
struct CountingPump : EventPump {
    void processPending() override {
        ++passes;
        QCoreApplication::processEvents();
    }
    int passes = 0;
};

// The main window on a class folder and an application folder (with a space in its path) in a
// temporary directory; its messages are recorded and answered from a queue.
struct FilesFixture {
    FilesFixture();
    QString dataPath(const QString& name) const;
    QString appPath(const QString& name) const;
    // The rows of the program view without the blank last row.
    QStringList viewRows() const;
    bool buttonIdle(int i) const;

    QTemporaryDir root;
    RecordingMessages messages;
    SimulatedBoard board;
    frmMain main;
    CountingPump pump;
};

// Runs action on the file window as soon as a Show has put it up (from inside its loop).
void WhileFileWindowShows(frmMain& main, std::function<void(FileWindow*)> action);
