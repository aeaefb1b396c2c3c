#pragma once
// The main window's network link against a real broker, written once for the tests that drive
// it: the window's own MQTT client, a classroom console relaying, and a second pupil sending.
// The dialogs that open meanwhile are answered from inside their event loops, as a pupil would.
#include "editor/Dispatcher.h"
#include "editor/Workbench.h"
#include "files/FileOperations.h"
#include "interpreter/VirtualClock.h"
#include "model/ProgramFile.h"
#include "model/ProgramStore.h"
#include "model/ProgramView.h"
#include "network/NetworkLink.h"
#include "network/net/ClassProtocol.h"
#include "network/net/ClassroomConsole.h"
#include "network/net/MqttNetworkClient.h"
#include "platform/FileWindow.h"
#include "platform/ListBoxEx.h"
#include "platform/core/Messages.h"
#include "platform/core/SimulatedBoard.h"
#include "platform/frmMessage.h"
#include "shell/frmMain.h"
#include "tests/WindowControls.h"
#include "tests/network/broker_helper.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

// A run that waits for what the network brings is stopped after this much real time, so that a
// test that would wait for ever ends; what the run saw is then checked.
inline constexpr qint64 HangMs = 60000;

inline const QString NoProgram = QStringLiteral("プログラムを記入してください。");
inline const QString NoNetwork = QStringLiteral("先生がネットワークを閉じています。");
inline const QString NoNetworkBox = QStringLiteral("現在ネットワークは使用できません。\r\n");
inline const QString ServerEnded = QStringLiteral("サーバが終了しました。");
inline const QString NotConnected = QStringLiteral("サーバにつながっていません。");
inline const QString NoServer = QStringLiteral("ネットワークのサーバが設定されていません。");
inline const QString NoMyCommand = QStringLiteral("マイ命令は、ネットワークでは送信できません。");
inline const QString BaseCaption = QStringLiteral("ゼコ君 for Windows 95/98 Version 4.41 ");
// Lamp 1 blinks until the run is stopped.
inline const QStringList Blinking{QStringLiteral("出力  1  ON"), QStringLiteral("時間  0.5  秒"),
                                  QStringLiteral("出力  1  OFF"), QStringLiteral("時間  0.5  秒"),
                                  QStringLiteral("飛べ  1 行へ")};

// The notice of classmates' programs waiting: its text while shown, else "".
inline QString ReceivedNotice(const frmMain& main) {
    const auto* notice = main.findChild<QPushButton*>(QStringLiteral("cmdReceived"));
    return notice && notice->isVisible() ? notice->text() : QString();
}

// The pupil opens the notice: the oldest classmate's program is asked about.
inline void OpenNotice(frmMain& main) {
    QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("cmdReceived")), Qt::LeftButton);
}

// A label's text as one line: a narrow label puts the state on a line of its own.
inline QString OneLine(const QLabel* label) {
    return label->text().replace(u'\n', u' ');
}

inline QByteArray Cp932(const QString& text) {
    QStringEncoder encoder("cp932");
    return encoder.encode(text);
}

// Answers what opens while a program arrives: the received-program dialog with the next key
// of its list, the save window with a name ("" cancels). Runs inside every nested loop.
class Pupil : public QObject {
public:
    explicit Pupil(frmMain& main) : main_(main) {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] { look(); });
        timer_.start();
    }

    QList<Qt::Key> dialogKeys;      // one per received-program dialog
    int patienceTicks = 500;        // ticks of 10 ms with no key left before a dialog is ended
    std::function<bool()> holdKeys; // while it says so, the keys wait
    int mostOpen = 0;               // the most received-program dialogs seen open at once
    QStringList chosenTitles;       // each dialog's caption when its key was pressed
    QString saveAs;
    QStringList prompts;        // the prompts of the dialogs seen
    QList<bool> runningAtSight; // whether a run was on when each dialog was seen
    QList<bool> enabledAtSight; // whether each dialog could take input
    int saveWindows = 0;
    bool saveWindowEnabled = false;
    bool loadWindowOpenDuringSave = false;

private:
    void look() {
        QList<frmMessage*> dialogs = main_.findChildren<frmMessage*>();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* own = qobject_cast<frmMessage*>(top); own && !dialogs.contains(own))
                dialogs.append(own);
        mostOpen =
            std::max<int>(mostOpen, std::count_if(dialogs.begin(), dialogs.end(),
                                                  [](QWidget* d) { return d->isVisible(); }));
        for (frmMessage* dialog : dialogs) {
            if (!dialog->isVisible())
                continue;
            if (!dialog->property("seen").toBool()) {
                dialog->setProperty("seen", true);
                prompts.append(dialog->lblInput->text());
                runningAtSight.append(main_.workbench().session().RunActive);
                enabledAtSight.append(dialog->isEnabled());
            }
            if (dialogKeys.isEmpty() || (holdKeys && holdKeys())) {
                // Nothing left to press: after five seconds end the test's wait, not a choice.
                if (++idleTicks_ > patienceTicks)
                    dialog->done(QDialog::Rejected);
                return;
            }
            chosenTitles.append(dialog->windowTitle());
            // The key, pressed and released, goes to the focused button; the dialog must see
            // it first. F2, F3 and Esc act on their release.
            QTest::keyClick(dialog->cmdQuestion[1], dialogKeys.takeFirst());
            return;
        }
        FileWindow* window = main_.fileWindow();
        if (window && window->isShowing() && window->windowTitle() == QStringLiteral("保存") &&
            !window->property("seen").toBool()) {
            window->setProperty("seen", true);
            ++saveWindows;
            saveWindowEnabled = window->isEnabled();
            window->nameEdit()->setText(saveAs);
            if (saveAs.isEmpty())
                window->reject();
            else
                window->accept();
        }
    }

    frmMain& main_;
    QTimer timer_;
    int idleTicks_ = 0;
};

// One class: the console, the pupil's main window with its real client, and another pupil.
struct Room {
    RecordingMessages messages;
    SimulatedBoard board;
    std::unique_ptr<frmMain> main;
    MqttNetworkClient* client = nullptr;
    std::unique_ptr<ClassroomConsole> console;
    std::unique_ptr<MqttNetworkClient> taro;
    std::unique_ptr<QSignalSpy> taroPrograms;
};

Q_DECLARE_METATYPE(Messages::Icon)

// The broker, the folder and the rooms of a test program; a test class takes it as its base
// and starts it from its initTestCase.
class NetworkLinkTest : public QObject {
protected:
    // The window's own client reads the server from the settings: none unless a test sets it.
    void startBroker();
    std::unique_ptr<ClassroomConsole> console(int classNumber, const QString& description);
    // realBoxes: the window shows its own message boxes instead of recording them.
    std::unique_ptr<Room> room(int classNumber, bool open, const QString& description = {},
                               bool realBoxes = false);

    TestBroker broker_;
    QTemporaryDir dir_;
};
