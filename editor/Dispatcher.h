#pragma once
#include <QString>

class EditorHost;
class FileOperations;
class Interpreter;
class Messages;
class NetworkLink;
class PanelModel;
class Program;
class ProgramView;

// The command dispatcher and the editor's shared operations: every key, button and menu item
// ends here as a command code 0 to 19, and every pick in a choice window as PickChoice. It
// works on the panel model and the program; it never sees a window.
class Dispatcher {
public:
    Dispatcher(PanelModel& panel, Program& program, ProgramView& view, Interpreter& interpreter,
               FileOperations& files, NetworkLink& network, Messages& messages, EditorHost& host);

    void DoFunction(int code);
    void ResetPanel(bool reloadCaptions);
    void SetFunctionCaptions(int base);
    void OpenChoiceList(int window, const QString& title, int firstId, int lastOffset,
                        bool takeFocus);
    // The line goes into the first empty entry, else after the last: one change of the
    // program.
    void PlaceLine(const QString& text);
    void CopyToClipboard();
    void PickChoice(int window);
    // Ctrl+Z and Ctrl+Y: the program one change back or forward; refused during a run.
    void Undo();
    void Redo();
    // Before a load or the quit drops a changed program: "プログラムが変更されています。
    // 保存しますか？". はい opens the save window. Returns whether the program may go: it was
    // not changed, it was saved, or いいえ; キャンセル and a save not made keep it.
    bool OfferSave();
    // The program has changes a quit or a load would lose (an empty program has none).
    bool HasChangesToLose() const;

private:
    void carryOut(int code);
    void stepHistory(bool back);
    void listLineNumbers(const QString& title, int firstId);
    void addFreeTimeLine();
    void addMyCommandLine();
    void eraseProgram();
    // A new line refused because the program is full: the beep and the reason.
    void refuseFull();
    void runProgram();

    PanelModel& panel_;
    Program& program_;
    ProgramView& view_;
    Interpreter& interpreter_;
    FileOperations& files_;
    NetworkLink& network_;
    Messages& messages_;
    EditorHost& host_;
    bool running_ = false; // the run of code 6 goes on
};
