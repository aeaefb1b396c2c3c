#include "tools/ClassroomWindow.h"
#include "layout/Fonts.h"
#include "model/ChangListBox.h"
#include "model/ClassNames.h"
#include "model/ProgramStore.h"
#include "network/net/ClassProtocol.h"
#include "network/net/ProgramArchive.h"
#include "network/net/SenderName.h"
#include "platform/ListBoxEx.h"
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QTcpServer>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QSettings Settings() {
    return QSettings(QStringLiteral("zeko"), QStringLiteral("zeko"));
}

} // namespace

ClassroomWindow::ClassroomWindow(const Options& options, QWidget* parent)
    : QWidget(parent), options_(options) {
    setWindowTitle(QStringLiteral("ゼコ君 クラスサーバ"));
    QSettings settings = Settings();

    cboClass = new QComboBox;
    cboClass->addItems(ClassNames());
    cboClass->setCurrentIndex(settings.value(QStringLiteral("classroom/class"), 1).toInt());
    txtTeacher = new QLineEdit(LoginName());
    txtPassword = new QLineEdit;
    txtPassword->setEchoMode(QLineEdit::Password);
    txtClassPassword = new QLineEdit;
    txtClassPassword->setEchoMode(QLineEdit::Password);
    txtClassPassword->setPlaceholderText(QStringLiteral("初めてのクラスだけ"));
    txtDescription =
        new QLineEdit(settings.value(QStringLiteral("classroom/description")).toString());
    auto* login = new QFormLayout;
    login->addRow(QStringLiteral("クラス"), cboClass);
    login->addRow(QStringLiteral("教師のログイン名"), txtTeacher);
    login->addRow(QStringLiteral("教師のパスワード"), txtPassword);
    login->addRow(QStringLiteral("クラスのパスワード"), txtClassPassword);
    login->addRow(QStringLiteral("説明"), txtDescription);
    auto* loginBox = new QGroupBox(QStringLiteral("ログインとクラス"));
    loginBox->setLayout(login);

    // What the last lesson used comes back.
    txtHost = new QLineEdit(settings
                                .value(QStringLiteral("classroom/host"),
                                       settings.value(QStringLiteral("network/ip_address"),
                                                      QStringLiteral("127.0.0.1")))
                                .toString());
    spnPort = new QSpinBox;
    spnPort->setRange(1, 65535);
    spnPort->setValue(settings
                          .value(QStringLiteral("classroom/port"),
                                 settings.value(QStringLiteral("network/port"), 1883))
                          .toInt());
    txtListen = new QLineEdit(
        settings.value(QStringLiteral("classroom/listen_address"), QStringLiteral("0.0.0.0"))
            .toString());
    txtListen->setToolTip(QStringLiteral("0.0.0.0 はすべてのネットワーク"));
    cboPupilAddress = new QComboBox;
    cboPupilAddress->setToolTip(QStringLiteral(
        "生徒のパソコンから届く、このパソコンのアドレス（生徒用の設定ファイルに書きます）"));
    cmdConnect = new QPushButton(QStringLiteral("サーバに接続する"));
    cmdOwnServer = new QPushButton(QStringLiteral("このパソコンをクラスサーバにする"));
    cmdDisconnect = new QPushButton(QStringLiteral("接続をやめる"));
    lblServer = new QLabel(QStringLiteral("未接続"));
    lblServer->setWordWrap(true);
    lblPupilAddress = new QLabel;
    QFont large = lblPupilAddress->font();
    large.setPointSize(22);
    large.setBold(true);
    lblPupilAddress->setFont(large);
    lblPupilAddress->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* server = new QFormLayout;
    server->addRow(QStringLiteral("サーバのアドレス"), txtHost);
    server->addRow(QStringLiteral("ポート"), spnPort);
    server->addRow(QStringLiteral("待ち受けるアドレス"), txtListen);
    server->addRow(QStringLiteral("生徒が使うアドレス"), cboPupilAddress);
    auto* serverButtons = new QHBoxLayout;
    serverButtons->addWidget(cmdConnect);
    serverButtons->addWidget(cmdOwnServer);
    serverButtons->addWidget(cmdDisconnect);
    server->addRow(serverButtons);
    server->addRow(QStringLiteral("状態"), lblServer);
    auto* serverBox = new QGroupBox(QStringLiteral("クラスサーバ"));
    serverBox->setLayout(server);

    lstPupils = new QTreeWidget;
    lstPupils->setHeaderLabels({QStringLiteral("名前"), QStringLiteral("いつから")});
    lstPupils->setRootIsDecorated(false);
    auto* pupilsBox = new QGroupBox(QStringLiteral("いまいる生徒"));
    (new QVBoxLayout(pupilsBox))->addWidget(lstPupils);

    lstReceived = new QTreeWidget;
    lstReceived->setHeaderLabels(
        {QStringLiteral("時刻"), QStringLiteral("名前"), QStringLiteral("行数")});
    lstReceived->setRootIsDecorated(false);
    lstPreview = new ListBoxEx;
    QFont programFont(JapaneseFixedFamily());
    programFont.setPointSize(12);
    lstPreview->setFont(programFont);
    lblFolder = new QLabel;
    lblFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cmdOpenFolder = new QPushButton(QStringLiteral("受信フォルダを開く"));
    auto* receivedBox = new QGroupBox(QStringLiteral("受信したプログラム"));
    auto* received = new QVBoxLayout(receivedBox);
    auto* split = new QSplitter;
    split->addWidget(lstReceived);
    split->addWidget(lstPreview);
    received->addWidget(split);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(lblFolder, 1);
    folderRow->addWidget(cmdOpenFolder);
    received->addLayout(folderRow);

    cmdNetwork = new QPushButton;
    cmdNetwork->setCheckable(true);
    chkRelay = new QCheckBox(QStringLiteral("中継（受け取ったプログラムを他の生徒に渡す）"));
    chkRelay->setChecked(true);
    txtComment = new QLineEdit;
    txtComment->setPlaceholderText(QStringLiteral("コメント"));
    cmdSend = new QPushButton(QStringLiteral("選んだプログラムをクラスに送る"));
    cmdSendBack = new QPushButton(QStringLiteral("この生徒に送り返す"));
    cmdAnnounce = new QPushButton(QStringLiteral("お知らせ（説明を送る）"));
    cmdPupilSettings = new QPushButton(QStringLiteral("生徒用の設定ファイルを作る..."));
    cmdQuit = new QPushButton(QStringLiteral("終了"));
    chkDetails = new QCheckBox(QStringLiteral("詳しく"));
    chkDetails->setToolTip(QStringLiteral("サーバ (mosquitto) 自身の記録も見る"));
    auto* controls = new QHBoxLayout;
    controls->addWidget(cmdNetwork);
    controls->addWidget(chkRelay);
    controls->addWidget(txtComment, 1);
    controls->addWidget(cmdSend);
    controls->addWidget(cmdSendBack);
    auto* controls2 = new QHBoxLayout;
    controls2->addWidget(cmdAnnounce);
    controls2->addWidget(cmdPupilSettings);
    controls2->addWidget(chkDetails);
    controls2->addStretch(1);
    controls2->addWidget(cmdQuit);

    txtLog = new QPlainTextEdit;
    txtLog->setReadOnly(true);
    txtLog->setMaximumBlockCount(2000);
    txtLog->setFixedHeight(90);
    txtDetails = new QPlainTextEdit;
    txtDetails->setReadOnly(true);
    txtDetails->setMaximumBlockCount(5000);
    txtDetails->setFixedHeight(120);
    txtDetails->setVisible(false);

    auto* top = new QHBoxLayout;
    top->addWidget(loginBox);
    top->addWidget(serverBox);
    auto* middle = new QHBoxLayout;
    middle->addWidget(pupilsBox, 1);
    middle->addWidget(receivedBox, 3);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(lblPupilAddress, 0, Qt::AlignHCenter);
    all->addLayout(middle, 1);
    all->addLayout(controls);
    all->addLayout(controls2);
    all->addWidget(txtLog);
    all->addWidget(txtDetails);
    resize(1000, 740);

    connect(cmdConnect, &QPushButton::clicked, this, &ClassroomWindow::connectToServer);
    connect(cmdOwnServer, &QPushButton::clicked, this, &ClassroomWindow::startOwnServer);
    connect(cmdDisconnect, &QPushButton::clicked, this, &ClassroomWindow::stopServing);
    connect(cmdOpenFolder, &QPushButton::clicked, this, &ClassroomWindow::openFolder);
    connect(cmdNetwork, &QPushButton::clicked, this, [this](bool open) {
        if (console_)
            console_->setNetworkOpen(open);
        showState();
    });
    connect(chkRelay, &QCheckBox::toggled, this, [this](bool on) {
        if (console_)
            console_->setRelay(on);
    });
    connect(cmdSend, &QPushButton::clicked, this, [this] {
        QTreeWidgetItem* item = lstReceived->currentItem();
        if (console_ && item)
            console_->sendProgram(item->data(0, Qt::UserRole).toStringList(), txtComment->text(),
                                  item->text(1) + QStringLiteral(" さんのプログラム"));
    });
    connect(cmdSendBack, &QPushButton::clicked, this, &ClassroomWindow::sendBack);
    connect(cmdAnnounce, &QPushButton::clicked, this, [this] {
        if (console_)
            console_->announce(txtDescription->text());
    });
    connect(cmdPupilSettings, &QPushButton::clicked, this, [this] {
        const QString path =
            QFileDialog::getSaveFileName(this, QStringLiteral("生徒用の設定ファイル"),
                                         QDir::home().filePath(QStringLiteral("zeko.conf")));
        if (!path.isEmpty())
            writePupilSettings(path);
    });
    connect(cmdQuit, &QPushButton::clicked, this, &QWidget::close);
    connect(chkDetails, &QCheckBox::toggled, txtDetails, &QWidget::setVisible);
    connect(lstReceived, &QTreeWidget::currentItemChanged, this, &ClassroomWindow::showPreview);
    connect(cboClass, &QComboBox::currentIndexChanged, this, [this] {
        loadReceived();
        showState();
    });
    connect(txtListen, &QLineEdit::textChanged, this, &ClassroomWindow::showState);
    connect(cboPupilAddress, &QComboBox::currentIndexChanged, this, &ClassroomWindow::showState);
    connect(&broker_, &QProcess::finished, this, &ClassroomWindow::brokerFinished);
    broker_.setProcessChannelMode(QProcess::MergedChannels);
    connect(&broker_, &QProcess::readyRead, this, &ClassroomWindow::brokerOutput);
    listAddresses();
    loadReceived();
    showState();
}

ClassroomWindow::~ClassroomWindow() {
    shutDown();
}

QString ClassroomWindow::receivedFolder() const {
    return QDir(options_.dataFolder).filePath(ReceivedFolderName(cboClass->currentIndex()));
}

void ClassroomWindow::log(const QString& line) {
    txtLog->appendPlainText(line);
}

void ClassroomWindow::complain(const QString& text) {
    lblServer->setText(text);
    log(text);
}

bool ClassroomWindow::busy() const {
    return console_ || probe_ || ownServer();
}

// This computer's addresses that another computer can reach: IPv4 first, then IPv6 beyond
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
    if (console_ && !ownServer())
        return console_->session().host();
    const QString listen = ownServer() ? listening_ : txtListen->text().trimmed();
    return IsAnyAddress(listen) ? cboPupilAddress->currentText() : listen;
}

int ClassroomWindow::pupilPort() const {
    if (ownServer())
        return listeningPort_;
    if (console_)
        return console_->session().port();
    return spnPort->value();
}

void ClassroomWindow::showState() {
    const bool connected = console_ && console_->session().isConnected();
    const bool open = console_ && console_->networkOpen();
    cmdNetwork->setChecked(open);
    cmdNetwork->setText(open ? QStringLiteral("ネットワーク: 使用可（押すと閉じる）")
                             : QStringLiteral("ネットワーク: 使用不可（押すと開く）"));
    cmdNetwork->setEnabled(connected);
    cmdSend->setEnabled(connected);
    QTreeWidgetItem* item = lstReceived->currentItem();
    cmdSendBack->setEnabled(
        connected && item &&
        console_->pupils().contains(item->data(0, Qt::UserRole + 1).toString()));
    cmdAnnounce->setEnabled(connected);
    chkRelay->setEnabled(console_ != nullptr);
    // Class, login and server are fixed while the window serves a class; "接続をやめる"
    // frees them.
    for (QWidget* w :
         std::initializer_list<QWidget*>{cboClass, txtTeacher, txtPassword, txtClassPassword,
                                         txtHost, spnPort, txtListen, cmdConnect, cmdOwnServer})
        w->setEnabled(!busy());
    cboPupilAddress->setEnabled(
        !(console_ && !ownServer()) &&
        IsAnyAddress(ownServer() ? listening_ : txtListen->text().trimmed()));
    cmdDisconnect->setEnabled(busy());
    lblFolder->setText(QStringLiteral("受信フォルダ: ") + receivedFolder());
    // The one thing every pupil computer needs, large enough to read from the back.
    lblPupilAddress->setVisible(connected || ownServer());
    lblPupilAddress->setText(
        QStringLiteral("生徒の接続先: %1  ポート %2").arg(pupilAddress()).arg(pupilPort()));
    if (console_) {
        const QString where = ownServer() ? QStringLiteral("このパソコンのクラスサーバ")
                                          : QStringLiteral("サーバ %1:%2")
                                                .arg(console_->session().host())
                                                .arg(console_->session().port());
        QString text = connected ? QStringLiteral("%1 に接続しています。").arg(where)
                                 : QStringLiteral("%1 に接続できません（再試行中）").arg(where);
        if (ownServer())
            text += QStringLiteral("\nこのパソコンのクラスサーバが %1 で待っています。")
                        .arg(listening_ + QLatin1Char(':') + QString::number(listeningPort_));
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
    connect(&c->session(), &MqttSession::disconnected, this, &ClassroomWindow::showState);
    connect(&c->session(), &MqttSession::retryScheduled, this, &ClassroomWindow::showState);
    c->start();
    showState();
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
    const QString user = txtTeacher->text().trimmed();
    const QByteArray password = txtPassword->text().toUtf8();
    const int classNumber = cboClass->currentIndex();
    if (password.isEmpty()) {
        complain(QStringLiteral("教師のパスワードを入れてください。"));
        return;
    }
    const QString address = txtListen->text().trimmed();
    const int port = spnPort->value();
    const QHostAddress listenOn(address);
    if (listenOn.isNull()) {
        complain(QStringLiteral("待ち受けるアドレス %1 が正しくありません。").arg(address));
        return;
    }
    // A port that is taken is said before anything starts, with a free one to take instead:
    // Debian's own mosquitto service, for one, holds 1883.
    {
        QTcpServer trial;
        if (!trial.listen(listenOn, quint16(port))) {
            if (trial.serverError() != QAbstractSocket::AddressInUseError) {
                complain(QStringLiteral("このパソコンはアドレス %1 で待ち受けられません（%2）。")
                             .arg(address, trial.errorString()));
                return;
            }
            int next = 0;
            for (int p = port + 1; p <= std::min(port + 200, 65535) && next == 0; ++p)
                if (trial.listen(listenOn, quint16(p)))
                    next = p;
            trial.close();
            QString text =
                QStringLiteral("ポート %1 はほかのプログラムが使っています（ほかの MQTT サーバ、"
                               "たとえば Debian の mosquitto サービスかもしれません）。")
                    .arg(port);
            if (next) {
                spnPort->setValue(next);
                text += QStringLiteral("空いているポート %1 にしました。このポートでよければ、もう"
                                       "一度「このパソコンをクラスサーバにする」を押してください。")
                            .arg(next);
            }
            complain(text);
            return;
        }
    }
    BrokerSetup setup(options_.brokerFolder);
    QString error;
    // First use: the logins are made here, with the passwords typed in; later the teacher's
    // password is checked by the server itself.
    if (setup.teacher().isEmpty() && !setup.setTeacher(user, password, &error)) {
        complain(error);
        return;
    }
    if (!setup.hasClassLogin(classNumber)) {
        const QByteArray classPassword = txtClassPassword->text().toUtf8();
        if (classPassword.isEmpty()) {
            complain(QStringLiteral(
                "このクラスは初めてです。生徒が使うクラスのパスワードを入れてください。"));
            return;
        }
        if (!setup.setClassLogin(classNumber, classPassword, &error)) {
            complain(error);
            return;
        }
    }
    const QString config = setup.writeConfig(port, address, &error);
    if (config.isEmpty()) {
        complain(error);
        return;
    }
    brokerError_.clear();
    lastConnectionFrom_.clear();
    refusedFrom_.clear();
    txtDetails->clear();
    // A socket left behind by a broker that was killed would stand in the new one's way.
    const QString socket = setup.teacherSocket();
    QFile::remove(socket);
    broker_.start(BrokerSetup::BrokerProgram(), {QStringLiteral("-c"), config});
    if (!broker_.waitForStarted(5000)) {
        complain(QStringLiteral("mosquitto を起動できません（インストールされていますか）。"));
        return;
    }
    listening_ = address;
    listeningPort_ = port;
    QSettings settings = Settings();
    settings.setValue(QStringLiteral("classroom/listen_address"), address);
    settings.setValue(QStringLiteral("classroom/port"), port);
    settings.setValue(QStringLiteral("classroom/pupil_address"), cboPupilAddress->currentText());
    log(QStringLiteral("クラスサーバを起動しました: %1:%2").arg(address).arg(port));
    // The console comes in through the teacher's own socket, in the private folder: no other
    // broker can stand there, and no pupil can fill it. It connects once the socket is there.
    auto* ready = new QTimer(this);
    ready->setInterval(50);
    connect(ready, &QTimer::timeout, this, [this, ready, socket, waited = 0]() mutable {
        waited += ready->interval();
        if (!ownServer() || QFile::exists(socket) || waited >= 10000) {
            ready->deleteLater();
            if (ownServer())
                startConsole(socket, 0);
        }
    });
    ready->start();
    showState();
}

// The broker's own lines go behind "詳しく"; what the teacher must act on is said in Japanese.
void ClassroomWindow::brokerOutput() {
    static const QRegularExpression stamp(QStringLiteral("^[0-9]+: "));
    static const QRegularExpression from(
        QStringLiteral("^New connection from (.+):[0-9]+ on port"));
    // Whole lines only, until the broker has ended and its last words are all there is.
    while (broker_.canReadLine() ||
           (broker_.state() == QProcess::NotRunning && broker_.bytesAvailable() > 0)) {
        QString line = QString::fromLocal8Bit(broker_.readLine().trimmed());
        if (line.isEmpty())
            continue;
        txtDetails->appendPlainText(line);
        line.remove(stamp);
        if (const auto m = from.match(line); m.hasMatch()) {
            lastConnectionFrom_ = m.captured(1);
        } else if (line.contains(QStringLiteral("not authorised"))) {
            // A pupil's computer retries every few seconds: it is said once per computer. The
            // teacher's own refusals come through the socket and are said by the console.
            const QString who = lastConnectionFrom_;
            if (who.startsWith(QLatin1Char('/')) || refusedFrom_.contains(who))
                continue;
            refusedFrom_.insert(who);
            log(QStringLiteral("%1 のパソコンがログインできません。そのパソコンの設定のクラスか"
                               "クラスのパスワードが、このクラスサーバと合っていません"
                               "（生徒用の設定ファイルを確かめてください）。")
                    .arg(who.isEmpty() ? QStringLiteral("ある") : who));
        } else if (line.contains(QStringLiteral("Address already in use"))) {
            brokerError_ = QStringLiteral("ポート %1 はほかのプログラムが使っています。"
                                          "クラスサーバを始められませんでした。")
                               .arg(listeningPort_);
        } else if (line.contains(QStringLiteral("Cannot assign requested address"))) {
            brokerError_ =
                QStringLiteral("このパソコンにはアドレス %1 がありません。").arg(listening_);
        } else if (line.startsWith(QStringLiteral("Error"))) {
            brokerError_ = QStringLiteral("クラスサーバが止まりました（「詳しく」にサーバの記録が"
                                          "あります）。");
        }
    }
}

// A broker that ends by itself takes the class server with it: the console goes too, so
// the window never stays on as if it served the class.
void ClassroomWindow::brokerFinished() {
    brokerOutput();
    if (!ownServer())
        return;
    listening_.clear();
    listeningPort_ = 0;
    dropConsole();
    complain(brokerError_.isEmpty() ? QStringLiteral("このパソコンのクラスサーバが終了しました。")
                                    : brokerError_);
}

void ClassroomWindow::refreshPupils() {
    lstPupils->clear();
    if (!console_)
        return;
    QList<std::pair<QString, ClassProtocol::Presence>> pupils;
    for (auto it = console_->pupils().begin(); it != console_->pupils().end(); ++it)
        pupils.append({it.key(), it.value()});
    std::sort(pupils.begin(), pupils.end(), [](const auto& a, const auto& b) {
        return std::pair(a.second.since, a.first) < std::pair(b.second.since, b.first);
    });
    QHash<QString, QString> now;
    for (const auto& [id, presence] : pupils) {
        auto* item = new QTreeWidgetItem(
            {presence.name,
             QDateTime::fromMSecsSinceEpoch(presence.since).toString(QStringLiteral("HH:mm:ss"))});
        item->setData(0, Qt::UserRole, id);
        lstPupils->addTopLevelItem(item);
        now.insert(id, presence.name);
        if (!present_.contains(id))
            log(QTime::currentTime().toString(QStringLiteral("[HH:mm:ss] ")) +
                QStringLiteral("%1 さんがつながりました。").arg(presence.name));
    }
    for (auto it = present_.cbegin(); it != present_.cend(); ++it)
        if (!now.contains(it.key()))
            log(QTime::currentTime().toString(QStringLiteral("[HH:mm:ss] ")) +
                QStringLiteral("%1 さんが抜けました。").arg(it.value()));
    present_ = now;
    showState();
}

// The hand-ins already in the class's folder, newest first, as the console named them:
// "yyyyMMdd-HHmmss_name.zkw".
void ClassroomWindow::loadReceived() {
    lstReceived->clear();
    QDir folder(receivedFolder());
    QStringList names = folder.entryList({QStringLiteral("*.zkw")}, QDir::Files, QDir::Name);
    constexpr int Shown = 1000;
    if (names.size() > Shown)
        names = names.mid(names.size() - Shown);
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{8}-[0-9]{6})_(.*?)(-[0-9]+)?\\.zkw$"));
    for (const QString& name : std::as_const(names)) {
        const auto m = pattern.match(name);
        QStringList lines;
        QString error;
        if (!m.hasMatch() || !ReadProgramLines(folder.filePath(name), &lines, &error))
            continue;
        const QDateTime when =
            QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
        addReceived(when, m.captured(2), lines, folder.filePath(name), QString());
    }
}

void ClassroomWindow::addReceived(const QDateTime& when, const QString& name,
                                  const QStringList& lines, const QString& path,
                                  const QString& clientId) {
    const bool today = when.date() == QDate::currentDate();
    auto* item = new QTreeWidgetItem(
        {when.toString(today ? QStringLiteral("HH:mm:ss") : QStringLiteral("MM/dd HH:mm")), name,
         QString::number(lines.size())});
    item->setData(0, Qt::UserRole, lines);
    item->setData(0, Qt::UserRole + 1, clientId);
    item->setToolTip(0, path);
    lstReceived->insertTopLevelItem(0, item);
    // The newest hand-in is the one the teacher wants to see.
    lstReceived->setCurrentItem(item);
}

// The same view the pupils have, connectors and all, from its first line.
void ClassroomWindow::showPreview() {
    ProgramStore store;
    if (QTreeWidgetItem* item = lstReceived->currentItem())
        store.setEntries(item->data(0, Qt::UserRole).toStringList());
    ChangListBox(store, *lstPreview, false);
    lstPreview->scrollToTop();
    if (lstPreview->rowCount() > 0)
        lstPreview->selectRow(0);
    showState();
}

void ClassroomWindow::sendBack() {
    QTreeWidgetItem* item = lstReceived->currentItem();
    if (!console_ || !item)
        return;
    console_->sendProgramTo(item->data(0, Qt::UserRole + 1).toString(),
                            item->data(0, Qt::UserRole).toStringList(), txtComment->text(),
                            item->text(1) + QStringLiteral(" さんのプログラム"));
}

// The desktop's own opener; without one (no file manager), the teacher is told where the
// folder is instead of nothing happening.
void ClassroomWindow::openFolder() {
    const QString folder = receivedFolder();
    QDir().mkpath(folder);
    const QString cannot =
        QStringLiteral("受信フォルダを開けません（フォルダを見るプログラムが見つかりません）。"
                       "フォルダは %1 です。")
            .arg(folder);
    auto* opener = new QProcess(this);
    connect(opener, &QProcess::errorOccurred, this,
            [this, opener, cannot](QProcess::ProcessError e) {
                if (e == QProcess::FailedToStart) {
                    complain(cannot);
                    opener->deleteLater();
                }
            });
    connect(opener, &QProcess::finished, this,
            [this, opener, cannot](int code, QProcess::ExitStatus status) {
                if (status != QProcess::NormalExit || code != 0)
                    complain(cannot);
                opener->deleteLater();
            });
    opener->start(QStringLiteral("xdg-open"), {folder});
}

bool ClassroomWindow::writePupilSettings(const QString& path) {
    const QString password = txtClassPassword->text();
    if (password.isEmpty()) {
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
        file.setValue(QStringLiteral("network/class_password"), password);
        file.sync();
        if (file.status() != QSettings::NoError) {
            QFile::remove(temporary);
            complain(QStringLiteral("%1 に書き込めません。").arg(path));
            return false;
        }
    }
    // Every pupil account reads it once it is in place; the class password in it is the
    // pupils' own, which their computers must carry anyway.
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
bool ClassroomWindow::confirmEnd() {
    const qsizetype pupils = console_ ? console_->pupils().size() : 0;
    if (pupils == 0)
        return true;
    return QMessageBox::question(
               this, QStringLiteral("確認"),
               QStringLiteral("%1 人の生徒がつながっています。クラスサーバを終えると、生徒は"
                              "プログラムを送れなくなります。終えますか？")
                   .arg(pupils),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

bool ClassroomWindow::stopServing() {
    if (!confirmEnd())
        return false;
    shutDown();
    lblServer->setText(QStringLiteral("未接続"));
    log(QStringLiteral("接続をやめました。"));
    return true;
}

void ClassroomWindow::shutDown() {
    probe_.reset();
    if (console_) {
        console_->finish();
        dropConsole();
    }
    // Cleared first: the broker's end below is no surprise.
    listening_.clear();
    listeningPort_ = 0;
    if (broker_.state() != QProcess::NotRunning) {
        // The broker has the end of the server (999) in hand; a moment lets it reach the
        // pupils before the broker goes.
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit);
        settle.exec(QEventLoop::ExcludeUserInputEvents);
        // A polite end lets the broker write its state for the next lesson.
        broker_.terminate();
        if (!broker_.waitForFinished(5000)) {
            broker_.kill();
            broker_.waitForFinished(2000);
        }
    }
    showState();
}

void ClassroomWindow::closeEvent(QCloseEvent* event) {
    if (!confirmEnd()) {
        event->ignore();
        return;
    }
    shutDown();
    event->accept();
}
