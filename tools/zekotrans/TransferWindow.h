#pragma once
#include "platform/core/Microbit.h"
#include <QDialog>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QProcess;

// The small window of zekotrans: what it is doing, a progress bar, and the result.
class TransferWindow : public QDialog {
    Q_OBJECT
public:
    explicit TransferWindow(QWidget* parent = nullptr);

    // Reads and checks the program file, then transfers it; a program the board cannot run
    // is never sent.
    void transfer(const QString& path, const QString& port);
    // Writes the firmware: onto a micro:bit's drive when one is mounted and no port is named,
    // else with avrdude.
    void flash(const QString& port);

    bool succeeded() const { return ok_; }
    // Shown when no board answered a transfer: the board simulated on the screen takes it.
    QPushButton* simulateButton() const { return simulate_; }
    QString resultText() const;
    // avrdude's own lines, in full.
    QPlainTextEdit* toolOutput() const { return output_; }

    // Where the serial ports are looked for when none is named.
    QString deviceFolder = QStringLiteral("/dev");
    // The mounted MICROBIT drives (tests: folders of their own).
    std::function<QStringList()> microbitDrives = Microbit::MountedDrives;

signals:
    // "画面のボードに転送": the program of the last transfer, for the simulated board.
    void simulateRequested(const QString& path);

private:
    void showResult(bool ok, const QString& message);
    void flashMicrobit(const QString& drive);
    // Shows avrdude's lines as they come: the window grows to fit them, up to most of the
    // screen, and scrolls beyond.
    void appendToolOutput(const QString& text);

    QLabel* text_;
    QProgressBar* bar_;
    QPlainTextEdit* output_;
    QPushButton* close_;
    QPushButton* simulate_;
    QString path_; // the program of the last transfer
    bool ok_ = false;
};
