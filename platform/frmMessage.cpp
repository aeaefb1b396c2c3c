#include "platform/frmMessage.h"
#include "platform/core/Messages.h"
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

// The designed layout in twips, shown at 15 twips to the pixel.
QRect Twips(int left, int top, int width, int height) {
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

} // namespace

frmMessage::frmMessage(Messages& messages, QWidget* parent) : QDialog(parent), messages_(messages) {
    setWindowTitle(QStringLiteral("ファイルを受信しました"));
    // A title bar without a close button, and a fixed size.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setFixedSize(Twips(0, 0, 5205, 1800).size());

    lblInput = new QLabel(this);
    lblInput->setGeometry(Twips(480, 240, 4275, 735));
    lblInput->setWordWrap(true);
    lblInput->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblInput->setTextFormat(Qt::PlainText);

    cmdQuestion[0] = new QPushButton(QStringLiteral("今すぐ表示する [F2]"), this);
    cmdQuestion[0]->setGeometry(Twips(420, 1200, 2115, 435));
    cmdQuestion[1] = new QPushButton(QStringLiteral("保存する [F3]"), this);
    cmdQuestion[1]->setGeometry(Twips(2700, 1200, 2115, 435));
    for (int i = 0; i < 2; ++i) {
        connect(cmdQuestion[size_t(i)], &QPushButton::clicked, this,
                [this, i] { cmdQuestion_Click(i); });
        // The dialog sees every key before the button that has the focus.
        cmdQuestion[size_t(i)]->installEventFilter(this);
    }
    // Enter on the opening focus keeps the program being edited.
    cmdQuestion[1]->setFocus();
}

int frmMessage::Message(const QString& prompt, QWidget* owner) {
    QString text = prompt;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lblInput->setText(text);
    if (owner && owner != parentWidget())
        setParent(owner, windowFlags());
    cmdQuestion[1]->setFocus();
    exec();
    return Answer;
}

void frmMessage::cmdQuestion_Click(int index) {
    if (index == 0 &&
        messages_.ask(Messages::Icon::Question, QStringLiteral("確認"),
                      QStringLiteral("いま編集中のプログラムは削除されます。よろしいですか？"),
                      Messages::Buttons::YesNo, Messages::Answer::No) != Messages::Answer::Yes)
        return;
    Answer = index;
    choosing_ = true;
    done(QDialog::Accepted);
    choosing_ = false;
}

void frmMessage::reject() {
    if (!choosing_)
        cmdQuestion_Click(1);
}

void frmMessage::closeEvent(QCloseEvent* event) {
    if (choosing_) {
        event->accept();
        return;
    }
    event->ignore();
    cmdQuestion_Click(1);
}

void frmMessage::pressKey(const QKeyEvent* event) {
    if (!event->isAutoRepeat())
        pressed_.insert(event->key());
}

bool frmMessage::releaseKey(const QKeyEvent* event) {
    if (event->isAutoRepeat())
        return false;
    const int key = event->key();
    if (!pressed_.remove(key))
        return key == Qt::Key_F2 || key == Qt::Key_F3 || key == Qt::Key_Escape;
    if (key == Qt::Key_F2) {
        cmdQuestion_Click(0);
        return true;
    }
    // Esc is the save as well, on its release like F2 and F3: a held Esc must not go on to
    // close the save window that its press would already have opened.
    if (key == Qt::Key_F3 || key == Qt::Key_Escape) {
        cmdQuestion_Click(1);
        return true;
    }
    return false;
}

void frmMessage::keyPressEvent(QKeyEvent* event) {
    pressKey(event);
    if (event->key() == Qt::Key_Escape)
        return; // answered on its release
    QDialog::keyPressEvent(event);
}

bool frmMessage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress)
        pressKey(static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::KeyRelease && releaseKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void frmMessage::keyReleaseEvent(QKeyEvent* event) {
    if (!releaseKey(event))
        QDialog::keyReleaseEvent(event);
}
