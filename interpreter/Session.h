#pragma once
#include "core/RunFlags.h"
#include <QString>
#include <QtGlobal>
#include <functional>

// The flags and names that the whole system shares. One Session lives as long as the main
// window; headless tests make their own. The run's flags, the output word and the ports
// (StopRequested, RunActive, QuitRequested, OutputBits, OutputPort, InputPort) are the core's.
struct Session : core::RunFlags {
    bool FileWindowOpen = false;
    bool NetworkAvailable = false;

    QString AppFolder;  // always ends in the path separator
    QString DataFolder; // the class folder, never ends in a separator
    QString CurrentFileName;

    // Whoever sets StopRequested calls this afterwards: a run asleep until its next step wakes.
    std::function<void()> onStopRequested;
};
