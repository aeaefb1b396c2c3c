#pragma once
#include <QString>

class FileOperations;
class Interpreter;
class Messages;
class NetworkLink;

// What the editor needs beyond the panel model and the program: the message boxes and the
// beep, the interpreter, the file and network operations, and the two things only a window
// does (the free-time dialog and the clipboard).
class EditorHost {
public:
    virtual ~EditorHost() = default;
    virtual Messages& messages() = 0;
    virtual Interpreter& interpreter() = 0;
    virtual FileOperations& files() = 0;
    virtual NetworkLink& network() = 0;
    // The interval typed into the free-time dialog, "" when it was cancelled.
    virtual QString askFreeTimeInterval() = 0;
    virtual void copyToClipboard(const QString& text) = 0;
};
