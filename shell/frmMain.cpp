#include "shell/frmMain.h"
#include "editor/Dispatcher.h"
#include "files/FileOperations.h"
#include "interpreter/Interpreter.h"
#include "interpreter/SystemClock.h"
#include "layout/BoardPicture.h"
#include "layout/Fonts.h"
#include "model/ChangListBox.h"
#include "model/StringTable.h"
#include "network/NetworkLink.h"
#include "network/net/MqttNetworkClient.h"
#include "network/net/NetworkClient.h"
#include "platform/ChoiceWindow.h"
#include "platform/ColourValue.h"
#include "platform/LineControl.h"
#include "platform/ListBoxEx.h"
#include "platform/WidgetMessages.h"
#include "platform/core/IoBoard.h"
#include "platform/core/Messages.h"
#include "platform/core/OpenBoard.h"
#include "platform/core/SimulatedBoard.h"
#include "shell/MachineType.h"
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSettings>

namespace {
const QString HeadingProgram = QStringLiteral("プログラム");
const QString HeadingMyCommand = QStringLiteral("マイ命令");
} // namespace

frmMain::~frmMain() = default;

void frmMain::createControls() {
    auto* client = new QWidget(this);
    client->setAutoFillBackground(true);
    setCentralWidget(client);

    // The two lines under the menu bar: shadow at the very top, highlight one pixel lower.
    for (int i = 0; i < 2; ++i) {
        linMenu[i] = new LineControl(client);
        linMenu[i]->setColourValue(
            ValueFromColour(palette().color(i == 0 ? QPalette::Dark : QPalette::Light)));
        linMenu[i]->setPoints({0, i}, {1200, i});
    }

    lstDummy = new QListWidget(client);
    lstDummy->setObjectName(QStringLiteral("lstDummy"));

    lstMain = new ListBoxEx(client);
    lstMain->setObjectName(QStringLiteral("lstMain"));

    for (int i = 0; i < 2; ++i) {
        ctlWindow[i] = new ChoiceWindow(i, client);
        ctlWindow[i]->setObjectName(QStringLiteral("ctlWindow%1").arg(i));
        lstOder[i] = ctlWindow[i]->list();
        lstOder[i]->setObjectName(QStringLiteral("lstOder%1").arg(i));
    }

    picFunctionBack = new QFrame(client);
    picFunctionBack->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    for (int i = 0; i < 10; ++i) {
        cmdFunction[i] = new QPushButton(picFunctionBack);
        cmdFunction[i]->setObjectName(QStringLiteral("cmdFunction%1").arg(i));
        // The function buttons never keep the keyboard focus.
        cmdFunction[i]->setFocusPolicy(Qt::NoFocus);
        lblFunction[i] = new QLabel(QStringLiteral("F%1").arg(i + 1), picFunctionBack);
    }

    for (int i = 0; i < 8; ++i) {
        linOutput1[i] = new LineControl(client);
        linOutput2[i] = new LineControl(client);
        lblOutput[i] = new QLabel(client);
        lblOutput[i]->setObjectName(QStringLiteral("lblOutput%1").arg(i));
        lblOutput[i]->setFrameStyle(QFrame::Box | QFrame::Plain);
        lblOutput[i]->setAutoFillBackground(true);
        lblOutput[i]->setAlignment(Qt::AlignCenter);
        lblOutput[i]->setText(QString::number(i + 1));
    }
    imgIO = new QLabel(client);
    imgIO->setObjectName(QStringLiteral("imgIO"));
    imgIO->setPixmap(BoardPicture());

    linInput = new LineControl(client);
    lblInput = new QLabel(client);
    lblInput->setObjectName(QStringLiteral("lblInput"));
    lblInput->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblInput->setAutoFillBackground(true);
    lblInput->setAlignment(Qt::AlignCenter);
    lblInput->setText(QStringLiteral("入力"));

    lblProgram[0] = new QLabel(HeadingProgram, client);
    lblProgram[1] = new QLabel(QStringLiteral("行"), client);
    lblFileName = new QLabel(client);
    lblList = new QLabel(QStringLiteral("00"), client);
    lblList->setAlignment(Qt::AlignRight);
}

void frmMain::createMenus() {
    auto code = [this](QMenu* menu, const QString& text, QKeySequence key, int c) {
        QAction* a = menu->addAction(text);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, [this, c] { editor->DoFunction(c); });
        return a;
    };
    const auto shift = [](Qt::Key k) { return QKeySequence(Qt::SHIFT | k); };

    mnuFile = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    code(mnuFile, QStringLiteral("呼び出し..."), QKeySequence(Qt::Key_F9), 8);
    code(mnuFile, QStringLiteral("保存..."), {}, 9);
    mnuFile->addSeparator();
    code(mnuFile, QStringLiteral("DEL（ファイルの削除）..."), {}, 19);
    mnuFile->addSeparator();
    connect(mnuFile->addAction(QStringLiteral("ゼコ君の終了(&X)")), &QAction::triggered, this,
            &QWidget::close);

    mnuEdit = menuBar()->addMenu(QStringLiteral("編集(&E)"));
    code(mnuEdit, QStringLiteral("出力"), QKeySequence(Qt::Key_F1), 0);
    code(mnuEdit, QStringLiteral("時間"), QKeySequence(Qt::Key_F2), 1);
    code(mnuEdit, QStringLiteral("カウンタ"), QKeySequence(Qt::Key_F3), 2);
    code(mnuEdit, QStringLiteral("飛べ"), QKeySequence(Qt::Key_F4), 3);
    code(mnuEdit, QStringLiteral("入力"), QKeySequence(Qt::Key_F5), 4);
    code(mnuEdit, QStringLiteral("マイ命令"), shift(Qt::Key_F1), 10);
    mnuEdit->addSeparator();
    code(mnuEdit, QStringLiteral("修正"), QKeySequence(Qt::Key_F8), 7);
    code(mnuEdit, QStringLiteral("削除"), shift(Qt::Key_F6), 15);
    code(mnuEdit, QStringLiteral("挿入"), shift(Qt::Key_F7), 16);
    mnuEdit->addSeparator();
    code(mnuEdit, QStringLiteral("消去"), QKeySequence(Qt::Key_F6), 5);
    mnuEdit->addSeparator();
    code(mnuEdit, QStringLiteral("クリップボードにコピー"), shift(Qt::Key_F8), 17);

    mnuRun = menuBar()->addMenu(QStringLiteral("実行(&R)"));
    mnuRunAction = mnuRun->menuAction();
    connect(mnuRun->addAction(QStringLiteral("入・出力ボード")), &QAction::triggered, this, [this] {
        session.RunActive = true;
        editor->DoFunction(6);
    });
    mnuRun->addSeparator();
    mnuRun->addAction(QStringLiteral("自動ドア"))->setEnabled(false);
    code(mnuRun, QStringLiteral("交差点信号機"), shift(Qt::Key_F9), 18);
    mnuRun->addSeparator();
    code(mnuRun, QStringLiteral("転送"), shift(Qt::Key_F2), 11);
    code(mnuRun, QStringLiteral("ネットワーク"), shift(Qt::Key_F3), 12);
    code(mnuRun, QStringLiteral("ゼコマシーン君"), shift(Qt::Key_F4), 13);

    mnuCancel = menuBar()->addAction(QStringLiteral("停止(&C)"));
    connect(mnuCancel, &QAction::triggered, this, [this] {
        session.RunActive = false;
        editor->ResetPanel(true);
    });

    mnuOption = menuBar()->addMenu(QStringLiteral("オプション(&O)"));
    QMenu* sizes = mnuOption->addMenu(QStringLiteral("画面の大きさ"));
    const QString sizeNames[3] = {QStringLiteral("ノーマル (640 x 480)"),
                                  QStringLiteral("拡張１ (800 x 600)"),
                                  QStringLiteral("拡張２ (1024 x 768以上)")};
    for (int i = 0; i < 3; ++i) {
        mnuWindowSize[i] = sizes->addAction(sizeNames[i]);
        mnuWindowSize[i]->setCheckable(true);
        connect(mnuWindowSize[i], &QAction::triggered, this, [this, i] { chooseWindowSize(i); });
    }
    mnuWindowSize[0]->setChecked(true);
    QMenu* time = mnuOption->addMenu(QStringLiteral("時間命令"));
    const QString timeNames[2] = {QStringLiteral("通常"), QStringLiteral("自由時間")};
    for (int i = 0; i < 2; ++i) {
        mnuTimeOperation[i] = time->addAction(timeNames[i]);
        mnuTimeOperation[i]->setCheckable(true);
        connect(mnuTimeOperation[i], &QAction::triggered, this, [this, i] {
            mnuTimeOperation[0]->setChecked(i == 0);
            mnuTimeOperation[1]->setChecked(i == 1);
        });
    }
    mnuTimeOperation[0]->setChecked(true);

    mnuHelp = menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
    connect(mnuHelp->addAction(QStringLiteral("ヘルプを読む")), &QAction::triggered, this,
            &frmMain::helpRequested);
    mnuHelp->addSeparator();
    connect(mnuHelp->addAction(QStringLiteral("ゼコ君について...")), &QAction::triggered, this,
            &frmMain::aboutRequested);
}

void frmMain::setButtonColour(int i, int colour) {
    buttonColours_[i] = colour;
    cmdFunction[i]->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; border: 1px solid gray; }")
            .arg(ColourFromValue(colour).name()));
}

void frmMain::paintLabel(QLabel* label, int colour) {
    QPalette p = label->palette();
    p.setColor(QPalette::Window, ColourFromValue(colour));
    p.setColor(QPalette::WindowText, colour == Colour::LampOn ? Qt::black : Qt::white);
    label->setPalette(p);
}

void frmMain::paintOutputLamp(int i, bool on) {
    if (i < 0 || i > 7)
        return;
    const int colour = on ? Colour::LampOn : Colour::LampOff;
    lampColours_[i] = colour;
    paintLabel(lblOutput[i], colour);
    linOutput1[i]->setColourValue(colour);
    linOutput2[i]->setColourValue(colour);
}

void frmMain::paintInputLamp(bool on) {
    inputLampColour_ = on ? Colour::LampOn : Colour::LampOff;
    paintLabel(lblInput, inputLampColour_);
}

void frmMain::paintInputWire(bool on) {
    linInput->setColourValue(on ? Colour::LampOn : Colour::LampOff);
}

void frmMain::showInputLamp(bool shown) {
    lblInput->setVisible(shown);
    linInput->setVisible(shown);
}

void frmMain::showRunMenu(bool runMenuShown) {
    mnuRunAction->setVisible(runMenuShown);
    mnuCancel->setVisible(!runMenuShown);
}

QString frmMain::heading() const {
    return lblProgram[0]->text();
}

void frmMain::setHeading(const QString& text) {
    lblProgram[0]->setText(text);
    lblProgram[0]->adjustSize();
}

void frmMain::setFileNameLabel(const QString& text) {
    lblFileName->setText(text);
    lblFileName->adjustSize();
}

void frmMain::setListCount(int n) {
    lblList->setText(QString::number(n));
    lblList->adjustSize();
}

void frmMain::setKeyPreview(bool on) {
    keyPreview_ = on;
}

void frmMain::resetPanel(bool reloadCaptions) {
    editor->ResetPanel(reloadCaptions);
}

void frmMain::quitApplication() {
    if (onQuit)
        onQuit();
    else
        std::exit(0);
}

void frmMain::setNetworkClient(std::unique_ptr<NetworkClient> client) {
    zekonet = std::move(client);
    if (zekonet)
        network->connectClient(*zekonet);
}

void frmMain::ChangListBox() {
    setListCount(::ChangListBox(store, *lstMain, heading() == HeadingMyCommand));
}

frmMain::frmMain(Messages* messages, IoBoard* board, QWidget* parent)
    : QMainWindow(parent), ownClock_(std::make_unique<SystemClock>()),
      ownPump_(std::make_unique<ApplicationEventPump>()), messages_(messages), board_(board),
      clock_(ownClock_.get()), pump_(ownPump_.get()) {
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);
    twipsX_ = twipsY_ = ScreenTwipsPerPixel(logicalDpiX());
    if (!messages_) {
        ownMessages_ = std::make_unique<WidgetMessages>(this);
        messages_ = ownMessages_.get();
    }
    if (!board_) {
        ownBoard_ = OpenBoard(BoardChoice(), *messages_);
        board_ = ownBoard_.get();
    }
    createControls();
    editor = std::make_unique<Dispatcher>(*this);
    files = std::make_unique<FileOperations>(*this);
    network = std::make_unique<NetworkLink>(*this);
    createMenus();
    makeInterpreter();

    SetMainFormControls640();
    setWindowTitle(QStringLiteral("ゼコ君 Version %1.%2 ").arg(MajorVersion).arg(MinorVersion));
    lstMain->setDisplayProperty(false);
    // These three keys act on key-up in the window, so their items only show the key's name.
    mnuFile->actions()[1]->setText(QStringLiteral("保存...\tF10"));
    mnuFile->actions()[3]->setText(QStringLiteral("DEL（ファイルの削除）...\tShift+F10"));
    mnuRun->actions()[0]->setText(QStringLiteral("入・出力ボード\tF7"));

    // The machine type picks the port pair before the first port write; an unknown machine
    // ends the process here.
    ApplyMachineType(session, *messages_);
    interpreter_->ClearOutputs();
    store.setEntries(PresetProgram());
    ChangListBox();
    // The captions as designed; the panel reset gives the idle colours, lamps and menus.
    for (int i = 0; i < 10; ++i)
        cmdFunction[i]->setText(LoadResString(101 + i));
    editor->ResetPanel(false);

    // On the simulated board the pupil switches the input by clicking the input lamp or the
    // board picture while a run shows the input.
    lblInput->installEventFilter(this);
    imgIO->installEventFilter(this);

    // The class network's client lives as long as the window; class selection connects it.
    setNetworkClient(std::make_unique<MqttNetworkClient>());
}

QString frmMain::BoardChoice() {
    const QString fromArguments = BoardChoiceFromArguments(QCoreApplication::arguments());
    if (!fromArguments.isEmpty())
        return fromArguments;
    return QSettings(QStringLiteral("zeko"), QStringLiteral("zeko"))
        .value(QStringLiteral("board/device"))
        .toString();
}

void frmMain::makeInterpreter() {
    interpreter_ = std::make_unique<Interpreter>(session, store, *lstMain, *this, *board_, *clock_,
                                                 *pump_, *messages_);
}

void frmMain::setTimeSeams(Clock* clock, EventPump* pump) {
    clock_ = clock;
    pump_ = pump;
    makeInterpreter();
}

// The window opens centred on the screen the first time; later size changes keep its corner.
void frmMain::showEvent(QShowEvent* event) {
    if (!shownBefore_) {
        shownBefore_ = true;
        if (const QScreen* screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
    }
    QMainWindow::showEvent(event);
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && (watched == lblInput || watched == imgIO) &&
        lblInput->isVisible()) {
        if (auto* sim = dynamic_cast<SimulatedBoard*>(board_))
            sim->setInput(!sim->input());
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// The demonstration program: every output on in turn, then off, then a wait for the input.
QStringList frmMain::PresetProgram() {
    QStringList lines = LoadResStrings(301, 15);
    lines.append(QStringLiteral("入力 OFF 飛べ  1 行へ"));
    return lines;
}
