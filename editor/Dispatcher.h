#pragma once
#include <QObject>
#include <QString>

class frmMain;

// The command dispatcher and the editor's shared operations.
class Dispatcher : public QObject {
    Q_OBJECT
public:
    explicit Dispatcher(frmMain& main);

    void DoFunction(int code);
    void ResetPanel(bool reloadCaptions);
    void SetFunctionCaptions(int base);
    void OpenChoiceList(int window, const QString& title, int firstId, int lastOffset,
                        bool takeFocus);
    void PlaceLine(const QString& text);
    void CopyToClipboard();
    void PickChoice(int window);

private:
    frmMain& main_;
};
