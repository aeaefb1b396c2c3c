#pragma once
#include "files/FileHost.h"
#include "files/FileOperations.h"
#include "interpreter/Session.h"
#include "model/ProgramStore.h"
#include "platform/FileWindow.h"
#include "platform/core/Messages.h"
#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

// Program files are code page 932 with CR LF.
QByteArray Cp932(const QString& text);
void WriteBytes(const QString& path, const QByteArray& bytes);
QByteArray ReadBytes(const QString& path);

// The main window as the file operations see it: a plain widget, the store, the flags, the
// labels and button colours, and messages that are recorded and answered from a queue.
class TestHost : public FileHost {
public:
    Session& session() override { return session_; }
    ProgramStore& store() override { return store_; }
    Messages& messages() override { return messages_; }
    QWidget* window() override { return &window_; }
    FileWindow*& fileWindow() override { return fileWindow_; }
    void changListBox() override { ++rebuilds; }
    void setFileNameLabel(const QString& text) override { fileNameLabel = text; }
    void setButtonIdle(int index) override { buttonIdle[index] = true; }
    void resetPanel(bool reloadCaptions) override {
        ++resets;
        lastResetReload = reloadCaptions;
    }
    void processPending() override {
        if (duringPump)
            duringPump();
        QCoreApplication::processEvents();
    }

    Session session_;
    ProgramStore store_;
    RecordingMessages messages_;
    QWidget window_;
    FileWindow* fileWindow_ = nullptr;
    QString fileNameLabel;
    std::array<bool, 10> buttonIdle{};
    int rebuilds = 0;
    int resets = 0;
    bool lastResetReload = false;
    std::function<void()> duringPump;
};

// A class folder and an application folder (with a space in its path) in a temporary
// directory, and the file operations on a test host.
struct FilesFixture {
    FilesFixture();
    QString dataPath(const QString& name) const;
    QString appPath(const QString& name) const;

    QTemporaryDir root;
    TestHost host;
    std::unique_ptr<FileOperations> files;
};

// Runs action on the file window as soon as a Show has put it up (from inside its loop).
void WhileFileWindowShows(TestHost& host, std::function<void(FileWindow*)> action);
