/*
 * Builds the simulator window around a CrossingRun and drives it from a 30 ms timer. The run
 * reports light changes and conflicts through its monitor's onEvent callback, which updates the
 * lamps, the conflict count and the trace. Each tick moves the traffic, fires scheduled presses,
 * ends a press whose time is up, marks long-dark heads and refreshes the warning. All times come
 * from the scaled clock, so the speed choice shortens every one of them.
 */
#include "tools/zekosim/SimWindow.h"
#include "platform/ListBoxEx.h"
#include "tools/zekosim/Check.h"
#include "tools/zekosim/CrossingView.h"
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {

const QString RunText = QStringLiteral("実行 (F7)");
const QString StopText = QStringLiteral("停止 (F7)");

// How long "危ない！" stays up after a conflict that was over at once, in program time.
constexpr qint32 WarningHoldMs = 1500;
// A head is "消えています" once it has been dark this long: the moment between one colour
// going off and the next coming on, or a blinking green, is no fault.
constexpr qint32 DarkAfterMs = 1000;

QString ConflictCountText(int n) {
    return QStringLiteral("危ない！ ") + QString::number(n) + QStringLiteral(" 回");
}

// The legend: which output lights which lamp.
QWidget* Legend(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(0);
    int row = 0;
    // Each head's lights get one row each, in LightsOf order. The number shown is the light's
    // value plus one, and the walk head is labelled 歩行者.
    for (Head head : {Head::A, Head::B, Head::Walk})
        for (Light light : core::LightsOf(head)) {
            const QString name =
                head == Head::Walk ? QStringLiteral("歩行者") : FromCore(core::HeadName(head));
            grid->addWidget(new QLabel(QStringLiteral("出力 %1").arg(int(light) + 1), box), row, 0);
            grid->addWidget(
                new QLabel(name + QLatin1Char(' ') + FromCore(core::ColourName(light)), box), row,
                1);
            ++row;
        }
    return box;
}

} // namespace

SimWindow::SimWindow(QWidget* parent)
    : QWidget(parent), messages_(this), crossing_(new CrossingView(this)),
      list_(new ListBoxEx(this)), file_(new QLabel(this)),
      conflicts_(new QLabel(ConflictCountText(0), this)), reason_(new QLabel(this)),
      runButton_(new QPushButton(RunText, this)),
      push_(new QPushButton(QStringLiteral("押しボタン (Space)"), this)),
      speeds_(new QButtonGroup(this)), ticker_(new QTimer(this)) {
    setWindowTitle(QStringLiteral("交差点信号機"));
    setFocusPolicy(Qt::StrongFocus);

    QFont fixed = font();
    fixed.setFamilies({QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans Mono CJK JP")});
    fixed.setPointSize(11);
    list_->setFont(fixed);
    list_->setMinimumWidth(300);

    QFont big = font();
    big.setPointSize(14);
    big.setBold(true);
    conflicts_->setFont(big);
    reason_->setWordWrap(true);
    reason_->setStyleSheet(QStringLiteral("color: #e60000"));

    // Keys go to the window itself, so no button may keep the focus.
    auto* close = new QPushButton(QStringLiteral("閉じる (Esc)"), this);
    for (QPushButton* b : {runButton_, push_, close})
        b->setFocusPolicy(Qt::NoFocus);
    connect(runButton_, &QPushButton::clicked, this, &SimWindow::toggleRun);
    connect(push_, &QPushButton::pressed, this, &SimWindow::pressButton);
    connect(push_, &QPushButton::released, this, &SimWindow::releaseButton);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(crossing_, &CrossingView::buttonPressed, this, &SimWindow::pressButton);
    connect(crossing_, &CrossingView::buttonReleased, this, &SimWindow::releaseButton);

    auto* speedRow = new QHBoxLayout;
    speedRow->addWidget(new QLabel(QStringLiteral("速さ"), this));
    for (int speed : {1, 2, 4}) {
        auto* choice = new QRadioButton(QStringLiteral("×%1").arg(speed), this);
        choice->setFocusPolicy(Qt::NoFocus);
        choice->setChecked(speed == 1);
        speeds_->addButton(choice, speed);
        speedRow->addWidget(choice);
    }
    speedRow->addStretch();
    connect(speeds_, &QButtonGroup::idClicked, this, &SimWindow::setSpeed);

    auto* side = new QVBoxLayout;
    side->addWidget(file_);
    side->addWidget(list_, 1);
    side->addWidget(runButton_);
    side->addLayout(speedRow);
    side->addWidget(push_);
    side->addWidget(conflicts_);
    side->addWidget(reason_);
    side->addWidget(Legend(this));
    side->addWidget(new QLabel(
        QStringLiteral("F7 実行・停止　Space 押しボタン\n1・2・4 速さ　Esc 閉じる"), this));
    side->addWidget(close);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(crossing_, 1);
    layout->addLayout(side);

    // The run is made here, after list_, the clock, the pump and messages_ exist, since it is
    // handed references to all four.
    run_ = std::make_unique<CrossingRun>(*list_, clock_, pump_, messages_);
    run_->monitor.onEvent = [this](const CrossingMonitor::Event& event) { onEvent(event); };
    run_->board.onInputChanged = [this](bool on) { crossing_->setButtonLit(on); };
    run_->interp.setDriver(&driver_);
    run_->session.onStopRequested = [this] { driver_.wakeUp(); };

    lastTick_ = clock_.now();
    ticker_->setInterval(30);
    connect(ticker_, &QTimer::timeout, this, &SimWindow::tick);
    ticker_->start();
}

bool SimWindow::load(const QString& path, const QString& dataFolder) {
    const QString name = QFileInfo(path).fileName();
    // The hand-off's temporary file has no name worth showing.
    file_->setText(name.startsWith(QLatin1Char('~')) ? QString() : name);
    if (!file_->text().isEmpty())
        setWindowTitle(QStringLiteral("交差点信号機 - ") + name);
    return run_->load(path, dataFolder);
}

void SimWindow::toggleRun() {
    // While running, only a stop is asked for. The button text and inRun_ are reset by the
    // completion callback once the run actually ends.
    if (inRun_) {
        run_->stop();
        return;
    }
    inRun_ = true;
    runButton_->setText(StopText);
    conflicts_->setText(ConflictCountText(0));
    reason_->clear();
    // Setting warnUntil_ to now drops any warning held over from the last run. Resetting
    // nextPress_ restarts the scheduled presses from the first.
    warnUntil_ = clock_.now();
    nextPress_ = 0;
    run_->run([this] {
        trace(SummaryLine(run_->monitor.conflictCount(), run_->elapsed()));
        runButton_->setText(RunText);
        inRun_ = false;
        emit runEnded();
    });
}

// Only a press that starts a new press window turns the input on; pressing again while pressEnds_
// is set just moves its end. Example: presses at clock 1000 and 1200 move the end from 1000 +
// PressMs to 1200 + PressMs. Tick releases the input once the button is up and that end is
// reached.
void SimWindow::pressButton() {
    if (!pressEnds_)
        run_->press();
    held_ = true;
    pressEnds_ = clock_.now() + quint32(CheckRequest::PressMs);
}

void SimWindow::releaseButton() {
    held_ = false;
}

// The clock clamps speeds below 1 to 1. Checking the matching radio keeps the group in step when
// the speed came from a key.
void SimWindow::setSpeed(int speed) {
    clock_.setSpeed(speed);
    if (QAbstractButton* b = speeds_->button(speed))
        b->setChecked(true);
}

void SimWindow::traceTo(const QString& path) {
    trace_.setFileName(path);
    // The file is opened for appending, so repeated runs add to one file. If it cannot be opened,
    // trace writes nothing.
    if (!trace_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        qWarning("zekosim: cannot write %s", qPrintable(path));
}

void SimWindow::trace(const QString& line) {
    if (!trace_.isOpen())
        return;
    trace_.write(line.toUtf8() + '\n');
    trace_.flush();
}

void SimWindow::onEvent(const CrossingMonitor::Event& event) {
    trace(FromCore(core::EventLine(event)));
    // A plain light change only updates the lamps. A conflict leaves the lamps as they are and
    // raises the warning.
    if (!event.isConflict) {
        crossing_->setLights(event.word);
        return;
    }
    conflicts_->setText(ConflictCountText(run_->monitor.conflictCount()));
    // The warning is kept for WarningHoldMs of program time past this moment, with these heads and
    // reasons. This lets tick still show it after the conflict itself is gone.
    warnUntil_ = clock_.now() + WarningHoldMs;
    const std::vector<Head> heads = core::HeadsOf(event.conflict);
    warnHeads_ = QList<Head>(heads.begin(), heads.end());
    warnReasons_ = {FromCore(core::ConflictText(event.conflict))};
    reason_->setText(TimeColumn(event.ms).trimmed() + QStringLiteral(" 秒 ") +
                     warnReasons_.first());
    crossing_->setWarning(true, warnHeads_, warnReasons_);
}

void SimWindow::tick() {
    const quint32 now = clock_.now();
    // This is the program time since the last tick, in seconds. At speed 2 a 30 ms tick is about
    // 60 ms of program time, so 0.06.
    crossing_->advance(Clock::diff(now, lastTick_) / 1000.0);
    lastTick_ = now;
    // At most one scheduled press fires per tick, compared against the run's elapsed time. held_
    // is cleared at once, so the press ends by the clock in a later tick rather than waiting for a
    // release.
    if (inRun_ && nextPress_ < presses_.size() && run_->elapsed() >= presses_.at(nextPress_)) {
        ++nextPress_;
        pressButton();
        held_ = false;
    }
    // A wrap-safe difference of zero or more means the press time is up. The input stays on while
    // the button is still held.
    if (pressEnds_ && !held_ && Clock::diff(now, *pressEnds_) >= 0) {
        pressEnds_.reset();
        run_->release();
    }
    QList<Head> dark;
    for (Head head : {Head::A, Head::B, Head::Walk}) {
        // darkSince_ holds, per head, the clock reading when that head went dark, and a lit head
        // clears it. Example: a head dark from 5000 is listed from 6000 on.
        std::optional<quint32>& since = darkSince_[int(head)];
        if (!core::HeadDark(run_->monitor.word(), head))
            since.reset();
        else if (!since)
            since = now;
        if (since && Clock::diff(now, *since) >= DarkAfterMs)
            dark.append(head);
    }
    crossing_->setDarkHeads(dark);
    // The warning lasts as long as a conflict does, and a little longer, so that one that was
    // over at once is still seen.
    QList<Head> heads;
    QStringList reasons;
    for (Conflict c : run_->monitor.activeConflicts()) {
        reasons.append(FromCore(core::ConflictText(c)));
        for (Head h : core::HeadsOf(c))
            if (!heads.contains(h))
                heads.append(h);
    }
    // The held warning shows only when no conflict is active, and only while warnUntil_ is still
    // ahead of now.
    if (heads.isEmpty() && Clock::diff(warnUntil_, now) > 0) {
        heads = warnHeads_;
        reasons = warnReasons_;
    }
    crossing_->setWarning(!heads.isEmpty(), heads, reasons);
}

void SimWindow::keyPressEvent(QKeyEvent* event) {
    // Auto-repeats are swallowed, so holding F7 does not start and stop the run over and over.
    // Holding Space does not keep moving the press end either.
    if (event->isAutoRepeat()) {
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_F7:
        toggleRun();
        break;
    case Qt::Key_Space:
        pressButton();
        break;
    case Qt::Key_Escape:
        close();
        break;
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_4:
        // Qt's key codes for the digits run on from Key_0, so this gives 1, 2 or 4.
        setSpeed(event->key() - Qt::Key_0);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void SimWindow::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat())
        releaseButton();
    QWidget::keyReleaseEvent(event);
}

void SimWindow::closeEvent(QCloseEvent* event) {
    // A run in progress ends at its next check; the application ends once it has returned.
    if (inRun_)
        run_->stop();
    event->accept();
}
