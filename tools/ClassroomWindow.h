#pragma once
#include "network/net/ClassroomConsole.h"
#include "tools/BrokerSetup.h"
#include <QProcess>
#include <QWidget>
#include <memory>

class ListBoxEx;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

// The teacher's class server window: log in and pick the class, connect to a class server or
// make this computer one, see who is present and what was handed in, and steer the class.
class ClassroomWindow : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString brokerFolder = BrokerSetup::DefaultFolder();
        QString dataFolder; // received programs go to <dataFolder>/receivedNN
    };
    explicit ClassroomWindow(const Options& options, QWidget* parent = nullptr);
    ~ClassroomWindow() override;

    // "接続する": the console logs in to the server at the address and port given.
    void connectToServer();
    // "このパソコンをクラスサーバにする": makes the logins on first use, writes the broker's
    // configuration and runs mosquitto, then connects to it.
    void startOwnServer();
    // Ends the console (999) and the broker this window started.
    void shutDown();
    // Writes a zeko.conf for every pupil account; false (and said why) when not.
    bool writePupilSettings(const QString& path);

    ClassroomConsole* console() const { return console_.get(); }
    const QProcess& broker() const { return broker_; }
    QString receivedFolder() const;

    QComboBox* cboClass = nullptr;
    QLineEdit* txtTeacher = nullptr;
    QLineEdit* txtPassword = nullptr;
    QLineEdit* txtClassPassword = nullptr;
    QLineEdit* txtDescription = nullptr;
    QLineEdit* txtHost = nullptr;
    QSpinBox* spnPort = nullptr;
    QLineEdit* txtListen = nullptr;
    QPushButton* cmdConnect = nullptr;
    QPushButton* cmdOwnServer = nullptr;
    QLabel* lblServer = nullptr;
    QTreeWidget* lstPupils = nullptr;
    QTreeWidget* lstReceived = nullptr;
    ListBoxEx* lstPreview = nullptr;
    QLabel* lblFolder = nullptr;
    QPushButton* cmdOpenFolder = nullptr;
    QPushButton* cmdNetwork = nullptr;
    QCheckBox* chkRelay = nullptr;
    QLineEdit* txtComment = nullptr;
    QPushButton* cmdSend = nullptr;
    QPushButton* cmdAnnounce = nullptr;
    QPushButton* cmdPupilSettings = nullptr;
    QPushButton* cmdQuit = nullptr;
    QPlainTextEdit* txtLog = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void startConsole(const QString& host, int port);
    void dropConsole();
    void log(const QString& line);
    void showState();
    void refreshPupils();
    void addReceived(const QDateTime& when, const QString& name, const QStringList& lines,
                     const QString& path);
    void showPreview();
    void complain(const QString& text);

    Options options_;
    std::unique_ptr<ClassroomConsole> console_;
    QProcess broker_;
    QString listening_; // where the broker this window started listens
};
