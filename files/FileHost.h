#pragma once
#include <QString>

class FileWindow;
class Messages;
class PanelModel;
class ProgramStore;
class QWidget;
struct Session;

// What the file operations and the tool hand-off need beyond the panel model and the program:
// the message boxes, the window that owns the file window, and the event pass.
class FileHost {
public:
    virtual ~FileHost() = default;
    virtual PanelModel& panel() = 0;
    virtual ProgramStore& store() = 0;
    virtual Messages& messages() = 0;
    // The main window: owner of the file window, disabled while a tool runs.
    virtual QWidget* window() = 0;
    // The main window's reference to the file window that is open.
    virtual FileWindow*& fileWindow() = 0;
    virtual void changListBox() = 0;
    // Lets pending window and network events run.
    virtual void processPending() = 0;
};
