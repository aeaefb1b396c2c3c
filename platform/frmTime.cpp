#include "platform/frmTime.h"
#include "platform/core/Messages.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The largest single-precision value written out in full: the display may hold any number of
// digits, but its whole part never goes beyond this.
constexpr char kLargestWhole[] = "340282346638528859811704183484516925440";

bool withinSingleRange(const QString& display) {
    QString whole = display.section(QLatin1Char('.'), 0, 0);
    while (whole.size() > 1 && whole.front() == QLatin1Char('0'))
        whole.remove(0, 1);
    const QLatin1String largest(kLargestWhole);
    if (whole.size() != largest.size())
        return whole.size() < largest.size();
    return whole.compare(largest) <= 0; // same length: digit order is number order
}

} // namespace

frmTime::frmTime(Messages& messages, QWidget* parent) : QDialog(parent), messages_(messages) {
    setWindowTitle(QStringLiteral("時間自由"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    lblComment[0] = new QLabel(QStringLiteral("時間を入力してください。"), this);

    lblTime = new QLabel(this);
    lblTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblTime->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lblTime->setAutoFillBackground(true);
    QPalette display = lblTime->palette();
    display.setColor(QPalette::Window, Qt::white);
    display.setColor(QPalette::WindowText, Qt::black);
    lblTime->setPalette(display);
    QFont big = lblTime->font();
    big.setPointSize(20);
    big.setBold(true);
    lblTime->setFont(big);
    lblTime->setFixedHeight(QFontMetrics(big).height() + 12);
    // A long entry is cut off on the left; it never widens the dialog.
    lblTime->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    lblTime->setMinimumWidth(0);

    const std::array<QColor, 4> rowColour{QColor(0xFF, 0xE0, 0xC0), QColor(0xFF, 0xFF, 0xC0),
                                          QColor(0xC0, 0xFF, 0xC0), QColor(0xC0, 0xFF, 0xFF)};
    auto* keypad = new QGridLayout;
    keypad->setSpacing(6);
    for (int digit = 1; digit <= 9; ++digit) {
        const int row = (digit - 1) / 3;
        cmdTime[digit] = keypadButton(QString::number(digit), rowColour[row]);
        keypad->addWidget(cmdTime[digit], row, (digit - 1) % 3);
    }
    cmdClare = keypadButton(QStringLiteral("C"), rowColour[3]);
    cmdTime[0] = keypadButton(QStringLiteral("0"), rowColour[3]);
    cmdCanma = keypadButton(QStringLiteral("."), rowColour[3]);
    keypad->addWidget(cmdClare, 3, 0);
    keypad->addWidget(cmdTime[0], 3, 1);
    keypad->addWidget(cmdCanma, 3, 2);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdCansel = new QPushButton(QStringLiteral("キャンセル"), this);
    cmdOK->setDefault(true);
    auto* answers = new QHBoxLayout;
    answers->addWidget(cmdOK);
    answers->addWidget(cmdCansel);

    auto* column = new QVBoxLayout(this);
    column->addWidget(lblComment[0]);
    column->addWidget(lblTime);
    column->addSpacing(4);
    column->addLayout(keypad);
    column->addSpacing(4);
    column->addLayout(answers);

    for (int digit = 0; digit <= 9; ++digit)
        connect(cmdTime[digit], &QPushButton::clicked, this,
                [this, digit] { cmdTime_Click(digit); });
    connect(cmdCanma, &QPushButton::clicked, this, [this] {
        appendPoint();
        focusOkAfterMouseClick();
    });
    connect(cmdClare, &QPushButton::clicked, this, [this] {
        clearDisplay();
        focusOkAfterMouseClick();
    });
    connect(cmdOK, &QPushButton::clicked, this, &frmTime::cmdOK_Click);
    connect(cmdCansel, &QPushButton::clicked, this, &frmTime::CancelInterval);

    // The dialog looks at every key before the button that has the focus.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->installEventFilter(this);

    setFixedSize(sizeHint());
    cmdOK->setFocus();
}

QPushButton* frmTime::keypadButton(const QString& caption, const QColor& rowColour) {
    auto* button = new QPushButton(caption, this);
    button->setFixedSize(56, 44);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: black;"
                                         " border: 1px solid #808080; border-radius: 3px;"
                                         " font-size: 16pt; font-weight: bold; }"
                                         "QPushButton:focus { border: 2px solid #202080; }"
                                         "QPushButton:pressed { background-color: %2; }")
                              .arg(rowColour.name(), rowColour.darker(125).name()));
    return button;
}

QString frmTime::ShowInterval(Messages& messages, QWidget* parent) {
    frmTime dialog(messages, parent);
    dialog.exec();
    return dialog.Interval();
}

QString frmTime::FormatInterval(const QString& display) {
    // Rounded on the digits as typed, so a half is exactly a half (0.25 and 0.35 both go up,
    // which a binary float would not promise) and what the pupil sees is what is rounded.
    QString whole = display.section(QLatin1Char('.'), 0, 0);
    const QString fraction = display.section(QLatin1Char('.'), 1);
    while (whole.size() > 1 && whole.front() == QLatin1Char('0'))
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    QString tenths = whole + (fraction.isEmpty() ? QChar(u'0') : fraction.front());
    if (fraction.size() >= 2 && fraction.at(1) >= QLatin1Char('5')) {
        qsizetype i = tenths.size() - 1;
        for (; i >= 0 && tenths.at(i) == QLatin1Char('9'); --i)
            tenths[i] = QLatin1Char('0');
        if (i < 0)
            tenths.prepend(QLatin1Char('1'));
        else
            tenths[i] = QChar(tenths.at(i).unicode() + 1);
    }
    return tenths.left(tenths.size() - 1) + QLatin1Char('.') + tenths.back();
}

void frmTime::cmdTime_Click(int index) {
    appendDigit(QChar(u'0' + index));
    focusOkAfterMouseClick();
}

void frmTime::focusOkAfterMouseClick() {
    // After a click on the keypad Enter must confirm the entry, not press the key again.
    if (releasedByMouse_) {
        releasedByMouse_ = false;
        cmdOK->setFocus();
    }
}

void frmTime::appendDigit(QChar digit) {
    const QString next = lblTime->text() + digit;
    // Beyond the single-precision range the entry is cut while typing: the digit that would
    // pass it only beeps, so OK never meets a number too large to hold.
    if (!withinSingleRange(next)) {
        messages_.beep();
        return;
    }
    lblTime->setText(next);
}

void frmTime::appendPoint() {
    const QString shown = lblTime->text();
    if (shown.isEmpty() || shown.contains(QLatin1Char('.')))
        return;
    lblTime->setText(shown + QLatin1Char('.'));
}

void frmTime::clearDisplay() {
    lblTime->clear();
}

void frmTime::cmdOK_Click() {
    const QString shown = lblTime->text();
    if (shown.isEmpty()) {
        messages_.show(Messages::Icon::Error, QString(),
                       QStringLiteral("時間を入力してください。"));
        return;
    }
    const QString value = FormatInterval(shown);
    if (value == QLatin1String("0.0")) {
        // The display keeps its text so that the pupil can correct it.
        interval_.clear();
        messages_.show(Messages::Icon::Error, QString(), QStringLiteral("０秒は指定できません。"));
        return;
    }
    interval_ = value;
    accept();
}

void frmTime::CancelInterval() {
    reject();
}

void frmTime::reject() {
    interval_.clear();
    QDialog::reject();
}

bool frmTime::typeKey(const QKeyEvent* event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event->text();
    if (text.size() != 1)
        return false;
    const QChar c = text.front();
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        appendDigit(c);
    else if (c == QLatin1Char('.'))
        appendPoint();
    else if (c == QLatin1Char('C') || c == QLatin1Char('c'))
        clearDisplay();
    else
        return false; // Enter, Esc, Tab and the rest go their usual way; there is no backspace
    return true;
}

bool frmTime::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && typeKey(static_cast<QKeyEvent*>(event)))
        return true;
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)
        releasedByMouse_ = false;
    if (event->type() == QEvent::MouseButtonRelease) {
        // Marked here, acted on in the click: moving the focus now would take the button's
        // pressed state away before it can click.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        releasedByMouse_ =
            (std::find(cmdTime.begin(), cmdTime.end(), watched) != cmdTime.end() ||
             watched == cmdCanma || watched == cmdClare) &&
            static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint());
    }
    return QDialog::eventFilter(watched, event);
}

void frmTime::keyPressEvent(QKeyEvent* event) {
    if (!typeKey(event))
        QDialog::keyPressEvent(event);
}
