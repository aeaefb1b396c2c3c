/*
 * A non-modal file dialog whose Show calls do not return until the user confirms a name, cancels,
 * or the window is closed from outside; FileName then holds the chosen name with its extension, or
 * an empty string for no choice. run sets the texts for the mode, lists the folder's program files
 * and waits in a local event loop. confirm checks the name and path and asks before an overwrite
 * or a delete; finish stores the result and ends the loop. loop_ and done_ keep one Show at a time
 * and stop a second finish.
 */
#include "platform/FileWindow.h"
#include "model/ClassFileName.h"
#include "platform/core/FileError.h"
#include "platform/core/Messages.h"
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Program files carry this extension; it is matched without regard to case.
const QString kExtension = QStringLiteral(".zkw");
const QString kErrorTitle = QStringLiteral("エラー");
} // namespace

FileWindow::FileWindow(Messages& messages, QWidget* parent) : QDialog(parent), messages_(messages) {
    setModal(false);
    setWindowModality(Qt::NonModal);

    prompt_ = new QLabel(this);
    folderLabel_ = new QLabel(this);
    folderLabel_->setTextInteractionFlags(Qt::NoTextInteraction);
    list_ = new QListWidget(this);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    edit_ = new QLineEdit(this);
    auto* nameLabel = new QLabel(QStringLiteral("ファイル名(&N):"), this);
    nameLabel->setBuddy(edit_);
    ok_ = new QPushButton(this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("キャンセル"), this);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(edit_, 1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(ok_);
    buttonRow->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt_);
    layout->addWidget(folderLabel_);
    layout->addWidget(list_, 1);
    layout->addLayout(nameRow);
    layout->addLayout(buttonRow);
    resize(420, 360);

    // Picking a file in the list puts its name in the name field, ready for Enter.
    connect(list_, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* item, QListWidgetItem*) {
                if (item)
                    edit_->setText(item->text());
            });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { confirm(); });
    connect(ok_, &QPushButton::clicked, this, [this] { confirm(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
    // Up and Down in the name field walk the list, so the keyboard alone reaches every file.
    edit_->installEventFilter(this);
}

FileWindow::~FileWindow() {
    if (loop_)
        loop_->quit();
}

// The proposed name for the next Save; every Show clears it before it waits.
void FileWindow::setFileName(const QString& name) {
    fileName_ = name;
}
QString FileWindow::FileName() const {
    return fileName_;
}
void FileWindow::setFolder(const QString& folder) {
    folder_ = folder;
}

// With no folder set, the working directory; always in native separators and ending in one, so a
// bare name can be appended.
QString FileWindow::Folder() const {
    QString f = folder_.isEmpty() ? QDir::currentPath() : folder_;
    f = QDir::toNativeSeparators(f);
    if (!f.endsWith(QDir::separator()))
        f += QDir::separator();
    return f;
}

void FileWindow::ShowOpen() {
    run(Mode::Open);
}
void FileWindow::ShowSave() {
    run(Mode::Save);
}
void FileWindow::ShowDelete() {
    run(Mode::Delete);
}
void FileWindow::ShowMyCommand() {
    run(Mode::MyCommand);
}

void FileWindow::CloseWindow() {
    // An interrupted window reports no choice: the operation that opened it then does nothing.
    if (loop_)
        finish(QString());
}

// Empty means the name is allowed; otherwise the message to show. Control characters below 0x20
// and * ? " < > | are refused.
QString FileWindow::refusalFor(const QString& name) {
    if (!IsBareFileName(name))
        return QStringLiteral("ファイル名だけを入力してください。\r\n"
                              "ほかのフォルダーやドライブのファイルは使えません。");
    for (QChar c : name)
        if (c.unicode() < 0x20 || QStringLiteral("*?\"<>|").contains(c))
            return QStringLiteral("ファイル名に使えない文字があります。\r\n"
                                  "* ? \" < > | は使えません。");
    return {};
}

// prog gives prog.zkw; PROG.ZKW is kept as it is.
QString FileWindow::withExtension(const QString& name) {
    return name.endsWith(kExtension, Qt::CaseInsensitive) ? name : name + kExtension;
}

void FileWindow::run(Mode mode) {
    if (loop_)
        return; // one Show at a time
    mode_ = mode;
    // Only a Save starts from the proposed name; clearing fileName_ makes a Show that ends without
    // a choice report an empty name.
    const QString proposed = mode == Mode::Save ? fileName_ : QString();
    fileName_.clear();
    switch (mode) {
    case Mode::Open:
        setWindowTitle(QStringLiteral("呼び出し"));
        prompt_->setText(QStringLiteral("呼び出すプログラムを選んでください。"));
        ok_->setText(QStringLiteral("呼び出す"));
        break;
    case Mode::Save:
        setWindowTitle(QStringLiteral("保存"));
        prompt_->setText(
            QStringLiteral("ファイル名を入力するか、上書きするファイルを選んでください。"));
        ok_->setText(QStringLiteral("保存"));
        break;
    case Mode::Delete:
        setWindowTitle(QStringLiteral("ファイルの削除"));
        prompt_->setText(QStringLiteral("削除するファイルを選んでください。"));
        ok_->setText(QStringLiteral("削除"));
        break;
    case Mode::MyCommand:
        setWindowTitle(QStringLiteral("マイ命令"));
        prompt_->setText(QStringLiteral("マイ命令にするプログラムを選んでください。"));
        ok_->setText(QStringLiteral("決定"));
        break;
    }
    folderLabel_->setText(QStringLiteral("フォルダー: ") + Folder());
    fillList();
    // A Save may still make a new file, so only the other modes say the folder is empty.
    if (list_->count() == 0 && mode != Mode::Save)
        prompt_->setText(QStringLiteral("プログラムファイルがありません。"));

    edit_->clear();
    if (mode == Mode::Save) {
        // Only the proposed name is preselected; an empty proposal stays empty.
        const auto same = list_->findItems(withExtension(proposed), Qt::MatchFixedString);
        if (!proposed.isEmpty() && !same.isEmpty())
            list_->setCurrentItem(same.first());
        edit_->setText(proposed);
        edit_->selectAll();
        edit_->setFocus();
    } else {
        if (list_->count() > 0)
            list_->setCurrentRow(0);
        list_->setFocus();
    }

    QEventLoop loop;
    loop_ = &loop;
    done_ = false;
    QDialog::show();
    raise();
    activateWindow();
    // Where the window was finished while being shown, the loop is not entered: a quit before exec
    // would not end it.
    if (!done_)
        loop.exec();
    // Cleared so that a later Show can run, and so that confirm and cancel do nothing in between.
    loop_ = nullptr;
    hide();
}

void FileWindow::fillList() {
    list_->clear();
    // Only regular files ending in the extension, sorted by name without regard to case.
    const QStringList names = QDir(Folder()).entryList({QStringLiteral("*") + kExtension},
                                                       QDir::Files, QDir::Name | QDir::IgnoreCase);
    list_->addItems(names);
}

void FileWindow::confirm() {
    if (!loop_ || done_)
        return;
    // Surrounding blanks are dropped; an empty name only beeps.
    QString name = edit_->text().trimmed();
    if (name.isEmpty()) {
        messages_.beep();
        return;
    }
    const QString refusal = refusalFor(name);
    if (!refusal.isEmpty()) {
        messages_.show(Messages::Icon::Error, kErrorTitle, refusal);
        edit_->setFocus();
        return;
    }
    name = withExtension(name);
    const QFileInfo info(Folder() + name);
    // A name that leads out of the class folder through a link is no file of the class.
    if (!ClassFilePath(Folder(), name)) {
        ShowFileError(messages_, name, QStringLiteral("このファイルは使えません。"));
        edit_->setFocus();
        return;
    }

    bool go = true;
    if (mode_ == Mode::Save) {
        // A save writes only a plain file of its own, never through a link.
        if (info.isSymLink() || (info.exists() && !info.isFile())) {
            ShowFileError(messages_, name, QStringLiteral("この名前では保存できません。"));
            return;
        }
        // Overwriting needs a Yes; the default answer is No.
        if (info.exists())
            go = messages_.ask(Messages::Icon::Question, QString(),
                               name + QStringLiteral(" はすでにあります。\r\n上書きしますか？"),
                               Messages::Buttons::YesNo,
                               Messages::Answer::No) == Messages::Answer::Yes;
    } else {
        // Open, Delete and MyCommand need an existing regular file.
        if (!info.isFile()) {
            ShowFileError(messages_, name, QStringLiteral("ファイルが見つかりません。"));
            return;
        }
        if (mode_ == Mode::Delete)
            go = messages_.ask(Messages::Icon::Question, QString(),
                               name + QStringLiteral(" を削除しますか？"), Messages::Buttons::YesNo,
                               Messages::Answer::No) == Messages::Answer::Yes;
    }
    // The question ran its own loop: the window may have been closed from outside meanwhile.
    if (!go || !loop_ || done_)
        return;
    finish(name);
}

void FileWindow::cancel() {
    if (loop_)
        finish(QString());
}

// Stores the result and marks the Show done before ending its loop; done_ also keeps run from
// entering the loop if this came first.
void FileWindow::finish(const QString& chosen) {
    fileName_ = chosen;
    done_ = true;
    hide();
    if (loop_)
        loop_->quit();
}

// The dialog's own accept and reject, reached from keys such as Enter or Escape, go through the
// same checks and result as the buttons.
void FileWindow::accept() {
    confirm();
}
void FileWindow::reject() {
    cancel();
}

// Up, Down, Page Up and Page Down in the name field go to the list: with no current item, Up and
// Page Up pick the last file and Down and Page Down the first; otherwise the key moves the list's
// selection, whose change fills the name field. The key is consumed, so the field's cursor stays.
bool FileWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
            key == Qt::Key_PageDown) {
            if (list_->count() > 0 && !list_->currentItem())
                list_->setCurrentRow(key == Qt::Key_Up || key == Qt::Key_PageUp ? list_->count() - 1
                                                                                : 0);
            else
                QCoreApplication::sendEvent(list_, event);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
