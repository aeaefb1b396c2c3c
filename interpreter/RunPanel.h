#pragma once
#include <QString>

// The pieces of the main window that a run paints and switches. The main window implements
// it with widgets; headless tests with plain fields.
class RunPanel {
public:
    virtual ~RunPanel() = default;
    // Lamp i (0..7) with its two wires.
    virtual void paintOutputLamp(int i, bool on) = 0;
    virtual void paintInputLamp(bool on) = 0;
    virtual void paintInputWire(bool on) = 0;
    virtual void showInputLamp(bool shown) = 0;
    // Run menu shown and stop command hidden (idle), or the other way round (running).
    virtual void showRunMenu(bool runMenuShown) = 0;
    // The my-command mode (heading "マイ命令" instead of "プログラム"), the file-name label and
    // the line-count label.
    virtual bool myCommandMode() const = 0;
    virtual void setMyCommandMode(bool on) = 0;
    virtual void setFileNameLabel(const QString& text) = 0;
    virtual void setListCount(int n) = 0;
    // While off the window does not see its function keys.
    virtual void setKeyPreview(bool on) = 0;
    // The editor's ResetPanel(reloadCaptions): sets StopRequested and brings back the idle panel.
    virtual void resetPanel(bool reloadCaptions) = 0;
    // Ends the whole application at once (a quit confirmed during a run).
    virtual void quitApplication() = 0;
    // A short line in the message strip telling the pupil why something ended or was refused.
    virtual void showReason(const QString& text) = 0;
};
