/*
 * Builds the teacher's class server window and ties its controls to the console, the probe and the
 * broker process it may own. The constructor builds the boxes, places them, wires them, and then
 * fills the address list, the assignment, the received list and the state, in that order.
 * console_, probe_ and broker_ are the shared state, and busy() asks about all three. The
 * disconnect button, closing the window and the destructor all end them through shutDown(); the
 * first two do so only after confirmEnd().
 */
#include "tools/ClassroomWindow.h"
#include "layout/Fonts.h"
#include "model/ClassNames.h"
#include "network/net/SenderName.h"
#include "platform/ListBoxEx.h"
#include "tools/HandInPreview.h"
#include "tools/RosterDialog.h"
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

QSettings ClassroomWindow::Settings() {
    // Every call opens the same settings store, so the classroom/ keys and the network/ fallbacks
    // read below come from one place.
    return QSettings(QStringLiteral("zeko"), QStringLiteral("zeko"));
}

ClassroomWindow::ClassroomWindow(const Options& options, QWidget* parent)
    : QWidget(parent), options_(options) {
    setWindowTitle(QStringLiteral("ゼコ君 クラスサーバ"));
    auto* top = new QHBoxLayout;
    top->addWidget(makeLoginBox());
    top->addWidget(makeServerBox());
    auto* middle = new QHBoxLayout;
    middle->addWidget(makePupilsBox(), 1);
    middle->addWidget(makeReceivedBox(), 3);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    // lblPupilAddress is created in makeServerBox but placed on its own row here, so makeServerBox
    // must already have run.
    all->addWidget(lblPupilAddress, 0, Qt::AlignHCenter);
    all->addLayout(middle, 1);
    addControls(all);
    resize(1280, 800);
    // Wiring comes after every box exists, because connectControls connects widgets that the make
    // functions create.
    connectControls();
    listAddresses();
    applyAssignment();
    loadReceived();
    showState();
}

ClassroomWindow::~ClassroomWindow() {
    shutDown();
}

QWidget* ClassroomWindow::makeLoginBox() {
    QSettings settings = Settings();
    cboClass = new QComboBox;
    cboClass->addItems(ClassNames());
    cboClass->setCurrentIndex(settings.value(QStringLiteral("classroom/class"), 1).toInt());
    // The teacher's login the class server keeps, once there is one: the account's name may
    // differ from it, and the server would refuse the window after a restart.
    const QString keptTeacher = BrokerSetup(options_.brokerFolder).teacher();
    // With no kept login, the computer's login name is offered.
    txtTeacher = new QLineEdit(keptTeacher.isEmpty() ? LoginName() : keptTeacher);
    txtPassword = new QLineEdit;
    txtPassword->setEchoMode(QLineEdit::Password);
    // Both passwords are shown as dots; the placeholder says the class password is needed only for
    // a first class.
    txtClassPassword = new QLineEdit;
    txtClassPassword->setEchoMode(QLineEdit::Password);
    txtClassPassword->setPlaceholderText(QStringLiteral("初めてのクラスだけ"));
    txtDescription =
        new QLineEdit(settings.value(QStringLiteral("classroom/description")).toString());
    cmdRoster = new QPushButton(QStringLiteral("名簿..."));
    cmdRoster->setToolTip(QStringLiteral("生徒一人ひとりのログインとパスワード、ログインカード"));
    auto* login = new QFormLayout;
    login->addRow(QStringLiteral("クラス"), cboClass);
    login->addRow(QStringLiteral("教師のログイン名"), txtTeacher);
    login->addRow(QStringLiteral("教師のパスワード"), txtPassword);
    login->addRow(QStringLiteral("クラスのパスワード"), txtClassPassword);
    login->addRow(QStringLiteral("説明"), txtDescription);
    login->addRow(QString(), cmdRoster);
    auto* loginBox = new QGroupBox(QStringLiteral("ログインとクラス"));
    loginBox->setLayout(login);

    return loginBox;
}

QWidget* ClassroomWindow::makeServerBox() {
    QSettings settings = Settings();
    // What the last lesson used comes back.
    txtHost = new QLineEdit(settings
                                .value(QStringLiteral("classroom/host"),
                                       settings.value(QStringLiteral("network/ip_address"),
                                                      QStringLiteral("127.0.0.1")))
                                .toString());
    spnPort = new QSpinBox;
    spnPort->setRange(1, 65535);
    // The port falls back the same way: classroom/port, then network/port, then 1883, the usual
    // MQTT port. A first start with neither key shows 1883. The 1 to 65535 range clamps any saved
    // value outside it.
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

    return serverBox;
}

QWidget* ClassroomWindow::makePupilsBox() {
    lstPupils = new QTreeWidget;
    lstPupils->setHeaderLabels({QStringLiteral("名前"), QStringLiteral("いつから")});
    lstPupils->setRootIsDecorated(false);
    auto* pupilsBox = new QGroupBox(QStringLiteral("いまいる生徒"));
    (new QVBoxLayout(pupilsBox))->addWidget(lstPupils);

    return pupilsBox;
}

QWidget* ClassroomWindow::makeReceivedBox() {
    lstReceived = new QTreeWidget;
    lstReceived->setHeaderLabels({QStringLiteral("時刻"), QStringLiteral("名前"),
                                  QStringLiteral("行数"), QStringLiteral("版"),
                                  QStringLiteral("結果")});
    lstReceived->setRootIsDecorated(false);
    lstPreview = new ListBoxEx;
    QFont programFont(JapaneseFixedFamily());
    programFont.setPointSize(12);
    lstPreview->setFont(programFont);
    picPreview = new HandInPreview;
    lblFolder = new QLabel;
    lblFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cmdOpenFolder = new QPushButton(QStringLiteral("受信フォルダを開く"));
    auto* receivedBox = new QGroupBox(QStringLiteral("受信したプログラム"));
    auto* received = new QVBoxLayout(receivedBox);
    auto* split = new QSplitter;
    split->addWidget(lstReceived);
    split->addWidget(lstPreview);
    split->addWidget(picPreview);
    // The list with its results and the pictures take the larger parts; the columns fit
    // their texts.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 4);
    // The widths start at 320, 180 and 600. Space gained later is shared 2:1:4 by the stretch
    // factors above.
    split->setSizes({320, 180, 600});
    lstReceived->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    lstReceived->header()->setStretchLastSection(true);
    // makeAssignmentRow creates cmdSaveList, cmdOpenSimulator and cmdSavePictures, so it must run
    // before folderRow adds them below; until then those members are null.
    received->addLayout(makeAssignmentRow());
    received->addWidget(split);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(lblFolder, 1);
    folderRow->addWidget(cmdOpenFolder);
    folderRow->addWidget(cmdSaveList);
    folderRow->addWidget(cmdOpenSimulator);
    folderRow->addWidget(cmdSavePictures);
    received->addLayout(folderRow);

    return receivedBox;
}

void ClassroomWindow::addControls(QVBoxLayout* all) {
    cmdNetwork = new QPushButton;
    cmdNetwork->setCheckable(true);
    chkRelay = new QCheckBox(QStringLiteral("中継（受け取ったプログラムを他の生徒に渡す）"));
    // Off until the teacher turns it on, then as the teacher left it.
    chkRelay->setChecked(Settings().value(QStringLiteral("classroom/relay"), false).toBool());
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
    // The log keeps only its newest 2000 lines, dropping older ones from the top; the details pane
    // keeps 5000.
    txtLog->setMaximumBlockCount(2000);
    txtLog->setFixedHeight(90);
    txtDetails = new QPlainTextEdit;
    txtDetails->setReadOnly(true);
    txtDetails->setMaximumBlockCount(5000);
    txtDetails->setFixedHeight(120);
    // The details pane stays hidden until 詳しく is ticked, through the toggle wired in
    // connectControls.
    txtDetails->setVisible(false);

    all->addLayout(controls);
    all->addLayout(controls2);
    all->addWidget(txtLog);
    all->addWidget(txtDetails);
}

void ClassroomWindow::connectControls() {
    connect(cmdConnect, &QPushButton::clicked, this, &ClassroomWindow::connectToServer);
    connect(cmdOwnServer, &QPushButton::clicked, this, &ClassroomWindow::startOwnServer);
    connect(cmdDisconnect, &QPushButton::clicked, this, &ClassroomWindow::stopServing);
    connect(cmdOpenFolder, &QPushButton::clicked, this, &ClassroomWindow::openFolder);
    connect(cmdRoster, &QPushButton::clicked, this, &ClassroomWindow::editRoster);
    connect(cmdNetwork, &QPushButton::clicked, this, [this](bool open) {
        // clicked carries the button's new checked state. Without a console, the state is only
        // remembered and shown.
        if (console_)
            console_->setNetworkOpen(open);
        rememberNetwork(open);
        showState();
    });
    connect(chkRelay, &QCheckBox::toggled, this, [this](bool on) {
        // The setting is saved at once, so addControls restores it the next time the window
        // starts.
        Settings().setValue(QStringLiteral("classroom/relay"), on);
        if (console_)
            console_->setRelay(on);
    });
    connect(cmdSend, &QPushButton::clicked, this, [this] {
        // Column 1 of a received row is the pupil's name, and UserRole holds the program's lines.
        // Nothing is sent unless there is both a console and a selected row.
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
        // The dialog proposes zeko.conf in the home folder. A cancelled dialog gives an empty
        // path, and nothing is written.
        const QString path =
            QFileDialog::getSaveFileName(this, QStringLiteral("生徒用の設定ファイル"),
                                         QDir::home().filePath(QStringLiteral("zeko.conf")));
        if (!path.isEmpty())
            writePupilSettings(path);
    });
    connect(cmdQuit, &QPushButton::clicked, this, &QWidget::close);
    connect(chkDetails, &QCheckBox::toggled, txtDetails, &QWidget::setVisible);
    connect(lstReceived, &QTreeWidget::currentItemChanged, this, &ClassroomWindow::showPreview);
    // The received folder, and so the list, depends on the class index, so choosing another class
    // reloads them.
    connect(cboClass, &QComboBox::currentIndexChanged, this, [this] {
        loadReceived();
        showState();
    });
    connect(txtListen, &QLineEdit::textChanged, this, &ClassroomWindow::showState);
    connect(cboPupilAddress, &QComboBox::currentIndexChanged, this, &ClassroomWindow::showState);
    connect(&broker_, &BrokerProcess::line, txtDetails, &QPlainTextEdit::appendPlainText);
    connect(&broker_, &BrokerProcess::notice, this, &ClassroomWindow::log);
    connect(&broker_, &BrokerProcess::ready, this,
            [this](const QString& socket) { startConsole(socket, 0); });
    // A broker that ends by itself takes the class server with it: the console goes too, so
    // the window never stays on as if it served the class.
    connect(&broker_, &BrokerProcess::ended, this, [this](const QString& reason) {
        dropConsole();
        complain(reason);
    });
}

QString ClassroomWindow::receivedFolder() const {
    // Each class index has its own folder under dataFolder, so the received files follow cboClass.
    return QDir(options_.dataFolder).filePath(ReceivedFolderName(cboClass->currentIndex()));
}

void ClassroomWindow::log(const QString& line) {
    txtLog->appendPlainText(line);
}

void ClassroomWindow::complain(const QString& text) {
    // A problem is shown in the state label and also written to the log, so it stays readable
    // after the label changes.
    lblServer->setText(text);
    log(text);
}

void ClassroomWindow::editRoster() {
    const int classNumber = cboClass->currentIndex();
    // This is read before the dialog opens, so the note below is logged only when this dialog
    // created the class's first roster while a broker serves.
    const bool hadRoster = BrokerSetup(options_.brokerFolder).hasRoster(classNumber);
    RosterDialog dialog(options_.brokerFolder, classNumber, this);
    // dialog is captured by reference. It lives on the stack until this function returns, and the
    // connection ends when it is destroyed.
    connect(&dialog, &RosterDialog::rosterChanged, this, [this, &dialog] {
        // The running class server and the console take the new logins and names at once.
        broker_.reload();
        if (console_)
            console_->setRoster(dialog.roster());
        loadReceived();
        refreshPupils();
    });
    dialog.exec();
    if (!hadRoster && dialog.roster() && broker_.serving())
        log(QStringLiteral("名簿ができました。生徒一人ひとりのログインは、クラスサーバを一度"
                           "終えて起動し直すと使えます。"));
}

bool ClassroomWindow::busy() const {
    return console_ || probe_ || broker_.serving();
}

// This computer's addresses that another computer can reach: IPv4 first, then IPv6 beyond

bool ClassroomWindow::confirmEnd() {
    // Without a console nobody is counted, so 0 ends without asking.
    const qsizetype pupils = console_ ? console_->pupils().size() : 0;
    if (pupils == 0)
        return true;
    // No is the default button, so pressing Enter keeps the class server running.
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
    // The label is set after shutDown, so it reads 未接続 whatever showState left there.
    shutDown();
    lblServer->setText(QStringLiteral("未接続"));
    log(QStringLiteral("接続をやめました。"));
    return true;
}

void ClassroomWindow::shutDown() {
    probe_.reset();
    if (console_) {
        // finish() runs before dropConsole(), so the console ends its session while it still
        // exists. The broker is stopped only after that.
        console_->finish();
        dropConsole();
    }
    // The broker has the end of the server (999) in hand; it ends after a moment.
    broker_.stop();
    showState();
}

void ClassroomWindow::closeEvent(QCloseEvent* event) {
    // Closing is refused when the teacher answers No. Otherwise everything is ended before the
    // window goes.
    if (!confirmEnd()) {
        event->ignore();
        return;
    }
    shutDown();
    event->accept();
}
