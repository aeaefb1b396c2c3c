/*
 * Shows a SimulatedArduino as a window: a painted row of eight output lamps and one input lamp,
 * then the buttons and a status line. The board is held by reference, so it must outlive the
 * window. Toggling the input button calls board_.setInput and repaints. Reset goes straight to the
 * board. outputsChanged copies the word into word_, which lampLit reads while painting. The lamps
 * are not widgets: the layout leaves empty space at the top, and paintEvent draws into it at
 * places lampRect works out from the current width.
 */
#include "tools/zekotrans/SimulatedBoardWindow.h"

#include "tools/zekotrans/SimulatedArduino.h"
#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {
// The layout reserves LampRowTop plus LampRowHeight as spacing, so the buttons sit below the
// painted lamps and their numbers.
constexpr int LampRowTop = 12;
constexpr int LampRowHeight = 90;
} // namespace

SimulatedBoardWindow::SimulatedBoardWindow(SimulatedArduino& board, QWidget* parent)
    : QWidget(parent), board_(board),
      input_(new QPushButton(QStringLiteral("入力を ON にする"), this)),
      reset_(new QPushButton(QStringLiteral("リセット"), this)),
      close_(new QPushButton(QStringLiteral("閉じる"), this)), status_(new QLabel(this)) {
    setWindowTitle(QStringLiteral("模擬ボード"));
    input_->setCheckable(true);
    input_->setObjectName(QStringLiteral("btnInput"));
    // What the button does, as a pressed push button on pin 10 of a real board.
    input_->setToolTip(QStringLiteral("ボードの入力（ピン 10 の押しボタン）を押したままにします。"
                                      "もう一度押すと離します。"));
    reset_->setObjectName(QStringLiteral("btnReset"));
    reset_->setToolTip(
        QStringLiteral("ボードのリセットボタン: 転送したプログラムが始めから動きます。"));
    close_->setObjectName(QStringLiteral("btnClose"));
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    status_->setWordWrap(true);
    // Set once: the port name when the board started, otherwise its error text.
    status_->setText(board.error().isEmpty()
                         ? QStringLiteral("Arduino の代わりに、このパソコンの中でファームウェアが"
                                          "動いています（シリアル線 %1）。")
                               .arg(board.portName())
                         : board.error());

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(input_);
    buttons->addStretch();
    buttons->addWidget(reset_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addSpacing(LampRowTop + LampRowHeight);
    layout->addLayout(buttons);
    layout->addWidget(status_);
    setMinimumWidth(520);

    connect(input_, &QPushButton::toggled, this, [this](bool on) {
        input_->setText(on ? QStringLiteral("入力を OFF にする")
                           : QStringLiteral("入力を ON にする"));
        board_.setInput(on);
        update();
    });
    // The window keeps no state of its own for a reset, and the input button keeps its position,
    // just as the board keeps inputOn_ through a reset.
    connect(reset_, &QPushButton::clicked, &board_, &SimulatedArduino::reset);
    connect(&board_, &SimulatedArduino::outputsChanged, this, [this](quint8 word) {
        word_ = word;
        update();
    });
    // Lamps already lit before the window opened show at once; later changes arrive through the
    // signal above.
    word_ = board.outputs();
}

QRectF SimulatedBoardWindow::lampRect(int output) const {
    // The width less a 12 px margin on each side is split into nine columns: eight outputs, then
    // the input. At a width of 520, step is 496 / 9 = 55.1, size is 38.6, and output 0 is centred
    // at 12 + 27.6 = 39.6.
    const double step = (width() - 24) / 9.0;
    // The lamps stop growing at 44 px, which they reach once step is at least 62.9, meaning a
    // width of about 590.
    const double size = qMin(step * 0.7, 44.0);
    return {12 + step * (output + 0.5) - size / 2, LampRowTop + 4.0, size, size};
}

void SimulatedBoardWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont numbers = font();
    numbers.setPointSize(12);
    p.setFont(numbers);
    for (int i = 0; i < 8; ++i) {
        const QRectF lamp = lampRect(i);
        p.setPen(QPen(Qt::black, 2));
        // Lit or not is read from word_ alone, so a lamp changes only on outputsChanged followed
        // by a repaint.
        p.setBrush(lampLit(i) ? QColor(230, 30, 30) : QColor(70, 20, 20));
        p.drawEllipse(lamp);
        p.setPen(palette().color(QPalette::WindowText));
        // Each label is 1 to 8 for bits 0 to 7. Its box is 10 px wider than the lamp on each side,
        // so the digit is not clipped.
        p.drawText(QRectF(lamp.left() - 10, lamp.bottom() + 4, lamp.width() + 20, 24),
                   Qt::AlignHCenter | Qt::AlignTop, QString::number(i + 1));
    }
    // The input, right of the outputs: lit while the button is on.
    QRectF in = lampRect(8);
    // Taking 15% off each side leaves the input lamp at 70% of an output lamp's size.
    in.adjust(in.width() * 0.15, in.height() * 0.15, -in.width() * 0.15, -in.height() * 0.15);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(board_.input() ? QColor(40, 210, 60) : QColor(20, 60, 25));
    p.drawEllipse(in);
    p.setPen(palette().color(QPalette::WindowText));
    // The label uses the bottom of the unshrunk rectangle, so it lines up with the output numbers.
    p.drawText(QRectF(in.left() - 20, lampRect(8).bottom() + 4, in.width() + 40, 24),
               Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("入力"));
}
