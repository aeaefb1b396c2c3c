#include "editor/Dispatcher.h"
#include "editor/KeyMap.h"
#include "editor/frmTime.h"
#include "files/FileOperations.h"
#include "interpreter/Interpreter.h"
#include "model/StringTable.h"
#include "network/NetworkLink.h"
#include "platform/ChoiceWindow.h"
#include "platform/ListBoxEx.h"
#include "platform/core/Messages.h"
#include "shell/frmMain.h"
#include <QPushButton>

namespace {
const QString CaptionStop = QStringLiteral("停止");
// The line-number windows have texts for lines 1 to 20 only.
constexpr int LineNumberTexts = 20;
} // namespace

Dispatcher::Dispatcher(frmMain& main) : main_(main), keys_(std::make_unique<KeyMap>(main, *this)) {}

Dispatcher::~Dispatcher() = default;

bool Dispatcher::runOrInsertBusy() const {
    return main_.buttonColour(6) == Colour::ButtonBusy;
}

bool Dispatcher::choiceWindowOpen(int window) const {
    return !main_.ctlWindow[window]->isHidden();
}

bool Dispatcher::firstPageShowing() const {
    return main_.cmdFunction[0]->text() == LoadResString(101);
}

void Dispatcher::setIdleColour(int button) {
    main_.setButtonColour(button, button < 5 ? Colour::ButtonIdleCyan : Colour::ButtonIdleYellow);
}

void Dispatcher::DoFunction(int code) {
    if (code < 0 || code > 19)
        return;
    if (code == 6) {
        // A code 6 that finds RunActive cleared is a stop: the running program ends at its
        // next check.
        if (!main_.session.RunActive) {
            ResetPanel(true);
            return;
        }
        // A start asked for while a stopped run is still winding down would nest a second
        // run inside the first; it is refused like every other code during a run.
        if (running_) {
            main_.session.RunActive = false;
            main_.messages().beep();
            return;
        }
        main_.cmdFunction[6]->setText(CaptionStop);
        main_.showRunMenu(false);
    } else if (runOrInsertBusy()) {
        main_.messages().beep();
        return;
    }

    if (choiceWindowOpen(0) || choiceWindowOpen(1))
        ResetPanel(false);

    int button = code;
    if (code > 9) {
        SetFunctionCaptions(201);
        button = code - 10;
    }
    main_.setButtonColour(button, Colour::ButtonBusy);

    // The pupil sees where the next line will go.
    const int empty = main_.store.firstEmpty();
    if (empty >= 0)
        main_.lstMain->selectRow(empty);

    carryOut(code);

    // The delete and insert windows keep the second page until they close.
    if (code != 15 && code != 16)
        SetFunctionCaptions(101);
}

void Dispatcher::carryOut(int code) {
    FileOperations& files = *main_.files;
    switch (code) {
    case 0:
        OpenChoiceList(0, QStringLiteral("出力"), 301, 15, true);
        break;
    case 1:
        if (main_.mnuTimeOperation[0]->isChecked())
            OpenChoiceList(0, QStringLiteral("時間"), 401, 19, true);
        else
            addFreeTimeLine();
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
        files.LoadFromFile();
        break;
    case 9:
        files.SaveToFile();
        break;
    case 10:
        addMyCommandLine();
        break;
    case 11:
        files.TransferProgram();
        break;
    case 12:
        main_.network->SendOverNetwork();
        break;
    case 13:
        files.RunMachineTool();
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
        break;
    case 18:
        files.RunSimulationTool();
        break;
    case 19:
        files.DeleteProgramFile();
        break;
    default:
        break;
    }
}

// Codes 7, 15 and 16: window 1 lists the line numbers of the program. A program file may
// bring more than 20 lines; only lines 1 to 20 have texts, so the window lists those and the
// lines beyond stay out of reach of these three commands.
void Dispatcher::listLineNumbers(const QString& title, int firstId) {
    const int n = std::min(main_.store.count(), LineNumberTexts);
    if (n < 1) {
        ResetPanel(true);
        main_.messages().beep();
        return;
    }
    OpenChoiceList(1, title, firstId, n - 1, true);
}

QString Dispatcher::freeTimeInterval() {
    return frmTime::ShowInterval(main_.messages(), &main_);
}

// Code 1 with the option "自由時間": the free-time dialog stands in for the choice window.
void Dispatcher::addFreeTimeLine() {
    if (main_.store.isFull()) {
        main_.messages().beep();
    } else {
        const QString interval = freeTimeInterval();
        if (!interval.isEmpty()) {
            PlaceLine(QStringLiteral("時間  ") + interval + QStringLiteral("  秒"));
            main_.ChangListBox();
        }
    }
    setIdleColour(1);
}

void Dispatcher::addMyCommandLine() {
    if (main_.store.isFull()) {
        main_.messages().beep();
    } else {
        const QString name = main_.files->PickMyCommandFile();
        if (!name.isEmpty()) {
            PlaceLine(QStringLiteral("マイ命令  ") + name);
            main_.ChangListBox();
        }
    }
    setIdleColour(0);
}

void Dispatcher::eraseProgram() {
    const Messages::Answer answer = main_.messages().ask(
        Messages::Icon::Question, QString(), QStringLiteral("プログラムを消去しますか？"),
        Messages::Buttons::OkCancel, Messages::Answer::Ok);
    if (answer == Messages::Answer::Ok) {
        main_.lstMain->clear();
        main_.store.clear();
        main_.setListCount(0);
        main_.session.CurrentFileName.clear();
        main_.setFileNameLabel(QString());
        main_.lstMain->addRow(QString());
        main_.lstMain->selectRow(0);
    }
    setIdleColour(5);
}

// The whole run takes place inside this call; keys and buttons dispatch nested codes while
// the run waits, and the busy colour of button 6 refuses all of them but code 6.
void Dispatcher::runProgram() {
    running_ = true;
    Interpreter& interpreter = main_.interpreter();
    interpreter.ClearOutputs();
    main_.session.StopRequested = false;
    main_.lstMain->setHighlight(Colour::HighlightRun);
    interpreter.RunProgram(0);
    running_ = false;
    setIdleColour(6);
}
