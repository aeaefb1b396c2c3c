#pragma once
#include "interpreter/RunPanel.h"
#include "interpreter/Session.h"

// A panel with nothing to paint, for runs without a window (benchmarks, headless checks):
// it keeps the heading, and its panel reset requests the stop as the window's does.
class PlainPanel : public RunPanel {
public:
    explicit PlainPanel(Session& session) : session_(session) {}
    void paintOutputLamp(int, bool) override {}
    void paintInputLamp(bool) override {}
    void paintInputWire(bool) override {}
    void showInputLamp(bool) override {}
    void showRunMenu(bool) override {}
    QString heading() const override { return heading_; }
    void setHeading(const QString& text) override { heading_ = text; }
    void setFileNameLabel(const QString&) override {}
    void setListCount(int) override {}
    void setKeyPreview(bool) override {}
    void resetPanel(bool) override { session_.StopRequested = true; }
    void quitApplication() override {}

private:
    Session& session_;
    QString heading_ = QStringLiteral("プログラム");
};
