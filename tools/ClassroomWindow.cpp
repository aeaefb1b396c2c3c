#include "tools/ClassroomWindow.h"
#include "layout/Fonts.h"
#include "model/ChangListBox.h"
#include "model/ProgramStore.h"
#include "network/net/ClassProtocol.h"
#include "network/net/SenderName.h"
#include "platform/ListBoxEx.h"
#include "shell/ClassFolders.h"
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QTcpSocket>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QSettings Settings() {
    return QSettings(QStringLiteral("zeko"), QStringLiteral("zeko"));
}

} // namespace

ClassroomWindow::ClassroomWindow(const Options& options, QWidget* parent)
    : QWidget(parent), options_(options) {
    setWindowTitle(QStringLiteral("ゼコ君 クラスサーバ"));
    QSettings settings(QStringLiteral("zeko"), QStringLiteral("zeko"));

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

    txtHost = new QLineEdit(
        settings.value(QStringLiteral("network/ip_address"), QStringLiteral("127.0.0.1"))
            .toString());
    spnPort = new QSpinBox;
    spnPort->setRange(1, 65535);
    spnPort->setValue(settings.value(QStringLiteral("network/port"), 1883).toInt());
    txtListen = new QLineEdit(QStringLiteral("0.0.0.0"));
    txtListen->setToolTip(QStringLiteral("0.0.0.0 はすべてのネットワーク"));
    cmdConnect = new QPushButton(QStringLiteral("サーバに接続する"));
    cmdOwnServer = new QPushButton(QStringLiteral("このパソコンをクラスサーバにする"));
    lblServer = new QLabel(QStringLiteral("未接続"));
    lblServer->setWordWrap(true);
    auto* server = new QFormLayout;
    server->addRow(QStringLiteral("サーバのアドレス"), txtHost);
    server->addRow(QStringLiteral("ポート"), spnPort);
    server->addRow(QStringLiteral("待ち受けるアドレス"), txtListen);
    auto* serverButtons = new QHBoxLayout;
    serverButtons->addWidget(cmdConnect);
    serverButtons->addWidget(cmdOwnServer);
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
    cmdAnnounce = new QPushButton(QStringLiteral("お知らせ（説明を送る）"));
    cmdPupilSettings = new QPushButton(QStringLiteral("生徒用の設定ファイルを作る..."));
    cmdQuit = new QPushButton(QStringLiteral("終了"));
    auto* controls = new QHBoxLayout;
    controls->addWidget(cmdNetwork);
    controls->addWidget(chkRelay);
    controls->addWidget(txtComment, 1);
    controls->addWidget(cmdSend);
    auto* controls2 = new QHBoxLayout;
    controls2->addWidget(cmdAnnounce);
    controls2->addWidget(cmdPupilSettings);
    controls2->addStretch(1);
    controls2->addWidget(cmdQuit);

    txtLog = new QPlainTextEdit;
    txtLog->setReadOnly(true);
    txtLog->setMaximumBlockCount(2000);
    txtLog->setFixedHeight(90);

    auto* top = new QHBoxLayout;
    top->addWidget(loginBox);
    top->addWidget(serverBox);
    auto* middle = new QHBoxLayout;
    middle->addWidget(pupilsBox, 1);
    middle->addWidget(receivedBox, 3);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(middle, 1);
    all->addLayout(controls);
    all->addLayout(controls2);
    all->addWidget(txtLog);
    resize(1000, 700);

    connect(cmdConnect, &QPushButton::clicked, this, &ClassroomWindow::connectToServer);
    connect(cmdOwnServer, &QPushButton::clicked, this, &ClassroomWindow::startOwnServer);
    connect(cmdOpenFolder, &QPushButton::clicked, this, [this] {
        QDir().mkpath(receivedFolder());
        QDesktopServices::openUrl(QUrl::fromLocalFile(receivedFolder()));
    });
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
    connect(lstReceived, &QTreeWidget::currentItemChanged, this, &ClassroomWindow::showPreview);
    connect(cboClass, &QComboBox::currentIndexChanged, this, &ClassroomWindow::showState);
    connect(&broker_, &QProcess::finished, this, [this] {
        if (!listening_.isEmpty())
            complain(QStringLiteral("このパソコンのクラスサーバが終了しました。"));
        listening_.clear();
        showState();
    });
    broker_.setProcessChannelMode(QProcess::MergedChannels);
    connect(&broker_, &QProcess::readyRead, this, [this] {
        for (const QByteArray& line : broker_.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                log(QStringLiteral("サーバ: ") + QString::fromLocal8Bit(line.trimmed()));
    });
    showState();
}

ClassroomWindow::~ClassroomWindow() {
    shutDown();
}

QString ClassroomWindow::receivedFolder() const {
    return QDir(options_.dataFolder)
        .filePath(
            QStringLiteral("received%1").arg(cboClass->currentIndex(), 2, 10, QLatin1Char('0')));
}

void ClassroomWindow::log(const QString& line) {
    txtLog->appendPlainText(line);
}

void ClassroomWindow::complain(const QString& text) {
    lblServer->setText(text);
    log(text);
}

void ClassroomWindow::showState() {
    const bool connected = console_ && console_->session().isConnected();
    const bool open = console_ && console_->networkOpen();
    cmdNetwork->setChecked(open);
    cmdNetwork->setText(open ? QStringLiteral("ネットワーク: 使用可（押すと閉じる）")
                             : QStringLiteral("ネットワーク: 使用不可（押すと開く）"));
    cmdNetwork->setEnabled(connected);
    cmdSend->setEnabled(connected);
    cmdAnnounce->setEnabled(connected);
    chkRelay->setEnabled(console_ != nullptr);
    // Class and login are fixed while the console runs.
    for (QWidget* w : std::initializer_list<QWidget*>{cboClass, txtTeacher, txtPassword,
                                                      txtClassPassword, cmdConnect})
        w->setEnabled(!console_);
    cmdOwnServer->setEnabled(!console_ && listening_.isEmpty());
    lblFolder->setText(QStringLiteral("受信フォルダ: ") + receivedFolder());
    if (console_) {
        QString text = connected ? QStringLiteral("サーバ %1:%2 に接続しています。")
                                       .arg(console_->session().host())
                                       .arg(console_->session().port())
                                 : QStringLiteral("サーバ %1:%2 に接続できません（再試行中）")
                                       .arg(console_->session().host())
                                       .arg(console_->session().port());
        if (!listening_.isEmpty())
            text += QStringLiteral("\nこのパソコンのクラスサーバが %1 で待っています。")
                        .arg(listening_);
        lblServer->setText(text);
    }
}

void ClassroomWindow::connectToServer() {
    startConsole(txtHost->text().trimmed(), spnPort->value());
}

void ClassroomWindow::startConsole(const QString& host, int port) {
    if (console_)
        return;
    if (txtPassword->text().isEmpty()) {
        complain(QStringLiteral("教師のパスワードを入れてください。"));
        return;
    }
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
            dropConsole();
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
    lstPupils->clear();
    showState();
}

void ClassroomWindow::startOwnServer() {
    if (console_ || !listening_.isEmpty())
        return;
    const QString user = txtTeacher->text().trimmed();
    const QByteArray password = txtPassword->text().toUtf8();
    const int classNumber = cboClass->currentIndex();
    if (password.isEmpty()) {
        complain(QStringLiteral("教師のパスワードを入れてください。"));
        return;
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
    const QString address = txtListen->text().trimmed();
    const int port = spnPort->value();
    const QString config = setup.writeConfig(port, address, &error);
    if (config.isEmpty()) {
        complain(error);
        return;
    }
    broker_.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), config});
    if (!broker_.waitForStarted(5000)) {
        complain(QStringLiteral("mosquitto を起動できません（インストールされていますか）。"));
        return;
    }
    listening_ = QStringLiteral("%1:%2").arg(address).arg(port);
    log(QStringLiteral("クラスサーバを起動しました: %1").arg(listening_));
    // The console connects once the port answers; it retries by itself meanwhile.
    const QString host = address == u"0.0.0.0" ? QStringLiteral("127.0.0.1")
                         : address == u"::"    ? QStringLiteral("::1")
                                               : address;
    startConsole(host, port);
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
    for (const auto& [id, presence] : pupils) {
        auto* item = new QTreeWidgetItem(
            {presence.name,
             QDateTime::fromMSecsSinceEpoch(presence.since).toString(QStringLiteral("HH:mm:ss"))});
        item->setData(0, Qt::UserRole, id);
        lstPupils->addTopLevelItem(item);
    }
}

void ClassroomWindow::addReceived(const QDateTime& when, const QString& name,
                                  const QStringList& lines, const QString& path) {
    auto* item = new QTreeWidgetItem(
        {when.toString(QStringLiteral("HH:mm:ss")), name, QString::number(lines.size())});
    item->setData(0, Qt::UserRole, lines);
    item->setToolTip(0, path);
    lstReceived->insertTopLevelItem(0, item);
    if (!lstReceived->currentItem())
        lstReceived->setCurrentItem(item);
}

// The same view the pupils have, connectors and all.
void ClassroomWindow::showPreview() {
    ProgramStore store;
    if (QTreeWidgetItem* item = lstReceived->currentItem())
        store.setEntries(item->data(0, Qt::UserRole).toStringList());
    ChangListBox(store, *lstPreview, false);
}

bool ClassroomWindow::writePupilSettings(const QString& path) {
    const QString password = txtClassPassword->text();
    if (password.isEmpty()) {
        complain(QStringLiteral("生徒用の設定ファイルには、クラスのパスワードを入れてください。"));
        return false;
    }
    // QSettings' own format, written by QSettings, so that the pupils' program reads it back
    // exactly; through a temporary file that replaces the target at once.
    const QString temporary = path + QStringLiteral(".new");
    QFile::remove(temporary);
    {
        QSettings file(temporary, QSettings::IniFormat);
        file.setValue(QStringLiteral("network/ip_address"), txtHost->text().trimmed());
        file.setValue(QStringLiteral("network/port"), QString::number(spnPort->value()));
        file.setValue(QStringLiteral("network/class_password"), password);
        file.sync();
        if (file.status() != QSettings::NoError) {
            QFile::remove(temporary);
            complain(QStringLiteral("%1 に書き込めません。").arg(path));
            return false;
        }
    }
    // It holds the class password: only the teacher reads it until it is put in place.
    QFile::setPermissions(temporary, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::remove(path);
    if (!QFile::rename(temporary, path)) {
        complain(QStringLiteral("%1 に書き込めません。").arg(path));
        return false;
    }
    log(QStringLiteral(
            "生徒用の設定ファイルを %1 に書きました。管理者の権限で /etc/xdg/zeko/zeko.conf "
            "に置くと、すべての生徒のアカウントで使われます（生徒には読むだけの権限で）。")
            .arg(path));
    return true;
}

void ClassroomWindow::shutDown() {
    if (console_) {
        console_->finish();
        console_.reset();
    }
    if (broker_.state() != QProcess::NotRunning) {
        listening_.clear();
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
}

void ClassroomWindow::closeEvent(QCloseEvent* event) {
    shutDown();
    event->accept();
}
