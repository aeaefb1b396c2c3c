#include "shell/frmMain.h"
#include "ZekoVersion.h"
#include "editor/Dispatcher.h"
#include "editor/EditorHost.h"
#include "editor/KeyMap.h"
#include "editor/frmTime.h"
#include "files/FileHost.h"
#include "files/FileOperations.h"
#include "files/ToolHandOff.h"
#include "interpreter/Interpreter.h"
#include "interpreter/SystemClock.h"
#include "layout/BoardPicture.h"
#include "layout/Fonts.h"
#include "layout/MainLayout.h"
#include "model/StringTable.h"
#include "network/NetworkHost.h"
#include "network/NetworkLink.h"
#include "network/net/MqttNetworkClient.h"
#include "network/net/NetworkClient.h"
#include "panel/PanelModel.h"
#include "platform/ChoiceWindow.h"
#include "platform/ColourValue.h"
#include "platform/LineControl.h"
#include "platform/ListBoxEx.h"
#include "platform/WidgetMessages.h"
#include "platform/core/BoardSlot.h"
#include "platform/core/IoBoard.h"
#include "platform/core/Messages.h"
#include "platform/core/OpenBoard.h"
#include "platform/core/SimulatedBoard.h"
#include "shell/MachineType.h"
#include "shell/PictureWindows.h"
#include "shell/Sound.h"
#include "shell/frmNetworkSettings.h"
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <tuple>

namespace {
const QString WindowSizeKey = QStringLiteral("window/size");
} // namespace

// The window's side of the editor, the file operations and the network link: the few things
// only a window does.
class frmMain::Hosts : public EditorHost, public FileHost, public NetworkHost {
public:
    explicit Hosts(frmMain& main) : main_(main) {}

    Messages& messages() override { return main_.messages(); }
    Interpreter& interpreter() override { return main_.interpreter(); }
    FileOperations& files() override { return main_.files(); }
    NetworkLink& network() override { return main_.network(); }
    QString askFreeTimeInterval() override { return frmTime::ShowInterval(messages(), &main_); }
    void copyToClipboard(const QString& text) override {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(text);
    }

    PanelModel& panel() override { return main_.panel(); }
    ProgramStore& store() override { return main_.store(); }
    QWidget* window() override { return &main_; }
    FileWindow*& fileWindow() override { return main_.fileWindow_; }
    void changListBox() override { main_.ChangListBox(); }
    void processPending() override { main_.pump().processPending(); }

    NetworkClient* client() override { return main_.networkClient(); }
    void setCaption(const QString& text) override { main_.setWindowTitle(text); }
    void notice(const QString& text) override {
        main_.showNotice(Messages::Icon::Information, text, true);
    }

private:
    frmMain& main_;
};

// What the board says of itself: a board that fails is news, not a question.
class frmMain::BoardNotices : public Messages {
public:
    explicit BoardNotices(frmMain& main) : main_(main) {}
    void show(Icon icon, const QString&, const QString& text) override {
        main_.showNotice(icon, text, false);
    }
    Answer ask(Icon icon, const QString& title, const QString& text, Buttons buttons,
               Answer defaultAnswer) override {
        return main_.messages().ask(icon, title, text, buttons, defaultAnswer);
    }
    void beep() override { main_.messages().beep(); }

private:
    frmMain& main_;
};

QMessageBox* frmMain::noticeBox() const {
    return noticeBox_.data();
}

void frmMain::showNotice(Messages::Icon icon, const QString& text, bool aboutNetwork) {
    QString box = text;
    box.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (panel_ && (session_.RunActive || !panel_->runMenuShown())) {
        const QString line = box.simplified();
        if (aboutNetwork)
            panel_->showNetworkReason(line);
        else
            panel_->showReason(line);
        return;
    }
    if (!noticeBox_) {
        noticeBox_ = new QMessageBox(this);
        noticeBox_->setObjectName(QStringLiteral("noticeBox"));
        noticeBox_->setAttribute(Qt::WA_DeleteOnClose);
        noticeBox_->setWindowModality(Qt::NonModal);
        noticeBox_->setWindowTitle(QStringLiteral("ゼコ君"));
        noticeBox_->setStandardButtons(QMessageBox::Ok);
        noticeBox_->button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    }
    noticeBox_->setIcon(icon == Messages::Icon::Error ? QMessageBox::Critical
                                                      : QMessageBox::Information);
    noticeBox_->setText(box);
    noticeBox_->show();
    noticeBox_->raise();
}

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
    picFunctionBack->setObjectName(QStringLiteral("picFunctionBack"));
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
        linOutput1[i]->setObjectName(QStringLiteral("linOutput1_%1").arg(i));
        linOutput2[i] = new LineControl(client);
        linOutput2[i]->setObjectName(QStringLiteral("linOutput2_%1").arg(i));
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
    // The picture grows with the window fitted to the screen.
    imgIO->setScaledContents(true);
    // Which board the lamps stand for, under the board picture.
    lblBoard = new QLabel(client);
    lblBoard->setObjectName(QStringLiteral("lblBoard"));

    linInput = new LineControl(client);
    linInput->setObjectName(QStringLiteral("linInput"));
    lblInput = new QLabel(client);
    lblInput->setObjectName(QStringLiteral("lblInput"));
    lblInput->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblInput->setAutoFillBackground(true);
    lblInput->setAlignment(Qt::AlignCenter);
    lblInput->setText(QStringLiteral("入力"));

    lblProgram[0] = new QLabel(client);
    lblProgram[0]->setObjectName(QStringLiteral("lblProgram0"));
    lblProgram[1] = new QLabel(QStringLiteral("行"), client);
    lblFileName = new QLabel(client);
    lblFileName->setObjectName(QStringLiteral("lblFileName"));
    lblList = new QLabel(QStringLiteral("00"), client);
    lblList->setObjectName(QStringLiteral("lblList"));
    lblList->setAlignment(Qt::AlignRight);

    // The message strip under the panel: why something was refused or ended, beside the beep.
    // It never takes the focus and asks nothing. A long text is cut, never widens the window.
    lblReason = new QLabel(this);
    lblReason->setObjectName(QStringLiteral("lblReason"));
    lblReason->setFocusPolicy(Qt::NoFocus);
    lblReason->setMinimumWidth(1);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(lblReason, 1);
    // The class network's state, on one line at the label row's size: beside the label row
    // there is no room for it at any size, so it sits at the right of the strip, under the
    // program list.
    lblNetwork = new QLabel(this);
    lblNetwork->setObjectName(QStringLiteral("lblNetwork"));
    lblNetwork->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblNetwork->setContentsMargins(0, 0, 6, 0);
    lblNetwork->hide();
    statusBar()->addPermanentWidget(lblNetwork);
}

void frmMain::createMenus() {
    auto code = [this](QMenu* menu, const QString& text, QKeySequence key, int c) {
        QAction* a = menu->addAction(text);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, [this, c] { editor_->DoFunction(c); });
        return a;
    };
    const auto shift = [](Qt::Key k) { return QKeySequence(Qt::SHIFT | k); };

    mnuFile = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    code(mnuFile, QStringLiteral("呼び出し..."), QKeySequence(Qt::Key_F9), 8);
    // F10 and Shift+F10 act on key-up in the window, so their items only show the key's name.
    code(mnuFile, QStringLiteral("保存...\tF10"), {}, 9);
    mnuFile->addSeparator();
    code(mnuFile, QStringLiteral("DEL（ファイルの削除）...\tShift+F10"), {}, 19);
    mnuFile->addSeparator();
    connect(mnuFile->addAction(QStringLiteral("ゼコ君の終了(&X)")), &QAction::triggered, this,
            &QWidget::close);

    mnuEdit = menuBar()->addMenu(QStringLiteral("編集(&E)"));
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    mnuUndo = mnuEdit->addAction(QStringLiteral("元に戻す"), QKeySequence(Qt::CTRL | Qt::Key_Z),
                                 this, [this] { editor_->Undo(); });
    mnuUndo->setObjectName(QStringLiteral("mnuUndo"));
    mnuRedo = mnuEdit->addAction(QStringLiteral("やり直し"), QKeySequence(Qt::CTRL | Qt::Key_Y),
                                 this, [this] { editor_->Redo(); });
    mnuRedo->setObjectName(QStringLiteral("mnuRedo"));
    mnuEdit->addSeparator();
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
    mnuRun->setObjectName(QStringLiteral("mnuRun"));
    mnuRunAction = mnuRun->menuAction();
    mnuRunAction->setObjectName(QStringLiteral("mnuRunAction"));
    // F7 starts on key-up in the window, so the item only shows the key's name.
    connect(mnuRun->addAction(QStringLiteral("入・出力ボード\tF7")), &QAction::triggered, this,
            [this] { editor_->StartRunCommand(); });
    mnuRun->addSeparator();
    mnuRun->addAction(QStringLiteral("自動ドア"))->setEnabled(false);
    // A missing tool's item is disabled, but its key stays: the pupil is told why nothing starts.
    const auto tool = [&](const QString& text, Qt::Key key, int c) {
        const QKeySequence keys = shift(key);
        QAction* a = code(mnuRun, text + QLatin1Char('\t') + keys.toString(), {}, c);
        a->setObjectName(QStringLiteral("mnuTool%1").arg(c));
        connect(new QShortcut(keys, this), &QShortcut::activated, this,
                [this, c] { editor_->DoFunction(c); });
        const auto& codes = PanelModel::ToolCodes;
        mnuTools[size_t(std::ranges::find(codes, c) - codes.begin())] = a;
    };
    tool(QStringLiteral("交差点信号機"), Qt::Key_F9, 18);
    mnuRun->addSeparator();
    tool(QStringLiteral("転送"), Qt::Key_F2, 11);
    code(mnuRun, QStringLiteral("ネットワーク"), shift(Qt::Key_F3), 12);
    tool(QStringLiteral("ゼコマシーン君"), Qt::Key_F4, 13);
    mnuRun->addSeparator();
    // The pictures open during a run too, when the menu is hidden, and from the pictures'
    // own windows: their keys belong to the whole application (a modal dialog still blocks).
    for (const auto& [text, key, show] :
         {std::tuple{QStringLiteral("フローチャート"), Qt::Key_F11, &PictureWindows::showFlowchart},
          std::tuple{QStringLiteral("タイミングチャート"), Qt::Key_F12,
                     &PictureWindows::showTimingChart}}) {
        QAction* a = mnuRun->addAction(text, QKeySequence(key), pictures_, show);
        a->setShortcutContext(Qt::ApplicationShortcut);
        addAction(a);
    }
    connect(mnuRun, &QMenu::aboutToShow, this,
            [this] { ToolHandOff::CheckTools(*panel_, session_.AppFolder); });

    mnuCancel = menuBar()->addAction(QStringLiteral("停止(&C)"));
    mnuCancel->setObjectName(QStringLiteral("mnuCancel"));
    connect(mnuCancel, &QAction::triggered, this, [this] { editor_->StopRunCommand(); });

    mnuOption = menuBar()->addMenu(QStringLiteral("オプション(&O)"));
    mnuOption->setObjectName(QStringLiteral("mnuOption"));
    QMenu* sizes = mnuOption->addMenu(QStringLiteral("画面の大きさ"));
    const QString sizeNames[4] = {
        QStringLiteral("ノーマル (640 x 480)"), QStringLiteral("拡張１ (800 x 600)"),
        QStringLiteral("拡張２ (1024 x 768以上)"), QStringLiteral("画面に合わせる")};
    for (int i = 0; i < 4; ++i) {
        mnuWindowSize[i] = sizes->addAction(sizeNames[i]);
        mnuWindowSize[i]->setObjectName(QStringLiteral("mnuWindowSize%1").arg(i));
        mnuWindowSize[i]->setCheckable(true);
        // The pupil's choice is kept for the next start.
        connect(mnuWindowSize[i], &QAction::triggered, this, [this, i] {
            chooseWindowSize(i);
            QSettings(QStringLiteral("zeko"), QStringLiteral("zeko")).setValue(WindowSizeKey, i);
        });
    }
    mnuWindowSize[0]->setChecked(true);
    QMenu* time = mnuOption->addMenu(QStringLiteral("時間命令"));
    const QString timeNames[2] = {QStringLiteral("通常"), QStringLiteral("自由時間")};
    for (int i = 0; i < 2; ++i) {
        mnuTimeOperation[i] = time->addAction(timeNames[i]);
        mnuTimeOperation[i]->setObjectName(QStringLiteral("mnuTimeOperation%1").arg(i));
        mnuTimeOperation[i]->setCheckable(true);
        connect(mnuTimeOperation[i], &QAction::triggered, this,
                [this, i] { panel_->setFreeTimeLines(i == 1); });
    }
    mnuOption->addSeparator();
    QAction* network = mnuOption->addAction(QStringLiteral("ネットワークの設定..."));
    network->setObjectName(QStringLiteral("mnuNetworkSettings"));
    connect(network, &QAction::triggered, this, [this] {
        frmNetworkSettings dialog(this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // The client takes the new server at once.
        if (zekonet_)
            zekonet_->Connect();
        network_->updateNetworkState();
    });
    QAction* reconnect = mnuOption->addAction(QStringLiteral("ボードを接続し直す"));
    reconnect->setObjectName(QStringLiteral("mnuReconnectBoard"));
    connect(reconnect, &QAction::triggered, this, [this] {
        // Not during a run: the run holds on to the board it started with.
        if (session_.RunActive) {
            messages_->beep();
            return;
        }
        ReconnectBoard(*board_);
        renderBoard();
    });

    mnuHelp = menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    connect(mnuHelp->addAction(QStringLiteral("ヘルプを読む")), &QAction::triggered, this,
            &frmMain::helpRequested);
    mnuHelp->addSeparator();
    connect(mnuHelp->addAction(QStringLiteral("ゼコ君について...")), &QAction::triggered, this,
            &frmMain::aboutRequested);
}

void frmMain::connectPanel() {
    PanelModel* p = panel_.get();
    connect(p, &PanelModel::captionsChanged, this, &frmMain::renderCaptions);
    connect(p, &PanelModel::buttonsChanged, this, &frmMain::renderButtons);
    connect(p, &PanelModel::choiceChanged, this, &frmMain::renderChoice);
    connect(p, &PanelModel::labelsChanged, this, &frmMain::renderLabels);
    connect(p, &PanelModel::lampsChanged, this, &frmMain::renderLamps);
    connect(p, &PanelModel::runMenuChanged, this, &frmMain::renderRunMenu);
    connect(p, &PanelModel::optionsChanged, this, &frmMain::renderOptions);
    connect(p, &PanelModel::networkChanged, this, &frmMain::renderNetwork);
    connect(p, &PanelModel::toolsChanged, this, &frmMain::renderTools);
    connect(p, &PanelModel::quitRequested, this, &frmMain::quitApplication);
    connect(p, &PanelModel::reasonChanged, this, [this] { lblReason->setText(panel_->reason()); });
    // Every change of the program (a pick, an erase, an undo, a load, a received program, a
    // my-command's lines during a run) rebuilds the list and sets its line count: the flowchart
    // follows from here. This one connection moves to the program's own change signal.
    connect(p, &PanelModel::labelsChanged, pictures_, &PictureWindows::programChanged);
    // The pupil's selection in a choice list is the model's: a pick reads it there.
    for (int i = 0; i < 2; ++i) {
        QListWidget* list = lstOder[i];
        connect(list, &QListWidget::itemSelectionChanged, this, [this, list, i] {
            const QListWidgetItem* item = list->currentItem();
            panel_->setSelectedRow(i, item && item->isSelected() ? list->row(item) : -1);
        });
    }
}

void frmMain::renderCaptions() {
    for (int i = 0; i < 10; ++i)
        cmdFunction[i]->setText(panel_->caption(i));
    renderTools();
}

void frmMain::renderTools() {
    for (int i = 0; i < 10; ++i)
        cmdFunction[i]->setEnabled(panel_->buttonEnabled(i));
    for (size_t i = 0; i < mnuTools.size(); ++i)
        mnuTools[i]->setEnabled(panel_->toolAvailable(PanelModel::ToolCodes[i]));
}

void frmMain::renderNetwork() {
    lblNetwork->setText(panel_->networkLabel());
    lblNetwork->setVisible(panel_->networkState() != PanelModel::NetworkState::Hidden);
}

void frmMain::renderButtons() {
    for (int i = 0; i < 10; ++i) {
        const int colour = panel_->buttonColour(i);
        if (colour == shownButtonColours_[i])
            continue;
        shownButtonColours_[i] = colour;
        cmdFunction[i]->setStyleSheet(
            QStringLiteral("QPushButton { background-color: %1; border: 1px solid gray; }")
                .arg(ColourFromValue(colour).name()));
    }
}

void frmMain::renderChoice(int window, bool takeFocus) {
    ChoiceWindow* choice = ctlWindow[window];
    QListWidget* list = lstOder[window];
    if (!panel_->choiceOpen(window)) {
        // A choice list that loses its window hands the focus back to the focus holder, not to
        // the next control in the chain.
        const bool hadFocus = list->hasFocus();
        choice->hide();
        choice->setTitle(QString());
        if (hadFocus)
            lstDummy->setFocus();
        return;
    }
    choice->setTitle(panel_->choiceTitle(window));
    choice->show();
    choice->raise();
    const QStringList& entries = panel_->choiceEntries(window);
    if (entries != shownChoices_[window] || list->count() != entries.size()) {
        const QSignalBlocker quiet(list);
        list->clear();
        list->addItems(entries);
        shownChoices_[window] = entries;
    }
    if (takeFocus) {
        list->setFocus();
        list->setCurrentRow(panel_->selectedRow(window));
    }
}

void frmMain::renderLabels() {
    lblProgram[0]->setText(panel_->heading());
    lblProgram[0]->adjustSize();
    lblFileName->setText(panel_->fileNameShown());
    lblFileName->adjustSize();
    lblList->setText(QString::number(panel_->listCount()));
    lblList->adjustSize();
}

namespace {
void PaintLamp(QLabel* label, int colour) {
    QPalette p = label->palette();
    p.setColor(QPalette::Window, ColourFromValue(colour));
    p.setColor(QPalette::WindowText, colour == Colour::LampOn ? Qt::black : Qt::white);
    label->setPalette(p);
}
} // namespace

void frmMain::renderLamps() {
    for (int i = 0; i < 8; ++i) {
        const int colour = panel_->lampColour(i);
        if (colour == shownLampColours_[i])
            continue;
        shownLampColours_[i] = colour;
        PaintLamp(lblOutput[i], colour);
        linOutput1[i]->setColourValue(colour);
        linOutput2[i]->setColourValue(colour);
    }
    PaintLamp(lblInput, panel_->inputLampColour());
    linInput->setColourValue(panel_->inputWire() ? Colour::LampOn : Colour::LampOff);
    lblInput->setVisible(panel_->inputLampShown());
    linInput->setVisible(panel_->inputLampShown());
}

void frmMain::renderRunMenu() {
    mnuRunAction->setVisible(panel_->runMenuShown());
    mnuCancel->setVisible(!panel_->runMenuShown());
    // No undo while a program runs.
    mnuUndo->setEnabled(panel_->runMenuShown());
    mnuRedo->setEnabled(panel_->runMenuShown());
}

void frmMain::renderOptions() {
    mnuTimeOperation[0]->setChecked(!panel_->freeTimeLines());
    mnuTimeOperation[1]->setChecked(panel_->freeTimeLines());
}

void frmMain::renderBoard() {
    lblBoard->setText(BoardDescription(*board_));
    lblBoard->adjustSize();
}

void frmMain::quitApplication() {
    if (onQuit)
        onQuit();
    else
        std::exit(0);
}

void frmMain::setNetworkClient(std::unique_ptr<NetworkClient> client) {
    zekonet_ = std::move(client);
    if (zekonet_)
        network_->connectClient(*zekonet_);
}

void frmMain::ChangListBox() {
    interpreter_->ChangListBox();
}

frmMain::frmMain(Messages* messages, IoBoard* board, QWidget* parent)
    : QMainWindow(parent), ownClock_(std::make_unique<SystemClock>()),
      ownPump_(std::make_unique<ApplicationEventPump>()), messages_(messages), board_(board),
      clock_(ownClock_.get()), pump_(ownPump_.get()) {
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);
    twipsX_ = twipsY_ = ScreenTwipsPerPixel(logicalDpiX());
    if (!messages_) {
        auto own = std::make_unique<WidgetMessages>(this);
        // The program's own beep is heard where the desktop bell is silent.
        own->setBeepSound([] { PlayResourceSound(103, QStringLiteral("BEEP")); });
        ownMessages_ = std::move(own);
        messages_ = ownMessages_.get();
    }
    if (!board_) {
        boardNotices_ = std::make_unique<BoardNotices>(*this);
        ownBoard_ = OpenBoard(BoardChoice(), *boardNotices_);
        board_ = ownBoard_.get();
    }
    createControls();
    panel_ = std::make_unique<PanelModel>(session_, *lstMain);
    hosts_ = std::make_unique<Hosts>(*this);
    pictures_ = new PictureWindows(store_, *lstMain, session_, this);
    makeInterpreter();
    editor_ = std::make_unique<Dispatcher>(*panel_, store_, *lstMain, *hosts_);
    keys_ = std::make_unique<KeyMap>(
        PanelControls{this, lstDummy, lstMain, ctlWindow, lstOder, cmdFunction,
                      [] { PlayResourceSound(102, QStringLiteral("KEY")); }},
        *panel_, *editor_);
    files_ = std::make_unique<FileOperations>(*hosts_);
    network_ = std::make_unique<NetworkLink>(*panel_, store_, *files_, *hosts_);
    createMenus();
    connectPanel();

    SetMainFormControls640();
    setWindowTitle(
        QStringLiteral("ゼコ君 Version %1.%2 ").arg(ZekoMajorVersion).arg(ZekoMinorVersion));
    lstMain->setDisplayProperty(false);

    // The machine type picks the port pair before the first port write; an unknown machine
    // ends the process here.
    ApplyMachineType(session_, *messages_);
    interpreter_->ClearOutputs();
    store_.setEntries(PresetProgram());
    panel_->markSaved(store_.entries());
    ChangListBox();
    // The panel as designed: the first captions, then the idle colours, lamps and menus.
    renderLabels();
    renderLamps();
    renderOptions();
    renderBoard();
    // A real board that fails during a run gives way to the simulated one: the label follows.
    if (auto* slot = dynamic_cast<BoardSlot*>(board_))
        connect(slot, &BoardSlot::boardChanged, this, &frmMain::renderBoard);
    panel_->SetFunctionCaptions(PanelModel::FirstPage);
    panel_->ResetPanel(false);

    // On the simulated board the pupil switches the input by clicking the input lamp or the
    // board picture while a run shows the input.
    lblInput->installEventFilter(this);
    imgIO->installEventFilter(this);

    // The class network's client lives as long as the window; class selection connects it.
    // Hand-ins the teacher has not confirmed wait in the pupil's own data folder.
    auto client = std::make_unique<MqttNetworkClient>();
    client->setOutboxFolder(Outbox::DefaultFolder());
    setNetworkClient(std::move(client));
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
    interpreter_ = std::make_unique<Interpreter>(session_, store_, *lstMain, *panel_, *board_,
                                                 *clock_, *pump_, *messages_);
    interpreter_->setTimingRecord(&pictures_->record());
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
        // Fitted before it had a frame: fitted again now that the frame counts.
        if (sizeIndex_ == FitScreenIndex)
            applyLayout(FitScreenIndex);
        ToolHandOff::CheckTools(*panel_, session_.AppFolder);
        if (const QScreen* screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
    }
    QMainWindow::showEvent(event);
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && (watched == lblInput || watched == imgIO) &&
        lblInput->isVisible()) {
        if (SimulatedBoard* sim = SimulatedBoardIn(*board_))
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

// ---- layout ----

namespace {
void PlaceLabel(QLabel* label, QPoint at) {
    label->adjustSize();
    label->move(at);
}
} // namespace

// The frame and the menu bar keep their own size around the scaled client area.
double frmMain::fitScreenScale() const {
    const QScreen* screen = this->screen();
    if (!screen)
        return 1.0;
    const QSize extra = frameGeometry().size() - centralWidget()->size();
    return qMax(0.5, FitScreenScale(screen->availableGeometry().size(), extra));
}

void frmMain::applyLayout(int index) {
    const MainGeometry g = index == FitScreenIndex
                               ? MainWindowGeometry(2, twipsX_, twipsY_, fitScreenScale())
                               : MainWindowGeometry(index, twipsX_, twipsY_);
    sizeIndex_ = index;

    // The client area gets exactly the listed size; border and menu bar keep their own.
    centralWidget()->setFixedSize(g.client);
    QFont f(JapaneseFixedFamily());
    f.setStyleHint(QFont::TypeWriter);
    f.setPointSize(g.fontPoints);
    for (QWidget* w : centralWidget()->findChildren<QWidget*>())
        w->setFont(f);
    lblReason->setFont(f);
    lblNetwork->setFont(f);

    for (int i = 0; i < 2; ++i) {
        ctlWindow[i]->setGeometry(g.choiceWindows[i]);
        lstOder[i]->setGeometry(g.choiceLists[i]);
    }
    picFunctionBack->setGeometry(g.functionBack);
    for (int i = 0; i < 10; ++i) {
        cmdFunction[i]->setGeometry(g.buttons[i]);
        PlaceLabel(lblFunction[i], g.keyLabels[i]);
    }
    lstMain->setGeometry(g.programList);
    lstDummy->setGeometry(g.focusHolder);
    for (int i = 0; i < 8; ++i) {
        lblOutput[i]->setGeometry(g.lamps[i]);
        linOutput1[i]->setPoints(g.lampWires[i].p1(), g.lampWires[i].p2());
        linOutput2[i]->setPoints(g.lampLeads[i].p1(), g.lampLeads[i].p2());
    }
    imgIO->setGeometry(g.boardPicture);
    PlaceLabel(lblBoard, g.boardLabel);
    lblInput->setGeometry(g.inputLamp);
    linInput->setPoints(g.inputWire.p1(), g.inputWire.p2());
    PlaceLabel(lblProgram[0], g.heading);
    PlaceLabel(lblProgram[1], g.lineWord);
    PlaceLabel(lblFileName, g.fileName);
    PlaceLabel(lblList, g.lineCount);
    renderNetwork();

    adjustSize();
    setFixedSize(sizeHint());
}

void frmMain::SetMainFormControls640() {
    applyLayout(0);
}
void frmMain::SetMainFormControls800() {
    applyLayout(1);
}
void frmMain::SetMainFormControls1024() {
    applyLayout(2);
}

// The size menu: hide, move the check mark, lay out, show again at the same top-left corner.
void frmMain::chooseWindowSize(int index) {
    const QPoint corner = pos();
    const bool shown = isVisible();
    hide();
    for (QAction* a : mnuWindowSize)
        a->setChecked(false);
    index = qBound(0, index, FitScreenIndex);
    if (index == 0)
        SetMainFormControls640();
    else if (index == 1)
        SetMainFormControls800();
    else if (index == 2)
        SetMainFormControls1024();
    else
        applyLayout(FitScreenIndex);
    mnuWindowSize[index]->setChecked(true);
    // The fitted window fills most of the screen: it goes to the middle, not off the edge.
    const QScreen* screen = this->screen();
    if (index == FitScreenIndex && screen)
        move(screen->availableGeometry().center() - frameGeometry().center() + pos());
    else
        move(corner);
    if (shown)
        show();
}

void frmMain::restoreWindowSize() {
    bool ok = false;
    const int index =
        QSettings(QStringLiteral("zeko"), QStringLiteral("zeko")).value(WindowSizeKey).toInt(&ok);
    if (ok && index > 0 && index <= FitScreenIndex)
        chooseWindowSize(index);
}
