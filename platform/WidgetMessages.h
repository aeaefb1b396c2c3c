#pragma once
#include "platform/core/Messages.h"
#include <functional>

class QWidget;

// The message boxes of the running program, shown modally over the given window. Their
// buttons read Japanese: Qt's translation when it is loaded, the box's own texts otherwise.
class WidgetMessages : public Messages {
public:
    explicit WidgetMessages(QWidget* parent = nullptr) : parent_(parent) {}

    void setParent(QWidget* parent) { parent_ = parent; }
    // The sound of beep(); without one the desktop's bell rings.
    void setBeepSound(std::function<void()> sound) { beepSound_ = std::move(sound); }

    void show(Icon icon, const QString& title, const QString& text) override;
    Answer ask(Icon icon, const QString& title, const QString& text, Buttons buttons,
               Answer defaultAnswer) override;
    void beep() override;

private:
    QWidget* parent_;
    std::function<void()> beepSound_;
};
