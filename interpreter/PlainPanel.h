#pragma once
#include "interpreter/RunPanel.h"
#include "interpreter/Session.h"

// A panel with nothing to paint, for runs without a window (benchmarks, headless checks):
// it keeps the my-command mode, and its panel reset requests the stop as the window's does.
class PlainPanel : public RunPanel {
public:
    explicit PlainPanel(Session& session) : session_(session) {}
    void paintOutputLamp(int, bool) override {}
    void paintInputLamp(bool) override {}
    void paintInputWire(bool) override {}
    void showInputLamp(bool) override {}
    void showRunMenu(bool) override {}
    bool myCommandMode() const override { return myCommandMode_; }
    void setMyCommandMode(bool on) override { myCommandMode_ = on; }
    void setFileNameLabel(const QString&) override {}
    void setListCount(int) override {}
    void setKeyPreview(bool) override {}
    void resetPanel(bool) override {
        session_.StopRequested = true;
        if (session_.onStopRequested)
            session_.onStopRequested();
    }
    void quitApplication() override {}
    void showReason(const QString& text) override { reason = text; }
    QString reason;

private:
    Session& session_;
    bool myCommandMode_ = false;
};
