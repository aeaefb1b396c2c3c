#include "shell/frmNetworkSettings.h"
#include "network/net/SenderName.h"
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>

namespace {
const QString ServerKey = QStringLiteral("network/ip_address");
const QString PortKey = QStringLiteral("network/port");
const QString NameKey = QStringLiteral("network/user_name");
const QString PasswordKey = QStringLiteral("network/class_password");
constexpr int DefaultPort = 1883;
} // namespace

frmNetworkSettings::frmNetworkSettings(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("ネットワークの設定"));
    const QSettings settings(QStringLiteral("zeko"), QStringLiteral("zeko"));

    server_ = new QLineEdit(settings.value(ServerKey).toString().trimmed(), this);
    server_->setObjectName(QStringLiteral("txtServer"));
    port_ = new QSpinBox(this);
    port_->setObjectName(QStringLiteral("txtPort"));
    port_->setRange(1, 65535);
    bool ok = false;
    const int port = settings.value(PortKey).toString().trimmed().toInt(&ok);
    port_->setValue(ok && port >= 1 && port <= 65535 ? port : DefaultPort);
    userName_ = new QLineEdit(settings.value(NameKey).toString(), this);
    userName_->setObjectName(QStringLiteral("txtUserName"));
    userName_->setPlaceholderText(LoginName());
    shownServer_ = server_->text();
    shownPort_ = port_->value();
    shownName_ = userName_->text();
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("txtPassword"));
    password_->setEchoMode(QLineEdit::Password);
    if (!settings.value(PasswordKey).toString().isEmpty())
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
    if (server_->text().trimmed() != shownServer_)
        settings.setValue(ServerKey, server_->text().trimmed());
    // The client needs a port beside a server: the shown default is written when none is set.
    const bool portMissing = !settings.contains(PortKey) && !server_->text().trimmed().isEmpty();
    if (port_->value() != shownPort_ || portMissing)
        settings.setValue(PortKey, QString::number(port_->value()));
    const QString name = userName_->text().trimmed();
    if (name != shownName_) {
        if (name.isEmpty())
            settings.remove(NameKey); // the login name again
        else
            settings.setValue(NameKey, name);
    }
    if (!password_->text().isEmpty())
        settings.setValue(PasswordKey, password_->text());
    password_->clear();
    settings.sync();
    QDialog::accept();
}
