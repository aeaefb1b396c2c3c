#pragma once
#include <QString>

class EditorHost;
class PanelModel;
class ProgramStore;
class ProgramView;

// The command dispatcher and the editor's shared operations: every key, button and menu item
// ends here as a command code 0 to 19, and every pick in a choice window as PickChoice. It
// works on the panel model and the program; it never sees a window.
class Dispatcher {
public:
    Dispatcher(PanelModel& panel, ProgramStore& store, ProgramView& view, EditorHost& host);

    void DoFunction(int code);
    void ResetPanel(bool reloadCaptions);
    void SetFunctionCaptions(int base);
    void OpenChoiceList(int window, const QString& title, int firstId, int lastOffset,
                        bool takeFocus);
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

    // The start and the stop as keys, buttons and menus ask for them: code 6 with RunActive
    // set or cleared.
    void StartRunCommand();
    void StopRunCommand();

private:
    void carryOut(int code);
    void pickChoice(int window);
    void stepHistory(bool back);
    void listLineNumbers(const QString& title, int firstId);
    void addFreeTimeLine();
    void addMyCommandLine();
    void eraseProgram();
    // A new line refused because the program is full: the beep and the reason.
    void refuseFull();
    void runProgram();
    void changListBox();

    PanelModel& panel_;
    ProgramStore& store_;
    ProgramView& view_;
    EditorHost& host_;
    bool running_ = false; // inside the run of code 6
};
