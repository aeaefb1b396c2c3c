#include "network/net/ClassroomConsole.h"
#include "tools/ClassroomWindow.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTcpServer>
#include <QTimer>
#include <QTreeWidget>

// the link; the loopback only when there is nothing else, for a lesson on this computer.
void ClassroomWindow::listAddresses() {
    QStringList v4;
    QStringList v6;
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : nic.addressEntries()) {
            const QHostAddress a = entry.ip();
            if (a.isLoopback() || a.isLinkLocal() || a.isNull())
                continue;
            (a.protocol() == QAbstractSocket::IPv4Protocol ? v4 : v6)
                .append(a.toString().section(QLatin1Char('%'), 0, 0));
        }
    }
    QStringList all = v4 + v6;
    all.removeDuplicates();
    if (all.isEmpty())
        all.append(QStringLiteral("127.0.0.1"));
    const QString chosen = Settings().value(QStringLiteral("classroom/pupil_address")).toString();
    cboPupilAddress->clear();
    cboPupilAddress->addItems(all);
    if (all.contains(chosen))
        cboPupilAddress->setCurrentText(chosen);
}

namespace {

bool IsAnyAddress(const QString& address) {
    return address == u"0.0.0.0" || address == u"::";
}

} // namespace

QString ClassroomWindow::pupilAddress() const {
    if (console_ && !broker_.serving())
        return console_->session().host();
    const QString listen = broker_.serving() ? broker_.address() : txtListen->text().trimmed();
    return IsAnyAddress(listen) ? cboPupilAddress->currentText() : listen;
}

int ClassroomWindow::pupilPort() const {
    if (broker_.serving())
        return broker_.port();
    if (console_)
        return console_->session().port();
    return spnPort->value();
}

void ClassroomWindow::showState() {
    const bool connected = console_ && console_->session().isConnected();
    const bool open = console_ && console_->networkOpen();
    cmdNetwork->setChecked(open);
    cmdNetwork->setText(open ? QStringLiteral("ネットワーク: 使用可（押すと閉じる）")
                        : openedBefore_ ? QStringLiteral("ネットワーク: 使用不可（押すと開く、"
                                                         "さっきは開いていました）")
                                        : QStringLiteral("ネットワーク: 使用不可（押すと開く）"));
    cmdNetwork->setEnabled(connected);
    cmdSend->setEnabled(connected);
    // Whether the pupil is there is found out on the press, and said when not.
    cmdSendBack->setEnabled(connected && lstReceived->currentItem());
    cmdAnnounce->setEnabled(connected);
    chkRelay->setEnabled(console_ != nullptr);
    // Class, login and server are fixed while the window serves a class; "接続をやめる"
    // frees them.
    for (QWidget* w :
         std::initializer_list<QWidget*>{cboClass, txtTeacher, txtPassword, txtClassPassword,
                                         txtHost, spnPort, txtListen, cmdConnect, cmdOwnServer})
        w->setEnabled(!busy());
    cboPupilAddress->setEnabled(
        !(console_ && !broker_.serving()) &&
        IsAnyAddress(broker_.serving() ? broker_.address() : txtListen->text().trimmed()));
    cmdDisconnect->setEnabled(busy());
    lblFolder->setText(QStringLiteral("受信フォルダ: ") + receivedFolder());
    // The one thing every pupil computer needs, large enough to read from the back.
    lblPupilAddress->setVisible(connected || broker_.serving());
    lblPupilAddress->setText(
        QStringLiteral("生徒の接続先: %1  ポート %2").arg(pupilAddress()).arg(pupilPort()));
    if (console_) {
        // The particle follows a Japanese word at once, an address after a space.
        const QString where = broker_.serving() ? QStringLiteral("このパソコンのクラスサーバ")
                                                : QStringLiteral("サーバ %1:%2 ")
                                                      .arg(console_->session().host())
                                                      .arg(console_->session().port());
        QString text = connected ? QStringLiteral("%1に接続しています。").arg(where)
                                 : QStringLiteral("%1に接続できません（再試行中）").arg(where);
        if (broker_.serving())
            text +=
                QStringLiteral("\nこのパソコンのクラスサーバが %1 で待っています。")
                    .arg(broker_.address() + QLatin1Char(':') + QString::number(broker_.port()));
        lblServer->setText(text);
    }
}

// A broker that lets anyone in is not a class server (every class server refuses connections
// without a login), and the teacher's login is never handed to it.
void ClassroomWindow::connectToServer() {
    if (busy())
        return;
    if (txtPassword->text().isEmpty()) {
        complain(QStringLiteral("教師のパスワードを入れてください。"));
        return;
    }
    const QString host = txtHost->text().trimmed();
    const int port = spnPort->value();
    QSettings settings = Settings();
    settings.setValue(QStringLiteral("classroom/host"), host);
    settings.setValue(QStringLiteral("classroom/port"), port);
    probe_ = std::make_unique<MqttSession>();
    probe_->setServer(host, port);
    probe_->setConnectTimeout(4000);
    probe_->setRetryDelays(1000, 15000);
    const QString where = QStringLiteral("サーバ %1:%2").arg(host).arg(port);
    // Decided at the first answer; the probe goes at once, so it never retries.
    connect(probe_.get(), &MqttSession::connected, this, [this, where] {
        probe_->stop(0);
        QTimer::singleShot(0, this, [this] {
            probe_.reset();
            showState();
        });
        complain(
            QStringLiteral("%1 は誰でも接続できるサーバで、ゼコ君のクラスサーバではありません。"
                           "接続しません（アドレスとポートを確かめてください）。")
                .arg(where));
    });
    connect(probe_.get(), &MqttSession::refused, this, [this, host, port] {
        probe_->stop(0);
        QTimer::singleShot(0, this, [this, host, port] {
            probe_.reset();
            startConsole(host, port);
        });
    });
    connect(probe_.get(), &MqttSession::retryScheduled, this, [this, where] {
        if (probe_ && probe_->isRunning() && !lblServer->text().contains(QStringLiteral("再試行")))
            complain(QStringLiteral("%1 に接続できません（再試行中）").arg(where));
    });
    probe_->start();
    lblServer->setText(QStringLiteral("%1 を確かめています…").arg(where));
    showState();
}

void ClassroomWindow::startConsole(const QString& host, int port) {
    if (console_)
        return;
    QSettings settings = Settings();
    settings.setValue(QStringLiteral("classroom/class"), cboClass->currentIndex());
    settings.setValue(QStringLiteral("classroom/description"), txtDescription->text());
    ClassroomConsole::Options o;
    o.classNumber = cboClass->currentIndex();
    o.host = host;
    o.port = port;
    o.user = txtTeacher->text().trimmed();
    o.password = txtPassword->text().toUtf8();
    o.folder = receivedFolder();
    o.description = txtDescription->text();
    o.kind = QStringLiteral("window");
    o.roster = BrokerSetup(options_.brokerFolder).roster(o.classNumber);
    if (!o.roster && !toldNoRoster_) {
        toldNoRoster_ = true;
        log(QStringLiteral(
                "%1 には名簿がないので、生徒はみなクラスのログインを使います。このやり方では、"
                "送ってきたのが本人かどうかは確かめられず、1 分あたりの件数の制限も生徒ごとには"
                "数えられません（接続ごとです）。生徒一人ひとりのログインは「名簿...」で作れます。")
                .arg(ClassroomConsole::ClassName(o.classNumber)));
    }
    // Pupils see the teacher's display name, never the login.
    o.senderName =
        settings.value(QStringLiteral("classroom/teacher_name"), QStringLiteral("先生")).toString();
    o.relay = chkRelay->isChecked();
    o.programsPerMinute =
        settings.value(QStringLiteral("classroom/programs_per_minute"), 6).toInt();
    if (o.programsPerMinute < 1)
        o.programsPerMinute = 6;
    console_ = std::make_unique<ClassroomConsole>(o);
    o.password.fill('\0');
    ClassroomConsole* c = console_.get();
    connect(c, &ClassroomConsole::output, this, &ClassroomWindow::log);
    connect(c, &ClassroomConsole::loginRefused, this, [this] {
        // Retrying cannot help; the teacher corrects the login and tries again.
        QTimer::singleShot(0, this, [this] {
            shutDown();
            complain(QStringLiteral(
                "サーバがログインを拒否しました（ログイン名かパスワードが違います）。"));
        });
    });
    connect(c, &ClassroomConsole::programReceived, this, &ClassroomWindow::addReceived);
    connect(c, &ClassroomConsole::pupilsChanged, this, &ClassroomWindow::refreshPupils);
    connect(&c->session(), &MqttSession::connected, this, &ClassroomWindow::showState);
    offerNetworkAsBefore();
    connect(&c->session(), &MqttSession::disconnected, this, &ClassroomWindow::showState);
    connect(&c->session(), &MqttSession::retryScheduled, this, &ClassroomWindow::showState);
    c->start();
    showState();
}

// Within a lesson (three hours), a restarted window offers the network as the teacher left it;
// it never opens it by itself.
void ClassroomWindow::rememberNetwork(bool open) {
    QSettings settings = Settings();
    settings.setValue(QStringLiteral("classroom/network_open"), open);
    settings.setValue(QStringLiteral("classroom/network_class"), cboClass->currentIndex());
    settings.setValue(QStringLiteral("classroom/network_at"), QDateTime::currentDateTime());
    openedBefore_ = false;
}

void ClassroomWindow::offerNetworkAsBefore() {
    const QSettings settings = Settings();
    const QDateTime at = settings.value(QStringLiteral("classroom/network_at")).toDateTime();
    openedBefore_ = settings.value(QStringLiteral("classroom/network_open")).toBool() &&
                    settings.value(QStringLiteral("classroom/network_class")).toInt() ==
                        cboClass->currentIndex() &&
                    at.isValid() && at.secsTo(QDateTime::currentDateTime()) < 3 * 3600;
    if (openedBefore_)
        log(QStringLiteral("%1 にはネットワークを開いていました。続けるなら「ネットワーク: 使用不可"
                           "（押すと開く）」を押してください。")
                .arg(at.toString(QStringLiteral("HH:mm"))));
}

void ClassroomWindow::dropConsole() {
    console_.reset();
    present_.clear();
    lstPupils->clear();
    showState();
}

void ClassroomWindow::startOwnServer() {
    if (busy())
        return;
    if (txtPassword->text().isEmpty()) {
        complain(QStringLiteral("教師のパスワードを入れてください。"));
        return;
    }
    const QString address = txtListen->text().trimmed();
    const int port = spnPort->value();
    if (!portIsFree(address, port))
        return;
    BrokerSetup setup(options_.brokerFolder);
    const QString config = prepareServer(setup, address, port);
    if (config.isEmpty())
        return;
    txtDetails->clear();
    // The console comes in through the teacher's own socket, in the private folder: no other
    // broker can stand there, and no pupil can fill it.
    if (!broker_.start(config, setup.teacherSocket(), address, port)) {
        complain(QStringLiteral("mosquitto を起動できません（インストールされていますか）。"));
        return;
    }
    QSettings settings = Settings();
    settings.setValue(QStringLiteral("classroom/listen_address"), address);
    settings.setValue(QStringLiteral("classroom/port"), port);
    settings.setValue(QStringLiteral("classroom/pupil_address"), cboPupilAddress->currentText());
    log(QStringLiteral("クラスサーバを起動しました: %1:%2").arg(address).arg(port));
    showState();
}

// A port that is taken is said before anything starts, with a free one to take instead:
// Debian's own mosquitto service, for one, holds 1883.
bool ClassroomWindow::portIsFree(const QString& address, int port) {
    const QHostAddress listenOn(address);
    if (listenOn.isNull()) {
        complain(QStringLiteral("待ち受けるアドレス %1 が正しくありません。").arg(address));
        return false;
    }
    QTcpServer trial;
    if (trial.listen(listenOn, quint16(port)))
        return true;
    if (trial.serverError() != QAbstractSocket::AddressInUseError) {
        complain(QStringLiteral("このパソコンはアドレス %1 で待ち受けられません（%2）。")
                     .arg(address, trial.errorString()));
        return false;
    }
    int next = 0;
    for (int p = port + 1; p <= std::min(port + 200, 65535) && next == 0; ++p)
        if (trial.listen(listenOn, quint16(p)))
            next = p;
    trial.close();
    QString text = QStringLiteral("ポート %1 はほかのプログラムが使っています（ほかの MQTT サーバ、"
                                  "たとえば Debian の mosquitto サービスかもしれません）。")
                       .arg(port);
    if (next) {
        spnPort->setValue(next);
        text += QStringLiteral("空いているポート %1 にしました。このポートでよければ、もう"
                               "一度「このパソコンをクラスサーバにする」を押してください。")
                    .arg(next);
        // The pupils' computers carry the old port: either they get a new file, or the port
        // is freed.
        text += QStringLiteral("\nそのときは、生徒のパソコンにあるポート %1 の設定ファイルでは"
                               "つながりません。「生徒用の設定ファイルを作る...」で作り直し、"
                               "すべての生徒のパソコンに入れ直してください。")
                    .arg(port);
    }
    text += QStringLiteral("\nポート %1 を空けるには、Debian の mosquitto サービスなら、管理者で"
                           "「sudo systemctl disable --now mosquitto」を実行してから、ポートを %1 "
                           "に戻してください。")
                .arg(port);
    complain(text);
    return false;
}

// First use: the logins are made here, with the passwords typed in; later the teacher's
// password is checked by the server itself. The path of the broker's configuration, or "".
QString ClassroomWindow::prepareServer(BrokerSetup& setup, const QString& address, int port) {
    const int classNumber = cboClass->currentIndex();
    QString error;
    if (setup.teacher().isEmpty() &&
        !setup.setTeacher(txtTeacher->text().trimmed(), txtPassword->text().toUtf8(), &error)) {
        complain(error);
        return {};
    }
    if (!setup.hasClassLogin(classNumber) && !setup.hasRoster(classNumber)) {
        const QByteArray classPassword = txtClassPassword->text().toUtf8();
        if (classPassword.isEmpty()) {
            complain(QStringLiteral(
                "このクラスは初めてです。生徒が使うクラスのパスワードを入れてください。"));
            return {};
        }
        if (!setup.setClassLogin(classNumber, classPassword, &error)) {
            complain(error);
            return {};
        }
    }
    const QString config = setup.writeConfig(port, address, &error, classNumber);
    if (config.isEmpty())
        complain(error);
    return config;
}

bool ClassroomWindow::writePupilSettings(const QString& path) {
    // With a roster each pupil signs in with its own password: the file, which every account
    // of the computer reads, carries none.
    const bool roster = BrokerSetup(options_.brokerFolder).hasRoster(cboClass->currentIndex());
    const QString password = roster ? QString() : txtClassPassword->text();
    if (!roster && password.isEmpty()) {
        complain(QStringLiteral("生徒用の設定ファイルには、クラスのパスワードを入れてください。"));
        return false;
    }
    const QString address = pupilAddress();
    // QSettings' own format, written by QSettings, so that the pupils' program reads it back
    // exactly; through a temporary file that replaces the target at once.
    const QString temporary = path + QStringLiteral(".new");
    QFile::remove(temporary);
    {
        QSettings file(temporary, QSettings::IniFormat);
        file.setValue(QStringLiteral("network/ip_address"), address);
        file.setValue(QStringLiteral("network/port"), QString::number(pupilPort()));
        if (!roster)
            file.setValue(QStringLiteral("network/class_password"), password);
        // The class the pupils' class dialog proposes until a pupil chooses another.
        file.setValue(QStringLiteral("class/last"), cboClass->currentIndex());
        file.sync();
        if (file.status() != QSettings::NoError) {
            QFile::remove(temporary);
            complain(QStringLiteral("%1 に書き込めません。").arg(path));
            return false;
        }
    }
    // Every pupil account reads it once it is in place; a class password in it is the
    // pupils' own, which their computers must carry anyway without a roster.
    QFile::setPermissions(temporary, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ReadGroup | QFileDevice::ReadOther);
    QFile::remove(path);
    if (!QFile::rename(temporary, path)) {
        complain(QStringLiteral("%1 に書き込めません。").arg(path));
        return false;
    }
    log(QStringLiteral(
            "生徒用の設定ファイルを %1 に書きました（接続先 %2、ポート %3）。管理者の権限で "
            "/etc/xdg/zeko/zeko.conf に置くと、すべての生徒のアカウントで使われます。")
            .arg(path, address)
            .arg(pupilPort()));
    if (QHostAddress(address).isLoopback())
        log(QStringLiteral("%1 はこのパソコンの中だけのアドレスです。ほかのパソコンからはつながり"
                           "ません。")
                .arg(address));
    return true;
}

// Leaving a class that is connected is asked first: the pupils lose the server.