/*
 * Drives one of two jobs in this dialog: sending a compiled program to a board through a
 * TransferJob, or writing firmware, either to a micro:bit drive through MicrobitFlash or to a
 * serial board through avrdude in a QProcess. Each path sets the label, puts the bar into busy
 * mode, then wires the job's signals so that completion reaches showResult. showResult records the
 * outcome, fills or hides the bar and enables Close. path_ keeps the last transferred program so
 * the simulate button can hand it back through simulateRequested. avrdude's output goes into a
 * hidden text pane, which appears and grows with the first chunk.
 */
#include "tools/zekotrans/TransferWindow.h"

#include "model/BoardProgram.h"
#include "model/ClassFolder.h"
#include "platform/core/InstalledFiles.h"
#include "tools/zekotrans/Flash.h"
#include "tools/zekotrans/MicrobitFlash.h"
#include "tools/zekotrans/TransferJob.h"
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QVBoxLayout>

TransferWindow::TransferWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("転送"));
    text_ = new QLabel(this);
    text_->setWordWrap(true);
    text_->setMinimumWidth(440);
    bar_ = new QProgressBar(this);
    output_ = new QPlainTextEdit(this);
    output_->setReadOnly(true);
    output_->setLineWrapMode(QPlainTextEdit::NoWrap);
    output_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    output_->hide();
    close_ = new QPushButton(QStringLiteral("閉じる"), this);
    // Close stays disabled until showResult runs, so the button cannot end the dialog while a job
    // is under way.
    close_->setEnabled(false);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    simulate_ = new QPushButton(QStringLiteral("画面のボードに転送"), this);
    simulate_->setObjectName(QStringLiteral("btnSimulate"));
    simulate_->hide();
    connect(simulate_, &QPushButton::clicked, this, [this] {
        // Hiding the button allows one request per showing; it sends path_, the program of the
        // last transfer that compiled.
        simulate_->hide();
        emit simulateRequested(path_);
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(simulate_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(bar_);
    layout->addWidget(output_, 1);
    layout->addLayout(buttons);
}

void TransferWindow::showResult(bool ok, const QString& message) {
    ok_ = ok;
    text_->setText(message);
    // Callers set the range to (0,1) first, so this fills a bar that was in busy mode (0,0), where
    // the maximum was 0.
    if (ok)
        bar_->setValue(bar_->maximum());
    else
        bar_->hide();
    close_->setEnabled(true);
    close_->setFocus();
}

QString TransferWindow::resultText() const {
    return text_->text();
}

void TransferWindow::appendToolOutput(const QString& text) {
    output_->show();
    output_->moveCursor(QTextCursor::End);
    output_->insertPlainText(text);
    // Moving to the end again keeps the view on the newest line after the insert.
    output_->moveCursor(QTextCursor::End);
    // Wide and tall enough for the longest line and every line, within most of the screen.
    const QFontMetrics metrics(output_->font());
    int widest = 0;
    // The width is measured over the whole text on each call, not just the new chunk, so an
    // earlier long line still counts.
    const QStringList lines = output_->toPlainText().split(QLatin1Char('\n'));
    for (const QString& line : lines)
        widest = qMax(widest, metrics.horizontalAdvance(line));
    const QRect screen =
        (this->screen() ? this->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    // With a frame width of 1 this gives 2 + 8 = 10 pixels of padding.
    const int frame = 2 * output_->frameWidth() + 8;
    const int wanted = qMin(widest + frame + output_->verticalScrollBar()->sizeHint().width(),
                            screen.width() * 9 / 10 - 40);
    const int tall =
        qMin(int(lines.size()) * metrics.lineSpacing() + frame, screen.height() * 6 / 10);
    // Taking the larger of the current minimum and the wanted size means the pane only grows,
    // never shrinks, as chunks arrive.
    output_->setMinimumSize(qMax(output_->minimumWidth(), wanted),
                            qMax(output_->minimumHeight(), tall));
    adjustSize();
}

void TransferWindow::transfer(const QString& path, const QString& port) {
    // A program that fails to compile stops here, before any board is searched for, and path_
    // keeps its earlier value.
    const BoardProgram program = CompileProgramFile(path, DataFolderFor(path));
    if (!program.ok()) {
        showResult(false, program.message + QStringLiteral("\n\n転送を中止します。"));
        return;
    }
    text_->setText(QStringLiteral("ボードを探しています…"));
    // A range of (0,0) shows an indeterminate busy bar until the first progress signal.
    bar_->setRange(0, 0);
    path_ = path;
    auto* job =
        new TransferJob(program.image, TransferJob::CandidatePorts(port, deviceFolder), this);
    connect(job, &TransferJob::progress, this, [this](int done, int total) {
        text_->setText(QStringLiteral("転送しています…"));
        bar_->setRange(0, total);
        bar_->setValue(done);
    });
    connect(job, &TransferJob::finished, this, [this](bool ok, const QString& message) {
        // Resetting to (0,1) lets showResult fill the bar even if no progress ever arrived.
        bar_->setRange(0, 1);
        showResult(ok, message);
        // Without a board, the program can still go onto the one on the screen.
        if (message == TransferText::NoBoard()) {
            text_->setText(message + QStringLiteral("\nボードがなければ、画面のボード（模擬ボード）"
                                                    "に転送して試せます。"));
            simulate_->show();
        }
    });
    job->start();
}

void TransferWindow::flashMicrobit(const QString& drive) {
    const QString hex = MicrobitFirmwareHex(QCoreApplication::applicationDirPath());
    if (hex.isEmpty()) {
        showResult(false,
                   QStringLiteral("ファームウェア zekoboard-microbit.hex が見つかりません。"));
        return;
    }
    text_->setText(QStringLiteral("micro:bit（%1）にファームウェアを書き込んでいます…").arg(drive));
    bar_->setRange(0, 0);
    auto* job = new MicrobitFlash(hex, drive, this);
    connect(job, &MicrobitFlash::finished, this, [this](bool ok, const QString& message) {
        bar_->setRange(0, 1);
        showResult(ok, message);
    });
    job->start();
}

void TransferWindow::flash(const QString& port) {
    // The micro:bit path needs both an empty port and a set callback; an empty drive list falls
    // through to avrdude.
    if (port.isEmpty() && microbitDrives) {
        const QStringList drives = microbitDrives();
        if (!drives.isEmpty()) {
            flashMicrobit(drives.first());
            return;
        }
    }
    const QString avrdude = QStandardPaths::findExecutable(QStringLiteral("avrdude"));
    const QString hex = FirmwareHex(QCoreApplication::applicationDirPath());
    const QStringList ports = TransferJob::CandidatePorts(port, deviceFolder);
    // The checks run in this order (avrdude, firmware file, ports), and only the first failure is
    // reported.
    if (avrdude.isEmpty()) {
        showResult(false, QStringLiteral("avrdude が見つかりません。\n"
                                         "sudo apt-get install avrdude で入れてください。"));
        return;
    }
    if (hex.isEmpty()) {
        showResult(false, QStringLiteral("ファームウェア zekoboard.hex が見つかりません。"));
        return;
    }
    if (ports.isEmpty()) {
        showResult(false, TransferText::NoBoardToFlash());
        return;
    }
    // Only the first candidate port is tried.
    text_->setText(QStringLiteral("%1 にファームウェアを書き込んでいます…").arg(ports.first()));
    bar_->setRange(0, 0);
    auto* process = new QProcess(this);
    // Merging the channels lets avrdude's stderr lines reach the pane too.
    process->setProcessChannelMode(QProcess::MergedChannels);
    connect(process, &QProcess::readyRead, this,
            [this, process] { appendToolOutput(QString::fromLocal8Bit(process->readAll())); });
    connect(process, &QProcess::finished, this,
            [this, process](int code, QProcess::ExitStatus status) {
                // Reading once more here picks up output that readyRead did not deliver before the
                // exit.
                appendToolOutput(QString::fromLocal8Bit(process->readAll()));
                bar_->setRange(0, 1);
                if (status == QProcess::NormalExit && code == 0) {
                    showResult(true, QStringLiteral("ファームウェアを書き込みました。"));
                    return;
                }
                showResult(false, QStringLiteral("ファームウェアを書き込めませんでした。\n"
                                                 "ボードがつながっているか確かめてください。"
                                                 "avrdude の出力は下のとおりです。"));
            });
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a failure to start gets its own message here; other errors produce none in this
        // handler.
        if (error == QProcess::FailedToStart)
            showResult(false, QStringLiteral("avrdude を起動できませんでした。"));
    });
    process->start(avrdude, Flash::AvrdudeArguments(ports.first(), hex));
}
