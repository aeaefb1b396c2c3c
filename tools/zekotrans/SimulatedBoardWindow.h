#pragma once
#include <QWidget>

class QLabel;
class QPushButton;
class SimulatedArduino;

// The simulated board on the screen, large enough for a projector: the eight output lamps, the
// input button (a click switches it, as on the main window's simulated board) and the reset
// button that starts the stored program.
class SimulatedBoardWindow : public QWidget {
    Q_OBJECT
public:
    explicit SimulatedBoardWindow(SimulatedArduino& board, QWidget* parent = nullptr);

    bool lampLit(int output) const { return (word_ >> output) & 1; }
    QPushButton* inputButton() const { return input_; }
    QPushButton* resetButton() const { return reset_; }
    QPushButton* closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF lampRect(int output) const;

    SimulatedArduino& board_;
    quint8 word_ = 0;
    QPushButton* input_;
    QPushButton* reset_;
    QPushButton* close_;
    QLabel* status_;
};
