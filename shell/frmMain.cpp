#include "shell/frmMain.h"
#include "ZekoVersion.h"
#include "editor/Workbench.h"
#include "files/ToolHandOff.h"
#include "interpreter/Interpreter.h"
#include "layout/Fonts.h"
#include "layout/MainLayout.h"
#include "model/StringTable.h"
#include "network/net/MqttNetworkClient.h"
#include "network/net/Outbox.h"
#include "panel/PanelModel.h"
#include "panel/Program.h"
#include "platform/ListBoxEx.h"
#include "platform/WidgetMessages.h"
#include "platform/core/BoardSlot.h"
#include "platform/core/IoBoard.h"
#include "platform/core/OpenBoard.h"
#include "platform/core/SimulatedBoard.h"
#include "shell/KeyMap.h"
#include "shell/MachineType.h"
#include "shell/PictureWindows.h"
#include "shell/Sound.h"
#include "shell/frmMainHost.h"
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>

// What the board says of itself: a board that fails is news, not a question.
class frmMain::BoardNotices : public Messages {
public:
    explicit BoardNotices(frmMain& main) : main_(main) {}
    void show(Icon icon, const QString&, const QString& text) override {
        main_.showNotice(icon, text, false);
    }
    Answer ask(Icon icon, const QString& title, const QString& text, Buttons buttons,
               Answer defaultAnswer) override {
        return main_.messages_->ask(icon, title, text, buttons, defaultAnswer);
    }
    void beep() override { main_.messages_->beep(); }

private:
    frmMain& main_;
};

QMessageBox* frmMain::noticeBox() const {
    return noticeBox_.data();
}

void frmMain::showNotice(Messages::Icon icon, const QString& text, bool aboutNetwork) {
    QString box = text;
    box.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (bench_ && (bench_->session().RunActive || !bench_->panel().runMenuShown())) {
        const QString line = box.simplified();
        if (aboutNetwork)
            bench_->panel().showNetworkReason(line);
        else
            bench_->panel().showReason(line);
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

frmMain::frmMain(Messages* messages, IoBoard* board, QWidget* parent)
    : QMainWindow(parent), messages_(messages), board_(board) {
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
    host_ = std::make_unique<frmMainHost>(*this);
    bench_ = std::make_unique<Workbench>(*lstMain, *messages_, *board_, *host_);
    // The flowchart follows the program's change signal; the timing chart records every run.
    pictures_ = new PictureWindows(bench_->program().store(), *lstMain, bench_->session(), this);
    pictures_->setScale(pictureScale_);
    bench_->interpreter().setTimingRecord(&pictures_->record());
    connect(&bench_->program(), &Program::changed, pictures_, &PictureWindows::programChanged);
    keys_ = std::make_unique<KeyMap>(
        PanelControls{this, lstDummy, lstMain, ctlWindow, lstOder, cmdFunction,
                      [] { PlayResourceSound(102, QStringLiteral("KEY")); }},
        *bench_);
    createMenus();
    connectPanel();

    SetMainFormControls640();
    setWindowTitle(
        QStringLiteral("ゼコ君 Version %1.%2 ").arg(ZekoMajorVersion).arg(ZekoMinorVersion));
    lstMain->setDisplayProperty(false);

    // The machine type picks the port pair before the first port write; an unknown machine
    // ends the process here.
    ApplyMachineType(bench_->session(), *messages_);
    bench_->interpreter().ClearOutputs();
    bench_->program().reset(PresetProgram());
    bench_->program().markSaved();
    // The panel as designed: the first captions, then the idle colours, lamps and menus.
    renderLabels();
    renderLamps();
    renderOptions();
    renderBoard();
    // A real board that fails during a run gives way to the simulated one: the label follows.
    if (auto* slot = dynamic_cast<BoardSlot*>(board_))
        connect(slot, &BoardSlot::boardChanged, this, &frmMain::renderBoard);
    bench_->panel().SetFunctionCaptions(PanelModel::FirstPage);
    bench_->panel().ResetPanel(false);

    // On the simulated board the pupil switches the input by clicking the input lamp or the
    // board picture while a run shows the input.
    lblInput->installEventFilter(this);
    imgIO->installEventFilter(this);

    // The class network's client lives as long as the window; class selection connects it.
    // Hand-ins the teacher has not confirmed wait in the pupil's own data folder.
    auto client = std::make_unique<MqttNetworkClient>();
    client->setOutboxFolder(Outbox::DefaultFolder());
    bench_->setNetworkClient(std::move(client));
}

frmMain::~frmMain() = default;

FileWindow* frmMain::fileWindow() const {
    return host_->fileWindow();
}

// The window opens centred on the screen the first time; later size changes keep its corner.
void frmMain::showEvent(QShowEvent* event) {
    if (!shownBefore_) {
        shownBefore_ = true;
        // Fitted before it had a frame: fitted again now that the frame counts.
        if (sizeIndex_ == FitScreenIndex)
            applyLayout(FitScreenIndex);
        ToolHandOff::CheckTools(bench_->panel(), bench_->session().AppFolder);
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

QString frmMain::BoardChoice() {
    const QString fromArguments = BoardChoiceFromArguments(QCoreApplication::arguments());
    if (!fromArguments.isEmpty())
        return fromArguments;
    return QSettings(QStringLiteral("zeko"), QStringLiteral("zeko"))
        .value(QStringLiteral("board/device"))
        .toString();
}
