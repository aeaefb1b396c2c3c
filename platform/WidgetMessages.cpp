/*
 * Turns the Messages icons, button sets and answers into QMessageBox values and runs each box
 * modally over parent_ through runBox, which also supplies a default title and, without a loaded
 * translation, Japanese button texts.
 */
#include "platform/WidgetMessages.h"
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

// None, or any value not listed, gives a box without an icon.
QMessageBox::Icon boxIcon(Messages::Icon icon) {
    switch (icon) {
    case Messages::Icon::Error:
        return QMessageBox::Critical;
    case Messages::Icon::Question:
        return QMessageBox::Question;
    case Messages::Icon::Information:
        return QMessageBox::Information;
    case Messages::Icon::Warning:
        return QMessageBox::Warning;
    case Messages::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Used only for the default button; ask replaces the result when that button is not in the box.
QMessageBox::StandardButton boxButton(Messages::Answer answer) {
    switch (answer) {
    case Messages::Answer::Ok:
        return QMessageBox::Ok;
    case Messages::Answer::Cancel:
        return QMessageBox::Cancel;
    case Messages::Answer::Yes:
        return QMessageBox::Yes;
    case Messages::Answer::No:
        return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

// Without Qt's Japanese translation the buttons would read English: the box then names them
// itself, with the same access keys.
void NameButtons(QMessageBox& box) {
    // The translation of "&Yes" stays "&Yes" only when none is loaded for that context; then the
    // box sets its own labels, keeping Y and N as access keys.
    if (QCoreApplication::translate("QPlatformTheme", "&Yes") != QLatin1String("&Yes"))
        return;
    const std::pair<QMessageBox::StandardButton, QString> names[] = {
        {QMessageBox::Ok, QStringLiteral("OK")},
        {QMessageBox::Cancel, QStringLiteral("キャンセル")},
        {QMessageBox::Yes, QStringLiteral("はい(&Y)")},
        {QMessageBox::No, QStringLiteral("いいえ(&N)")},
    };
    for (const auto& [which, name] : names)
        if (QAbstractButton* button = box.button(which))
            button->setText(name);
}

// Runs one box. Esc answers with the box's escape button: Cancel, or No on a Yes/No box.
QMessageBox::StandardButton runBox(QWidget* parent, Messages::Icon icon, const QString& title,
                                   const QString& text, QMessageBox::StandardButtons buttons,
                                   QMessageBox::StandardButton defaultButton) {
    // A box given no title of its own carries the application's name.
    QMessageBox box(boxIcon(icon), title.isEmpty() ? QStringLiteral("ゼコ君") : title, text,
                    buttons, parent);
    NameButtons(box);
    box.setDefaultButton(defaultButton);
    // exec returns the standard button chosen, so the value converts straight back.
    return QMessageBox::StandardButton(box.exec());
}

} // namespace

void WidgetMessages::show(Icon icon, const QString& title, const QString& text) {
    runBox(parent_, icon, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

Messages::Answer WidgetMessages::ask(Icon icon, const QString& title, const QString& text,
                                     Buttons buttons, Answer defaultAnswer) {
    // Any other Buttons value leaves a box with Ok alone.
    QMessageBox::StandardButtons set = QMessageBox::Ok;
    if (buttons == Buttons::OkCancel)
        set = QMessageBox::Ok | QMessageBox::Cancel;
    else if (buttons == Buttons::YesNo)
        set = QMessageBox::Yes | QMessageBox::No;
    else if (buttons == Buttons::YesNoCancel)
        set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    QMessageBox::StandardButton preferred = boxButton(defaultAnswer);
    // A default not in the box falls back: YesNo asked with Ok gets Yes as default, and OkCancel
    // asked with Yes gets Ok.
    if (!set.testFlag(preferred))
        preferred = buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel ? QMessageBox::Yes
                                                                                 : QMessageBox::Ok;
    switch (runBox(parent_, icon, title, text, set, preferred)) {
    case QMessageBox::Cancel:
        return Answer::Cancel;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    // Ok, or any other result, answers Ok.
    default:
        break;
    }
    return Answer::Ok;
}

void WidgetMessages::beep() {
    if (beepSound_)
        beepSound_();
    else
        QApplication::beep();
}
