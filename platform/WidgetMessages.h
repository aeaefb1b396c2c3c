#pragma once
#include "platform/core/Messages.h"

class QWidget;

// The message boxes of the running program, shown modally over the given window.
class WidgetMessages : public Messages {
public:
    explicit WidgetMessages(QWidget* parent = nullptr) : parent_(parent) {}

    void setParent(QWidget* parent) { parent_ = parent; }

    void show(Icon icon, const QString& title, const QString& text) override;
    Answer ask(Icon icon, const QString& title, const QString& text, Buttons buttons,
               Answer defaultAnswer) override;
    void beep() override;

private:
    QWidget* parent_;
};
