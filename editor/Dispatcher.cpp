#include "editor/Dispatcher.h"
#include "editor/EditorHost.h"
#include "files/FileOperations.h"
#include "interpreter/Interpreter.h"
#include "interpreter/Session.h"
#include "model/LineGrammar.h"
#include "model/ProgramStore.h"
#include "model/ProgramView.h"
#include "network/NetworkLink.h"
#include "panel/PanelModel.h"
#include "panel/Program.h"
#include "platform/core/Messages.h"

namespace {
// The line-number windows have texts for lines 1 to 20 only.
constexpr int LineNumberTexts = 20;
} // namespace

Dispatcher::Dispatcher(PanelModel& panel, Program& program, ProgramView& view,
                       Interpreter& interpreter, FileOperations& files, NetworkLink& network,
                       Messages& messages, EditorHost& host)
    : panel_(panel), program_(program), view_(view), interpreter_(interpreter), files_(files),
      network_(network), messages_(messages), host_(host) {}

void Dispatcher::DoFunction(int code) {
    if (code < 0 || code > 19)
        return;
    panel_.clearReason();
    if (code == 6) {
        // A code 6 that finds RunActive cleared is a stop: the running program ends at its
        // next check.
        if (!panel_.runActive()) {
            ResetPanel(true);
            return;
        }
        // A start asked for while a stopped run is still winding down would nest a second
        // run inside the first; it is refused like every other code during a run.
        if (running_) {
            panel_.setRunActive(false);
            messages_.beep();
            return;
        }
        panel_.offerStop();
        panel_.showRunMenu(false);
    } else if (panel_.runOrInsertBusy()) {
        messages_.beep();
        return;
    }

    if (panel_.choiceOpen(0) || panel_.choiceOpen(1))
        ResetPanel(false);

    int button = code;
    if (code > 9) {
        SetFunctionCaptions(PanelModel::SecondPage);
        button = code - 10;
    }
    panel_.setBusy(button);

    // The pupil sees where the next line will go.
    const int empty = program_.store().firstEmpty();
    if (empty >= 0)
        view_.selectRow(empty);

    carryOut(code);

    // The delete and insert windows keep the second page until they close.
    if (code != 15 && code != 16)
        SetFunctionCaptions(PanelModel::FirstPage);
}

void Dispatcher::Undo() {
    stepHistory(true);
}

void Dispatcher::Redo() {
    stepHistory(false);
}

void Dispatcher::stepHistory(bool back) {
    panel_.clearReason();
    if (running_ || panel_.runActive() || panel_.runOrInsertBusy()) {
        messages_.beep();
        return;
    }
    if (!(back ? program_.canUndo() : program_.canRedo())) {
        messages_.beep();
        return;
    }
    if (panel_.choiceOpen(0) || panel_.choiceOpen(1))
        ResetPanel(true);
    if (back)
        program_.undo();
    else
        program_.redo();
}

bool Dispatcher::HasChangesToLose() const {
    return program_.isChanged() && !program_.store().isEmpty();
}

bool Dispatcher::OfferSave() {
    if (!HasChangesToLose())
        return true;
    switch (messages_.ask(Messages::Icon::Question, QString(),
                          QStringLiteral("プログラムが変更されています。保存しますか？"),
                          Messages::Buttons::YesNoCancel, Messages::Answer::Yes)) {
    case Messages::Answer::Yes:
        files_.SaveToFile();
        return !program_.isChanged();
    case Messages::Answer::No:
        return true;
    default:
        return false;
    }
}

void Dispatcher::carryOut(int code) {
    switch (code) {
    case 0:
        OpenChoiceList(0, QStringLiteral("出力"), 301, 15, true);
        break;
    case 1:
        if (panel_.freeTimeLines())
            addFreeTimeLine();
        else
            OpenChoiceList(0, QStringLiteral("時間"), 401, 19, true);
        break;
    case 2:
        OpenChoiceList(0, QStringLiteral("ｶｳﾝﾀ"), 501, 19, true);
        OpenChoiceList(1, QStringLiteral("飛べ"), 601, 19, false);
        break;
    case 3:
        OpenChoiceList(0, QStringLiteral("飛べ"), 601, 19, true);
        break;
    case 4:
        OpenChoiceList(0, QStringLiteral("入力"), 801, 1, true);
        OpenChoiceList(1, QStringLiteral("飛べ"), 601, 19, false);
        break;
    case 5:
        eraseProgram();
        break;
    case 6:
        runProgram();
        break;
    case 7:
        listLineNumbers(QStringLiteral("修正"), 701);
        break;
    case 8:
        if (OfferSave())
            files_.LoadFromFile();
        else
            panel_.setIdle(8);
        break;
    case 9:
        files_.SaveToFile();
        break;
    case 10:
        addMyCommandLine();
        break;
    case 11:
        files_.TransferProgram();
        break;
    case 12:
        network_.SendOverNetwork();
        break;
    case 13:
        files_.RunMachineTool();
        break;
    case 14:
        break; // the blank button of the second page
    case 15:
        listLineNumbers(QStringLiteral("削除"), 901);
        break;
    case 16:
        listLineNumbers(QStringLiteral("挿入"), 1001);
        break;
    case 17:
        CopyToClipboard();
        ResetPanel(true);
        panel_.showReason(QStringLiteral("クリップボードにコピーしました。"));
        break;
    case 18:
        files_.RunSimulationTool();
        break;
    case 19:
        files_.DeleteProgramFile();
        break;
    default:
        break;
    }
}

// Codes 7, 15 and 16: window 1 lists the line numbers of the program. A program file may
// bring more than 20 lines; only lines 1 to 20 have texts, so the window lists those and the
// lines beyond stay out of reach of these three commands.
void Dispatcher::listLineNumbers(const QString& title, int firstId) {
    const int n = std::min(program_.store().count(), LineNumberTexts);
    if (n < 1) {
        ResetPanel(true);
        messages_.beep();
        return;
    }
    OpenChoiceList(1, title, firstId, n - 1, true);
}

void Dispatcher::refuseFull() {
    messages_.beep();
    panel_.showReason(QStringLiteral("プログラムは 20 行までです。"));
}

// Code 1 with the option "自由時間": the free-time dialog stands in for the choice window.
void Dispatcher::addFreeTimeLine() {
    if (program_.store().isFull()) {
        refuseFull();
    } else {
        const QString interval = host_.askFreeTimeInterval();
        if (!interval.isEmpty())
            PlaceLine(TimeLine(interval));
    }
    panel_.setIdle(1);
}

void Dispatcher::addMyCommandLine() {
    if (program_.store().isFull()) {
        refuseFull();
    } else {
        const QString name = files_.PickMyCommandFile();
        if (!name.isEmpty())
            PlaceLine(MyCommandLine(name));
    }
    panel_.setIdle(0);
}

void Dispatcher::eraseProgram() {
    const Messages::Answer answer = messages_.ask(
        Messages::Icon::Question, QString(), QStringLiteral("プログラムを消去しますか？"),
        Messages::Buttons::OkCancel, Messages::Answer::Ok);
    if (answer == Messages::Answer::Ok) {
        program_.edit([](ProgramStore& store) { store.clear(); });
        panel_.session().CurrentFileName.clear();
        panel_.setFileNameLabel(QString());
    }
    panel_.setIdle(5);
}

// The run goes on after this call, driven by the workbench's timer (in a test's virtual time
// it is over when the call returns); until it ends, the busy button 6 refuses every code but 6.
void Dispatcher::runProgram() {
    running_ = true;
    interpreter_.StartRun([this] {
        running_ = false;
        panel_.setIdle(6);
        // A run that ended by itself was never stopped: button 6 gives up "停止" here.
        panel_.SetFunctionCaptions(panel_.captionPage());
        network_.RunEnded();
    });
}
