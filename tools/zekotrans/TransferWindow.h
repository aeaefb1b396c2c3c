#pragma once
#include <QDialog>

class QLabel;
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
    // Writes the firmware with avrdude.
    void flash(const QString& port);

    bool succeeded() const { return ok_; }

private:
    void showResult(bool ok, const QString& message);

    QLabel* text_;
    QProgressBar* bar_;
    QPushButton* close_;
    bool ok_ = false;
};
