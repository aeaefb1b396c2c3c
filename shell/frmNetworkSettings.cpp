/*
 * Edits the server, port, user name and class password stored under the "zeko" settings. The
 * constructor fills the fields from NetworkSettings::read() and records what the server, port and
 * name fields showed. accept() compares the edited values with those records and writes only what
 * differs, plus a missing port, then syncs and closes.
 */
#include "shell/frmNetworkSettings.h"
#include "network/net/NetworkSettings.h"
#include "network/net/SenderName.h"
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>

namespace {
constexpr int DefaultPort = 1883;
} // namespace

frmNetworkSettings::frmNetworkSettings(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("ネットワークの設定"));
    const NetworkSettings settings = NetworkSettings::read();

    server_ = new QLineEdit(settings.server, this);
    server_->setObjectName(QStringLiteral("txtServer"));
    port_ = new QSpinBox(this);
    port_->setObjectName(QStringLiteral("txtPort"));
    port_->setRange(1, 65535);
    // A stored port of 0 shows DefaultPort instead.
    port_->setValue(settings.port ? settings.port : DefaultPort);
    userName_ = new QLineEdit(settings.userName, this);
    userName_->setObjectName(QStringLiteral("txtUserName"));
    userName_->setPlaceholderText(LoginName());
    // The snapshot is taken after the fields are filled, so accept() treats an untouched field as
    // unchanged.
    shownServer_ = server_->text();
    shownPort_ = port_->value();
    shownName_ = userName_->text();
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("txtPassword"));
    password_->setEchoMode(QLineEdit::Password);
    // The hint appears only when a class password is already stored; the field itself stays empty.
    if (settings.hasClassPassword)
        password_->setPlaceholderText(QStringLiteral("変えないときは空のまま"));

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("サーバ(&S):"), server_);
    form->addRow(QStringLiteral("ポート(&P):"), port_);
    form->addRow(QStringLiteral("名前(&N):"), userName_);
    auto* nameNote =
        new QLabel(QStringLiteral("名前は、送ったプログラムといっしょに先生やクラスの"
                                  "みんなに表示されます。\n空のときはログイン名です。"),
                   this);
    nameNote->setObjectName(QStringLiteral("lblUserNameNote"));
    form->addRow(QString(), nameNote);
    form->addRow(QStringLiteral("クラスのパスワード(&W):"), password_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

void frmNetworkSettings::accept() {
    QSettings settings(QStringLiteral("zeko"), QStringLiteral("zeko"));
    // The trimmed text is compared with the text as shown, so a stored server with surrounding
    // spaces is written back trimmed even when the field is untouched.
    if (server_->text().trimmed() != shownServer_)
        settings.setValue(NetworkSettings::ServerKey, server_->text().trimmed());
    // The client needs a port beside a server: the shown default is written when none is set.
    const bool portMissing =
        !settings.contains(NetworkSettings::PortKey) && !server_->text().trimmed().isEmpty();
    // For example, with a new server typed, no PortKey in the user's store and the spin box at
    // 1883, the port is written as the string "1883".
    if (port_->value() != shownPort_ || portMissing)
        settings.setValue(NetworkSettings::PortKey, QString::number(port_->value()));
    const QString name = userName_->text().trimmed();
    // An emptied name removes the key rather than storing an empty string.
    if (name != shownName_) {
        if (name.isEmpty())
            settings.remove(NetworkSettings::UserNameKey); // the login name again
        else
            settings.setValue(NetworkSettings::UserNameKey, name);
    }
    if (!password_->text().isEmpty())
        settings.setValue(NetworkSettings::PasswordKey, password_->text());
    // The field is cleared on accept so the typed password does not remain in the widget.
    password_->clear();
    settings.sync();
    QDialog::accept();
}
