#pragma once
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QEventLoop;
class Messages;

// The file window: lists the program files (".zkw") of one folder and lets the pupil pick one
// or type a name. It never leaves its folder and does no reading or writing itself; the caller
// does that with the name it returns. Each Show runs a local event loop on a window that is not
// modal, so the main window keeps its keys, menus and network events while it is open.
class FileWindow : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Open, Save, Delete, MyCommand };

    explicit FileWindow(Messages& messages, QWidget* parent = nullptr);
    ~FileWindow() override;

    // The proposed name before a Show; afterwards the chosen name, without folder, or ""
    // when the pupil cancelled or the window was closed from outside.
    void setFileName(const QString& name);
    QString FileName() const;
    // The folder offered; Folder() ends with a separator, so Folder() + FileName() is the path.
    void setFolder(const QString& folder);
    QString Folder() const;

    void ShowOpen();
    void ShowSave();
    void ShowDelete();
    void ShowMyCommand();
    // Ends a Show at once as if cancelled (a received program is being saved meanwhile).
    void CloseWindow();

    // The reason a typed name cannot be used, or "" when it is a plain name inside the folder.
    static QString refusalFor(const QString& name);
    // The name with ".zkw" added unless it already ends so (any case).
    static QString withExtension(const QString& name);

    // For tests and the keys: the widgets inside.
    QListWidget* fileList() const { return list_; }
    QLineEdit* nameEdit() const { return edit_; }
    bool isShowing() const { return loop_ != nullptr; }

    // Enter (the default button) confirms; Esc and the title bar's close button cancel.
    void accept() override;
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void run(Mode mode);
    void fillList();
    void confirm();
    void cancel();
    void finish(const QString& chosen);

    Messages& messages_;
    QString folder_;
    QString fileName_;
    Mode mode_ = Mode::Open;
    QEventLoop* loop_ = nullptr;
    bool done_ = false;
    QLabel* prompt_ = nullptr;
    QLabel* folderLabel_ = nullptr;
    QListWidget* list_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
