#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>

// The flags and names that the whole system shares. One Session lives as long as the main
// window; headless tests make their own.
struct Session {
    bool StopRequested = false;
    bool RunActive = false;
    bool QuitRequested = false;
    bool FileWindowOpen = false;
    bool NetworkAvailable = false;

    QString AppFolder;  // always ends in the path separator
    QString DataFolder; // the class folder, never ends in a separator
    QString CurrentFileName;

    // Whoever sets StopRequested calls this afterwards: a run asleep until its next step wakes.
    std::function<void()> onStopRequested;

    int OutputBits = 0;
    quint16 OutputPort = 888;
    quint16 InputPort = 889;
};
