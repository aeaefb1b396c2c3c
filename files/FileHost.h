#pragma once
#include <QString>

class FileWindow;
class Messages;
class ProgramStore;
class QWidget;
struct Session;

// What the file operations and the tool hand-off need of the main window. The main window's
// adapter forwards to its fields; a test can give a plain window and store.
class FileHost {
public:
    virtual ~FileHost() = default;
    virtual Session& session() = 0;
    virtual ProgramStore& store() = 0;
    virtual Messages& messages() = 0;
    // The main window: owner of the file window, disabled while a tool runs.
    virtual QWidget* window() = 0;
    // The main window's reference to the file window that is open.
    virtual FileWindow*& fileWindow() = 0;
    virtual void changListBox() = 0;
    virtual void setFileNameLabel(const QString& text) = 0;
    // Function button index (0..9) back to its idle colour.
    virtual void setButtonIdle(int index) = 0;
    virtual void resetPanel(bool reloadCaptions) = 0;
    // The program in the store is the one in the file now: no changed mark.
    virtual void markSaved() = 0;
    // A line in the message strip.
    virtual void showReason(const QString& text) = 0;
    // Lets pending window and network events run.
    virtual void processPending() = 0;
};
