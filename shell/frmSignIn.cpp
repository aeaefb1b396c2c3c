/*
 * Asks a pupil for a number and password for one class and saves them as a PupilSignIn. The number
 * is prefilled from a sign-in already kept for that class. accept() refuses an empty password;
 * otherwise it saves, clears the field and closes.
 */
#include "shell/frmSignIn.h"
#include "model/ClassNames.h"
#include "network/net/NetworkSettings.h"
#include "network/net/Roster.h"
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

frmSignIn::frmSignIn(int classNumber, QWidget* parent)
    : QDialog(parent), classNumber_(classNumber) {
    setWindowTitle(QStringLiteral("サインイン"));
    number_ = new QSpinBox(this);
    number_->setObjectName(QStringLiteral("txtNumber"));
    number_->setRange(1, Roster::MaxNumber);
    // With no kept sign-in, the spin box starts at its minimum, 1.
    if (const auto kept = PupilSignIn::read(classNumber))
        number_->setValue(kept->number);
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("txtPassword"));
    password_->setEchoMode(QLineEdit::Password);
    // An out-of-range class number gives an empty name, as QStringList::value does.
    note_ = new QLabel(QStringLiteral("%1の出席番号と、カードのパスワードを入れてください。")
                           .arg(ClassNames().value(classNumber)),
                       this);
    note_->setObjectName(QStringLiteral("lblNote"));
    note_->setWordWrap(true);
    auto* form = new QFormLayout(this);
    form->addRow(note_);
    form->addRow(QStringLiteral("出席番号(&N):"), number_);
    form->addRow(QStringLiteral("パスワード(&P):"), password_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("サインイン"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    password_->setFocus();
}

void frmSignIn::accept() {
    const QByteArray password = password_->text().trimmed().toUtf8();
    // Leading and trailing spaces are dropped first, so a password of only spaces is refused too;
    // the dialog stays open with the note replaced.
    if (password.isEmpty()) {
        note_->setText(QStringLiteral("パスワードを入れてください。"));
        return;
    }
    PupilSignIn{classNumber_, number_->value(), password}.save();
    password_->clear();
    QDialog::accept();
}
