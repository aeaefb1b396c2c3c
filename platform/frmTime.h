#pragma once
#include <QDialog>
#include <QString>
#include <array>

class QKeyEvent;
class QLabel;
class QPushButton;
class Messages;

// The free-time dialog "時間自由": a keypad on which the pupil enters a wait of any length in
// seconds. The caller reads Interval once the dialog has closed.
class frmTime : public QDialog {
    Q_OBJECT
public:
    explicit frmTime(Messages& messages, QWidget* parent = nullptr);

    // Shows a fresh dialog modally, centred on parent, and returns its Interval.
    static QString ShowInterval(Messages& messages, QWidget* parent = nullptr);

    // The accepted time with exactly one decimal ("12.5", "7.0"); empty when the pupil gave up.
    const QString& Interval() const { return interval_; }

    // The display's digits as seconds, rounded to one decimal with halves upward.
    static QString FormatInterval(const QString& display);

    QLabel* lblTime = nullptr;
    std::array<QLabel*, 1> lblComment{};
    std::array<QPushButton*, 10> cmdTime{};
    QPushButton* cmdClare = nullptr;
    QPushButton* cmdCanma = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCansel = nullptr;

public slots:
    void cmdTime_Click(int index);
    void cmdOK_Click();
    // Esc, "キャンセル" and the close box: no time is handed back.
    void CancelInterval();
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPushButton* keypadButton(const QString& caption, const QColor& rowColour);
    bool typeKey(const QKeyEvent* event);
    void appendDigit(QChar digit);
    void appendPoint();
    void clearDisplay();
    void focusOkAfterMouseClick();

    Messages& messages_;
    QString interval_;
    bool releasedByMouse_ = false; // the click under way comes from the mouse
};
