// A my-command line: another saved program of the class, run as a subprogram of one level.
#include "interpreter/Interpreter.h"
#include "interpreter/RunPanel.h"
#include "interpreter/Session.h"
#include "model/ClassFileName.h"
#include "model/LineGrammar.h"
#include "model/ProgramFile.h"
#include "model/ProgramStore.h"
#include "model/ProgramView.h"
#include "platform/core/FileError.h"
#include "platform/core/IoBoard.h"
#include "platform/core/Messages.h"

Interpreter::MyCommand Interpreter::LoadFromClassFolder(const QString& name) const {
    MyCommand called;
    const std::optional<QString> file = ClassFilePath(session_.DataFolder, name);
    if (!file) {
        // A name that is no plain file of the class folder is refused like a missing file.
        called.shownPath = ShownClassPath(session_.DataFolder, name);
        called.problem = QStringLiteral("ファイルが見つかりません。停止します。");
        return called;
    }
    called.shownPath = *file;
    ProgramStore store;
    called.problem = LoadProgramFile(*file, store);
    called.lines = store.entries();
    return called;
}

Interpreter::Task<bool> Interpreter::CallMyCommand(QString line) {
    if (panel_.myCommandMode()) {
        messages_.show(Messages::Icon::Error, QStringLiteral("エラー"),
                       QStringLiteral("マイ命令中にマイ命令は使えません。"));
        // The stop ends this my-command here; the caller comes back and ends at its next step.
        panel_.resetPanel(true);
        co_return false;
    }
    co_await WaitMsSteps(100);
    // A stop during that pause (a received program replacing this one stops the run first):
    // no call; the caller's next step ends the run.
    if (session_.StopRequested)
        co_return true;

    caller_.store = store_.entries();
    caller_.view.clear();
    for (int r = 0; r < store_.count() && r < view_.rowCount(); ++r)
        caller_.view.append(view_.rowText(r));
    caller_.jumps = LineJumps;
    caller_.counts = LineCounts;
    caller_.outputs = session_.OutputBits;
    LineJumps.clear();
    LineCounts.clear();

    const QString name = MyCommandName(line);
    // The run reads no file itself: the loader gives the my-command's lines, or why not.
    const MyCommand called = loader_ ? loader_(name) : LoadFromClassFolder(name);
    const bool loaded = called.problem.isEmpty();
    if (loaded)
        store_.setEntries(called.lines);
    else
        ShowFileError(messages_, called.shownPath, called.problem);

    auto putCallerBack = [this] {
        store_.clear();
        view_.clear();
        store_.setEntries(caller_.store);
        for (const QString& row : caller_.view)
            view_.addRow(row);
    };

    if (!loaded) {
        putCallerBack();
        caller_ = CallerFrame{};
        co_await StopProgramSteps(); // still "プログラム": end row, outputs off
        co_return false;
    }

    panel_.setMyCommandMode(true);
    panel_.setFileNameLabel(session_.CurrentFileName + QStringLiteral(" → ") + name);
    view_.setHighlight(Colour::HighlightMyCommand);
    ChangListBox();

    co_await RunProgram(0);

    panel_.setMyCommandMode(false);
    panel_.setFileNameLabel(session_.CurrentFileName);
    view_.setHighlight(Colour::HighlightRun);
    putCallerBack();
    panel_.setListCount(store_.count());
    LineJumps = caller_.jumps;
    LineCounts = caller_.counts;
    // The my-command's end switched every output off. The caller's outputs come back as they
    // were at the call, written to the port and painted at once, so the board and the lamps
    // always agree.
    session_.OutputBits = caller_.outputs;
    board().OutputWord(session_.OutputPort, quint16(session_.OutputBits));
    noteOutputs();
    paintLampsFromOutputBits();

    caller_ = CallerFrame{};
    // The caller goes on with its next line, unless a quit was confirmed meanwhile: then the
    // application ends and the caller runs no more.
    co_return !session_.QuitRequested;
}
