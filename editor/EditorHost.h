#pragma once
#include <QString>

// The two things of the editor only a window does: the free-time dialog and the clipboard.
class EditorHost {
public:
    virtual ~EditorHost() = default;
    // The interval typed into the free-time dialog, "" when it was cancelled.
    virtual QString askFreeTimeInterval() = 0;
    virtual void copyToClipboard(const QString& text) = 0;
};
