#pragma once
#include <QDialog>

class QLineEdit;
class QSpinBox;

// "ネットワークの設定": the class server, its port, the name shown with the programs the pupil
// sends, and the class password. It writes to the user's own settings only the fields the
// pupil changed, so that the rest keeps following the computer-wide file; the password is
// typed masked, never filled in, and left as it was when the field stays empty.
class frmNetworkSettings : public QDialog {
    Q_OBJECT
public:
    explicit frmNetworkSettings(QWidget* parent = nullptr);

    QLineEdit* server() const { return server_; }
    QSpinBox* port() const { return port_; }
    QLineEdit* userName() const { return userName_; }
    QLineEdit* password() const { return password_; }

    void accept() override;

private:
    // What the fields showed when the dialog opened.
    QString shownServer_;
    int shownPort_ = 0;
    QString shownName_;
    QLineEdit* server_;
    QSpinBox* port_;
    QLineEdit* userName_;
    QLineEdit* password_;
};
