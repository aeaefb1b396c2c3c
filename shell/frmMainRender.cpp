// The main window renders the panel model: captions, button colours, choice windows, labels,
// lamps, menus and the board's and the network's labels follow its signals.
#include "editor/Workbench.h"
#include "model/ProgramView.h"
#include "network/NetworkLink.h"
#include "panel/PanelModel.h"
#include "platform/ChoiceWindow.h"
#include "platform/ColourValue.h"
#include "platform/LineControl.h"
#include "platform/core/BoardSlot.h"
#include "shell/frmMain.h"
#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

// Connects each model signal to the render method for that part of the window, and the window's
// own inputs back into the model. It must run after createControls, since it uses cmdReceived,
// cmdWaiting and the choice lists.
void frmMain::connectPanel() {
    PanelModel* p = &bench_->panel();
    connect(p, &PanelModel::captionsChanged, this, &frmMain::renderCaptions);
    connect(p, &PanelModel::buttonsChanged, this, &frmMain::renderButtons);
    connect(p, &PanelModel::choiceChanged, this, &frmMain::renderChoice);
    connect(p, &PanelModel::labelsChanged, this, &frmMain::renderLabels);
    connect(p, &PanelModel::lampsChanged, this, &frmMain::renderLamps);
    connect(p, &PanelModel::runMenuChanged, this, &frmMain::renderRunMenu);
    connect(p, &PanelModel::optionsChanged, this, &frmMain::renderOptions);
    connect(p, &PanelModel::networkChanged, this, &frmMain::renderNetwork);
    connect(p, &PanelModel::toolsChanged, this, &frmMain::renderTools);
    // The model's quit request goes to quitApplication, not close(), so it does not pass through
    // closeEvent's questions.
    connect(p, &PanelModel::quitRequested, this, &frmMain::quitApplication);
    // A line longer than the strip is read whole under the mouse.
    connect(p, &PanelModel::reasonChanged, this, [this] {
        lblReason->setText(bench_->panel().reason());
        lblReason->setToolTip(lblReason->text());
    });
    connect(cmdReceived, &QPushButton::clicked, this, [this] { bench_->network().OpenReceived(); });
    connect(cmdWaiting, &QPushButton::clicked, this, [this] { bench_->network().OpenWaiting(); });
    // The pupil's selection in a choice list is the model's: a pick reads it there.
    for (int i = 0; i < 2; ++i) {
        QListWidget* list = lstOder[i];
        connect(list, &QListWidget::itemSelectionChanged, this, [this, list, i] {
            const QListWidgetItem* item = list->currentItem();
            // Row -1 means nothing selected; an item that is current but deselected also reports
            // -1.
            bench_->panel().setSelectedRow(i, item && item->isSelected() ? list->row(item) : -1);
        });
    }
}

void frmMain::renderCaptions() {
    for (int i = 0; i < 10; ++i)
        cmdFunction[i]->setText(bench_->panel().caption(i));
    // Captions and enabled states are redrawn together: renderTools sets each button's and each
    // tool item's enabled state from the model.
    renderTools();
}

void frmMain::renderTools() {
    for (int i = 0; i < 10; ++i)
        cmdFunction[i]->setEnabled(bench_->panel().buttonEnabled(i));
    // mnuTools[i] stands for PanelModel::ToolCodes[i], the pairing createMenus sets up.
    for (size_t i = 0; i < mnuTools.size(); ++i)
        mnuTools[i]->setEnabled(bench_->panel().toolAvailable(PanelModel::ToolCodes[i]));
}

void frmMain::renderNetwork() {
    lblNetwork->setText(bench_->panel().networkLabel());
    // The label hides only in the Hidden state; the received button shows while at least one
    // program waits, the waiting button while hand-ins are undelivered.
    lblNetwork->setVisible(bench_->panel().networkState() != PanelModel::NetworkState::Hidden);
    cmdReceived->setText(bench_->panel().receivedNotice());
    cmdReceived->setVisible(bench_->panel().receivedWaiting() > 0);
    cmdWaiting->setVisible(bench_->panel().undelivered());
}

void frmMain::renderButtons() {
    for (int i = 0; i < 10; ++i) {
        const int colour = bench_->panel().buttonColour(i);
        // shownButtonColours_ holds what was last drawn, so the style sheet, which re-polishes the
        // button, is set only when a colour changes.
        if (colour == shownButtonColours_[i])
            continue;
        shownButtonColours_[i] = colour;
        cmdFunction[i]->setStyleSheet(
            QStringLiteral("QPushButton { background-color: %1; border: 1px solid gray; }")
                .arg(ColourFromValue(colour).name()));
    }
}

void frmMain::renderChoice(int window, bool takeFocus) {
    ChoiceWindow* choice = ctlWindow[window];
    QListWidget* list = lstOder[window];
    // A closed window is hidden and its title cleared; shownChoices_ keeps its last entries for
    // comparison when it opens again.
    if (!bench_->panel().choiceOpen(window)) {
        // A choice list that loses its window hands the focus back to the focus holder, not to
        // the next control in the chain.
        const bool hadFocus = list->hasFocus();
        choice->hide();
        choice->setTitle(QString());
        if (hadFocus)
            lstDummy->setFocus();
        return;
    }
    choice->setTitle(bench_->panel().choiceTitle(window));
    choice->show();
    choice->raise();
    const QStringList& entries = bench_->panel().choiceEntries(window);
    // The list is refilled only when the entries differ from those last shown or the counts
    // disagree; otherwise it is left as it is, current row included.
    if (entries != shownChoices_[window] || list->count() != entries.size()) {
        // Signals are blocked during the refill so clearing the list does not reach the model as a
        // selection change to row -1.
        const QSignalBlocker quiet(list);
        list->clear();
        list->addItems(entries);
        shownChoices_[window] = entries;
    }
    if (takeFocus) {
        list->setFocus();
        // Focus first, then the row the model holds, so the pupil's earlier choice is current when
        // the list takes keys.
        list->setCurrentRow(bench_->panel().selectedRow(window));
    }
}

void frmMain::renderLabels() {
    lblProgram[0]->setText(bench_->panel().heading());
    lblProgram[0]->adjustSize();
    lblFileName->setText(bench_->panel().fileNameShown());
    lblFileName->adjustSize();
    lblList->setText(QString::number(bench_->panel().listCount()));
    lblList->adjustSize();
}

namespace {
void PaintLamp(QLabel* label, int colour) {
    QPalette p = label->palette();
    p.setColor(QPalette::Window, ColourFromValue(colour));
    // Text on a lit lamp is black, on any other colour white.
    p.setColor(QPalette::WindowText, colour == Colour::LampOn ? Qt::black : Qt::white);
    label->setPalette(p);
}
} // namespace

void frmMain::renderLamps() {
    // Only output lamps whose colour changed are repainted, with both their wires; the input lamp
    // and its wire are repainted every time.
    for (int i = 0; i < 8; ++i) {
        const int colour = bench_->panel().lampColour(i);
        if (colour == shownLampColours_[i])
            continue;
        shownLampColours_[i] = colour;
        PaintLamp(lblOutput[i], colour);
        linOutput1[i]->setColourValue(colour);
        linOutput2[i]->setColourValue(colour);
    }
    PaintLamp(lblInput, bench_->panel().inputLampColour());
    linInput->setColourValue(bench_->panel().inputWire() ? Colour::LampOn : Colour::LampOff);
    lblInput->setVisible(bench_->panel().inputLampShown());
    linInput->setVisible(bench_->panel().inputLampShown());
}

void frmMain::renderRunMenu() {
    // The run menu and the stop item take turns: exactly one of them is visible.
    mnuRunAction->setVisible(bench_->panel().runMenuShown());
    mnuCancel->setVisible(!bench_->panel().runMenuShown());
    // No undo while a program runs.
    mnuUndo->setEnabled(bench_->panel().runMenuShown());
    mnuRedo->setEnabled(bench_->panel().runMenuShown());
}

void frmMain::renderOptions() {
    mnuTimeOperation[0]->setChecked(!bench_->panel().freeTimeLines());
    mnuTimeOperation[1]->setChecked(bench_->panel().freeTimeLines());
}

void frmMain::renderBoard() {
    lblBoard->setText(BoardDescription(bench_->board()));
    lblBoard->adjustSize();
}

void frmMain::quitApplication() {
    // A set onQuit handler decides how the program ends; without one the process exits at once
    // with code 0, bypassing closeEvent.
    if (onQuit)
        onQuit();
    else
        std::exit(0);
}
