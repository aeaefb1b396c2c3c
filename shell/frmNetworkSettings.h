#pragma once
#include <QDialog>

class QLineEdit;
class QSpinBox;

// "ネットワークの設定": the class server, its port, the name shown with the programs the pupil
// sends, and the class password. It writes the user's own settings; the password is typed
// masked, never filled in, and left as it was when the field stays empty.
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
    QLineEdit* server_;
    QSpinBox* port_;
    QLineEdit* userName_;
    QLineEdit* password_;
};
