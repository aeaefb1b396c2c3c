#pragma once
#include <QObject>
#include <QString>
#include <memory>

class frmMain;
class KeyMap;

// The command dispatcher and the editor's shared operations: every key, button and menu item
// ends here as a command code 0 to 19, and every pick in a choice window as PickChoice.
class Dispatcher : public QObject {
    Q_OBJECT
public:
    explicit Dispatcher(frmMain& main);
    ~Dispatcher() override;

    void DoFunction(int code);
    void ResetPanel(bool reloadCaptions);
    void SetFunctionCaptions(int base);
    void OpenChoiceList(int window, const QString& title, int firstId, int lastOffset,
                        bool takeFocus);
    void PlaceLine(const QString& text);
    void CopyToClipboard();
    void PickChoice(int window);

    // The key, button and focus map of the main window.
    KeyMap& keys() { return *keys_; }

    // Button 6 is busy while a program runs or the insert window is open.
    bool runOrInsertBusy() const;
    // A choice window is open (its visible flag, whether or not the main window shows).
    bool choiceWindowOpen(int window) const;
    // Page 1 of the captions shows while button 0 reads "出力".
    bool firstPageShowing() const;

private:
    void carryOut(int code);
    void listLineNumbers(const QString& title, int firstId);
    void addFreeTimeLine();
    void addMyCommandLine();
    void eraseProgram();
    void runProgram();
    void setIdleColour(int button);
    QString freeTimeInterval();

    frmMain& main_;
    std::unique_ptr<KeyMap> keys_;
    bool running_ = false; // inside the run of code 6
};
