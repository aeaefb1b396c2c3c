#pragma once
#include "editor/Workbench.h"

class FileWindow;
class frmMain;

// The main window's side of the workbench: the few questions only a window asks, each in a
// dialog of its own over the main window.
class frmMainHost : public WorkbenchHost {
public:
    explicit frmMainHost(frmMain& main);

    QString askFreeTimeInterval() override;
    void copyToClipboard(const QString& text) override;

    FileChoice askFileName(FileQuestion question, const QString& folder,
                           const QString& proposed) override;
    void closeFileQuestion() override;
    bool runToolAndWait(const QString& program, const QStringList& arguments,
                        const QStringList& environment) override;

    ReceivedAnswer askReceivedProgram(const QString& prompt) override;
    int askWaitingProgram(const QStringList& items) override;
    void setCaption(const QString& text) override;
    void notice(const QString& text) override;

    // The file window that is open, else nullptr.
    FileWindow* fileWindow() const { return fileWindow_; }

private:
    Messages& messages();

    frmMain& main_;
    FileWindow* fileWindow_ = nullptr;
};
