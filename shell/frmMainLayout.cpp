// The main window's controls and their places in each of its sizes.
#include "editor/Workbench.h"
#include "layout/BoardPicture.h"
#include "layout/Fonts.h"
#include "layout/MainLayout.h"
#include "model/ClassNames.h"
#include "platform/ChoiceWindow.h"
#include "platform/ColourValue.h"
#include "platform/LineControl.h"
#include "platform/ListBoxEx.h"
#include "shell/PictureWindows.h"
#include "shell/frmMain.h"
#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>

void frmMain::createControls() {
    auto* client = new QWidget(this);
    client->setAutoFillBackground(true);
    setCentralWidget(client);

    // The two lines under the menu bar: shadow at the very top, highlight one pixel lower.
    for (int i = 0; i < 2; ++i) {
        linMenu[i] = new LineControl(client);
        linMenu[i]->setColourValue(
            ValueFromColour(palette().color(i == 0 ? QPalette::Dark : QPalette::Light)));
        linMenu[i]->setPoints({0, i}, {1200, i});
    }

    lstDummy = new QListWidget(client);
    lstDummy->setObjectName(QStringLiteral("lstDummy"));

    lstMain = new ListBoxEx(client);
    lstMain->setObjectName(QStringLiteral("lstMain"));

    for (int i = 0; i < 2; ++i) {
        ctlWindow[i] = new ChoiceWindow(i, client);
        ctlWindow[i]->setObjectName(QStringLiteral("ctlWindow%1").arg(i));
        lstOder[i] = ctlWindow[i]->list();
        lstOder[i]->setObjectName(QStringLiteral("lstOder%1").arg(i));
    }

    picFunctionBack = new QFrame(client);
    picFunctionBack->setObjectName(QStringLiteral("picFunctionBack"));
    picFunctionBack->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    for (int i = 0; i < 10; ++i) {
        cmdFunction[i] = new QPushButton(picFunctionBack);
        cmdFunction[i]->setObjectName(QStringLiteral("cmdFunction%1").arg(i));
        // The function buttons never keep the keyboard focus.
        cmdFunction[i]->setFocusPolicy(Qt::NoFocus);
        lblFunction[i] = new QLabel(QStringLiteral("F%1").arg(i + 1), picFunctionBack);
    }

    for (int i = 0; i < 8; ++i) {
        linOutput1[i] = new LineControl(client);
        linOutput1[i]->setObjectName(QStringLiteral("linOutput1_%1").arg(i));
        linOutput2[i] = new LineControl(client);
        linOutput2[i]->setObjectName(QStringLiteral("linOutput2_%1").arg(i));
        lblOutput[i] = new QLabel(client);
        lblOutput[i]->setObjectName(QStringLiteral("lblOutput%1").arg(i));
        lblOutput[i]->setFrameStyle(QFrame::Box | QFrame::Plain);
        lblOutput[i]->setAutoFillBackground(true);
        lblOutput[i]->setAlignment(Qt::AlignCenter);
        lblOutput[i]->setText(QString::number(i + 1));
    }
    imgIO = new QLabel(client);
    imgIO->setObjectName(QStringLiteral("imgIO"));
    imgIO->setPixmap(BoardPicture());
    // The picture grows with the window fitted to the screen.
    imgIO->setScaledContents(true);
    // Which board the lamps stand for, under the board picture.
    lblBoard = new QLabel(client);
    lblBoard->setObjectName(QStringLiteral("lblBoard"));

    linInput = new LineControl(client);
    linInput->setObjectName(QStringLiteral("linInput"));
    lblInput = new QLabel(client);
    lblInput->setObjectName(QStringLiteral("lblInput"));
    lblInput->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblInput->setAutoFillBackground(true);
    lblInput->setAlignment(Qt::AlignCenter);
    lblInput->setText(QStringLiteral("入力"));

    lblProgram[0] = new QLabel(client);
    lblProgram[0]->setObjectName(QStringLiteral("lblProgram0"));
    lblProgram[1] = new QLabel(QStringLiteral("行"), client);
    lblFileName = new QLabel(client);
    lblFileName->setObjectName(QStringLiteral("lblFileName"));
    lblList = new QLabel(QStringLiteral("00"), client);
    lblList->setObjectName(QStringLiteral("lblList"));
    lblList->setAlignment(Qt::AlignRight);

    // The message strip under the panel: why something was refused or ended, beside the beep.
    // It never takes the focus and asks nothing. A long text is cut, never widens the window.
    lblReason = new QLabel(this);
    lblReason->setObjectName(QStringLiteral("lblReason"));
    lblReason->setFocusPolicy(Qt::NoFocus);
    lblReason->setMinimumWidth(1);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(lblReason, 1);
    // The class network's state, on one line at the label row's size: beside the label row
    // there is no room for it at any size, so it sits at the right of the strip, under the
    // program list.
    lblNetwork = new QLabel(this);
    lblNetwork->setObjectName(QStringLiteral("lblNetwork"));
    lblNetwork->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblNetwork->setContentsMargins(0, 0, 6, 0);
    lblNetwork->hide();
    // Classmates' programs wait here, counted, until the pupil opens them: a click asks about
    // the oldest. It never takes the focus from the panel's keys.
    cmdReceived = new QPushButton(this);
    cmdReceived->setObjectName(QStringLiteral("cmdReceived"));
    cmdReceived->setFocusPolicy(Qt::NoFocus);
    cmdReceived->hide();
    statusBar()->addPermanentWidget(cmdReceived);
    // While hand-ins wait for the teacher's receipt, the pupil can look at them.
    cmdWaiting = new QPushButton(QStringLiteral("送信待ちを見る"), this);
    cmdWaiting->setObjectName(QStringLiteral("cmdWaiting"));
    cmdWaiting->setFocusPolicy(Qt::NoFocus);
    cmdWaiting->hide();
    statusBar()->addPermanentWidget(cmdWaiting);
    // The class chosen at the start: a program handed in goes to this class's teacher.
    lblClass = new QLabel(this);
    lblClass->setObjectName(QStringLiteral("lblClass"));
    lblClass->hide();
    statusBar()->addPermanentWidget(lblClass);
    statusBar()->addPermanentWidget(lblNetwork);
}

void frmMain::showClass(int classIndex) {
    lblClass->setText(ClassNames().value(classIndex));
    lblClass->setVisible(!lblClass->text().isEmpty());
}

namespace {
void PlaceLabel(QLabel* label, QPoint at) {
    label->adjustSize();
    label->move(at);
}
} // namespace

// The frame and the menu bar keep their own size around the scaled client area.
double frmMain::fitScreenScale() const {
    const QScreen* screen = this->screen();
    if (!screen)
        return 1.0;
    const QSize extra = frameGeometry().size() - centralWidget()->size();
    return qMax(0.5, FitScreenScale(screen->availableGeometry().size(), extra));
}

void frmMain::applyLayout(int index) {
    const MainGeometry g = index == FitScreenIndex
                               ? MainWindowGeometry(2, twipsX_, twipsY_, fitScreenScale())
                               : MainWindowGeometry(index, twipsX_, twipsY_);
    sizeIndex_ = index;

    // The client area gets exactly the listed size; border and menu bar keep their own.
    centralWidget()->setFixedSize(g.client);
    QFont f(JapaneseFixedFamily());
    f.setStyleHint(QFont::TypeWriter);
    f.setPointSize(g.fontPoints);
    for (QWidget* w : centralWidget()->findChildren<QWidget*>())
        w->setFont(f);
    lblReason->setFont(f);
    lblNetwork->setFont(f);
    lblClass->setFont(f);
    cmdReceived->setFont(f);
    cmdWaiting->setFont(f);

    for (int i = 0; i < 2; ++i) {
        ctlWindow[i]->setGeometry(g.choiceWindows[i]);
        lstOder[i]->setGeometry(g.choiceLists[i]);
    }
    picFunctionBack->setGeometry(g.functionBack);
    for (int i = 0; i < 10; ++i) {
        cmdFunction[i]->setGeometry(g.buttons[i]);
        PlaceLabel(lblFunction[i], g.keyLabels[i]);
    }
    lstMain->setGeometry(g.programList);
    lstDummy->setGeometry(g.focusHolder);
    for (int i = 0; i < 8; ++i) {
        lblOutput[i]->setGeometry(g.lamps[i]);
        linOutput1[i]->setPoints(g.lampWires[i].p1(), g.lampWires[i].p2());
        linOutput2[i]->setPoints(g.lampLeads[i].p1(), g.lampLeads[i].p2());
    }
    imgIO->setGeometry(g.boardPicture);
    PlaceLabel(lblBoard, g.boardLabel);
    lblInput->setGeometry(g.inputLamp);
    linInput->setPoints(g.inputWire.p1(), g.inputWire.p2());
    PlaceLabel(lblProgram[0], g.heading);
    PlaceLabel(lblProgram[1], g.lineWord);
    PlaceLabel(lblFileName, g.fileName);
    PlaceLabel(lblList, g.lineCount);
    renderNetwork();

    adjustSize();
    setFixedSize(sizeHint());
    // The pictures grow with the window's text, so that "画面に合わせる" enlarges them too.
    pictureScale_ = double(g.fontPoints) / MainWindowGeometry(0, twipsX_, twipsY_).fontPoints;
    if (pictures_)
        pictures_->setScale(pictureScale_);
}

void frmMain::SetMainFormControls640() {
    applyLayout(0);
}
void frmMain::SetMainFormControls800() {
    applyLayout(1);
}
void frmMain::SetMainFormControls1024() {
    applyLayout(2);
}

// The size menu: hide, move the check mark, lay out, show again at the same top-left corner.
void frmMain::chooseWindowSize(int index) {
    const QPoint corner = pos();
    const bool shown = isVisible();
    hide();
    for (QAction* a : mnuWindowSize)
        a->setChecked(false);
    index = qBound(0, index, FitScreenIndex);
    if (index == 0)
        SetMainFormControls640();
    else if (index == 1)
        SetMainFormControls800();
    else if (index == 2)
        SetMainFormControls1024();
    else
        applyLayout(FitScreenIndex);
    mnuWindowSize[index]->setChecked(true);
    // The fitted window fills most of the screen: it goes to the middle, not off the edge.
    const QScreen* screen = this->screen();
    if (index == FitScreenIndex && screen)
        move(screen->availableGeometry().center() - frameGeometry().center() + pos());
    else
        move(corner);
    if (shown)
        show();
}

QString frmMain::WindowSizeKey() {
    return QStringLiteral("window/size");
}

void frmMain::restoreWindowSize() {
    bool ok = false;
    const int index =
        QSettings(QStringLiteral("zeko"), QStringLiteral("zeko")).value(WindowSizeKey()).toInt(&ok);
    if (ok && index > 0 && index <= FitScreenIndex)
        chooseWindowSize(index);
}
