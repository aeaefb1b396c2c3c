#pragma once
#include <QDialog>
#include <QSet>
#include <QString>
#include <array>

class QLabel;
class QPushButton;
class Messages;

// "ファイルを受信しました": asks the pupil what to do with a program that came over the
// network, show it now (0) or save it (1). One dialog per received program.
class frmMessage : public QDialog {
    Q_OBJECT
public:
    explicit frmMessage(Messages& messages, QWidget* parent = nullptr);

    // Shows the prompt (a CR LF breaks the line) modally over owner; the pupil's answer.
    int Message(const QString& prompt, QWidget* owner);
    // 0 show now, 1 save; set only by a confirmed choice.
    int Answer = 0;

    QLabel* lblInput = nullptr;
    std::array<QPushButton*, 2> cmdQuestion{};

public slots:
    void cmdQuestion_Click(int index);
    // Esc and the window manager's close answer with the choice that keeps the program being
    // edited: save.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void pressKey(const QKeyEvent* event);
    bool releaseKey(const QKeyEvent* event);

    Messages& messages_;
    bool choosing_ = false; // a choice is being confirmed; it may close the dialog
    // The keys pressed while this dialog showed. A key answers on its release only when its
    // press came here too: the release of a key that closed the window before is no answer.
    QSet<int> pressed_;
};
