#pragma once
#include "network/net/ClassroomConsole.h"
#include "tools/BrokerProcess.h"
#include "tools/BrokerSetup.h"
#include "tools/grading/ClassGrades.h"
#include <QHash>
#include <QWidget>
#include <memory>

class ClassPicturesWriter;
class HandInPreview;
class ListBoxEx;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressDialog;
class QPushButton;
class QSettings;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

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

    // "サーバに接続する": once the server at the address and port given has shown itself a
    // class server (it refuses connections without a login), the console logs in to it.
    void connectToServer();
    // "このパソコンをクラスサーバにする": makes the logins on first use, checks that the port is
    // free, writes the broker's configuration and runs mosquitto, then connects to it through
    // the teacher's own socket.
    void startOwnServer();
    // "接続をやめる": ends the console (999) and the broker this window started, after asking
    // when pupils are connected; false when the teacher chose to go on.
    bool stopServing();
    // Ends the console (999) and the broker this window started, without asking.
    void shutDown();
    // Writes a zeko.conf for every pupil account, readable by all, with the address and port
    // the pupils connect to (and, for a class without a roster, the class password); false
    // (and said why) when not.
    bool writePupilSettings(const QString& path);
    // The address the pupils' computers connect to: the listening address when it is one,
    // else the teacher's choice among this computer's addresses; the server's address when
    // this window connects to another computer.
    QString pupilAddress() const;
    int pupilPort() const;

    ClassroomConsole* console() const { return console_.get(); }
    const QProcess& broker() const { return broker_.process(); }
    QString receivedFolder() const;
    const ClassGrades& grades() const { return grades_; }
    // Checks every pupil's newest hand-in again against the assignment set in the window;
    // false (and said why) when its seconds, presses or model are wrong.
    bool applyAssignment();
    // Writes the list for the grade book; false (and said why) when it cannot be written.
    bool saveList(const QString& path);
    // What "一覧を保存..." proposes: the class and the day, "３組_2026-12-14.csv".
    QString ListFileName() const;
    // Opens the selected hand-in in the crossing simulator, with the presses of the check.
    void openInSimulator();
    // Starts writing every pupil's flowchart and timing chart into folder, in the background
    // with "中止" (the writer's finished() says how many pupils' were written); false when a
    // writing already goes on.
    bool savePictures(const QString& folder);
    ClassPicturesWriter* picturesWriter() const { return pictures_; }

    QComboBox* cboClass = nullptr;
    QLineEdit* txtTeacher = nullptr;
    QLineEdit* txtPassword = nullptr;
    QLineEdit* txtClassPassword = nullptr;
    QLineEdit* txtDescription = nullptr;
    QPushButton* cmdRoster = nullptr; // "名簿..."
    QLineEdit* txtHost = nullptr;
    QSpinBox* spnPort = nullptr;
    QLineEdit* txtListen = nullptr;
    QComboBox* cboPupilAddress = nullptr;
    QPushButton* cmdConnect = nullptr;
    QPushButton* cmdOwnServer = nullptr;
    QPushButton* cmdDisconnect = nullptr;
    QLabel* lblServer = nullptr;
    QLabel* lblPupilAddress = nullptr;
    QTreeWidget* lstPupils = nullptr;
    QTreeWidget* lstReceived = nullptr;
    ListBoxEx* lstPreview = nullptr;
    HandInPreview* picPreview = nullptr; // the selected hand-in's flowchart and timing chart
    QComboBox* cboAssignment = nullptr; // "課題なし", "交差点信号機", "時間で比べる"
    QLineEdit* txtModel = nullptr;      // the model program's path
    QPushButton* cmdModel = nullptr;
    QSpinBox* spnSeconds = nullptr;
    QLineEdit* txtPresses = nullptr; // the button's presses, seconds with commas
    QPushButton* cmdSaveList = nullptr;
    QPushButton* cmdOpenSimulator = nullptr;
    QPushButton* cmdSavePictures = nullptr;
    QProgressDialog* dlgPictures = nullptr; // while the pictures are written: how far, "中止"
    QLabel* lblFolder = nullptr;
    QPushButton* cmdOpenFolder = nullptr;
    QPushButton* cmdNetwork = nullptr;
    QCheckBox* chkRelay = nullptr;
    QLineEdit* txtComment = nullptr;
    QPushButton* cmdSend = nullptr;
    QPushButton* cmdSendBack = nullptr;
    QPushButton* cmdAnnounce = nullptr;
    QPushButton* cmdPupilSettings = nullptr;
    QPushButton* cmdQuit = nullptr;
    QPlainTextEdit* txtLog = nullptr;
    QCheckBox* chkDetails = nullptr;
    QPlainTextEdit* txtDetails = nullptr; // the broker's own lines, behind "詳しく"

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    static QSettings Settings();
    // The window's parts, built once.
    QWidget* makeLoginBox();
    QWidget* makeServerBox();
    QWidget* makePupilsBox();
    QWidget* makeReceivedBox();
    void addControls(QVBoxLayout* all);
    void connectControls();

    bool busy() const;
    bool portIsFree(const QString& address, int port);
    QString prepareServer(BrokerSetup& setup, const QString& address, int port);
    void startConsole(const QString& host, int port);
    void dropConsole();
    // The network's state is kept with its class and time; a window started again within the
    // lesson offers to open it as before.
    void rememberNetwork(bool open);
    void offerNetworkAsBefore();
    void log(const QString& line);
    void showState();
    void refreshPupils();
    void listAddresses();
    void loadReceived();
    void addReceived(const QDateTime& when, const QString& key, const QString& name,
                     const QStringList& lines, const QString& path);
    QHBoxLayout* makeAssignmentRow();
    void listHandIn(const QString& key);
    // A pupil's row out of the list (a new one for a new pupil), and back in on top, shown.
    QTreeWidgetItem* takeRow(const QString& key);
    void putOnTop(QTreeWidgetItem* item, const QString& key);
    void showHandIn(const QString& key);
    void showPreview();
    void sendBack();
    void openFolder();
    void complain(const QString& text);
    // "名簿...": the roster of the class chosen.
    void editRoster();
    bool confirmEnd();
    void picturesSaved(int saved, const QStringList& notes, const QStringList& failed,
                       bool cancelled);

    Options options_;
    std::unique_ptr<ClassroomConsole> console_;
    // A connection without a login: a class server refuses it, any other broker takes it.
    std::unique_ptr<MqttSession> probe_;
    BrokerProcess broker_;
    QHash<QString, QString> present_; // the pupils last listed: client id, name
    ClassGrades grades_;
    QHash<QString, QTreeWidgetItem*> items_; // the received list's rows, by pupil's key
    bool toldNoRoster_ = false;              // what a class login cannot promise, said once
    ClassPicturesWriter* pictures_ = nullptr;
    QString picturesFolder_;
    bool openedBefore_ = false; // the network was open before this window started
};
