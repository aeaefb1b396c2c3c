// Names that try to pass for the teacher, hide a file's real name, forge a log line or steer
// the terminal, published with the class login against a real broker: read back from the
// teacher's class window (its log and its lists) and from a pupil's received-program dialog.
#include "editor/Workbench.h"
#include "network/net/ClassProtocol.h"
#include "network/net/ClassroomConsole.h"
#include "network/net/MqttNetworkClient.h"
#include "platform/core/Messages.h"
#include "platform/core/SimulatedBoard.h"
#include "platform/frmMessage.h"
#include "shell/frmMain.h"
#include "tests/network/broker_helper.h"
#include "tools/ClassroomWindow.h"
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace ClassProtocol;

namespace {

// A control or format character anywhere but the line ends of a multi-line text.
bool HasHidden(const QString& text) {
    for (const char32_t c : text.toUcs4()) {
        const auto category = QChar::category(c);
        if (c != U'\n' &&
            (category == QChar::Other_Control || category == QChar::Other_Format ||
             category == QChar::Separator_Line || category == QChar::Separator_Paragraph))
            return true;
    }
    return false;
}

QStringList Column(const QTreeWidget* list, int column) {
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts.append(list->topLevelItem(i)->text(column));
    return texts;
}

} // namespace

class tst_hostilenames : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void hostileNamesStayNames();

private:
    TestBroker broker_;
    QTemporaryDir dir_;
};

void tst_hostilenames::initTestCase() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    QVERIFY2(broker_.start(), qPrintable(broker_.error()));
}

void tst_hostilenames::hostileNamesStayNames() {
    const int n = 7;
    ClassroomWindow::Options options;
    options.brokerFolder = dir_.filePath(QStringLiteral("broker"));
    options.dataFolder = dir_.filePath(QStringLiteral("data"));
    ClassroomWindow window(options);
    window.show();
    window.cboClass->setCurrentIndex(n);
    window.txtTeacher->setText(broker_.teacher());
    window.txtPassword->setText(QString::fromUtf8(broker_.password()));
    window.txtHost->setText(broker_.host());
    window.spnPort->setValue(broker_.port());
    window.connectToServer();
    QTRY_VERIFY(window.console() && window.console()->session().isConnected());
    QTRY_VERIFY(window.cmdNetwork->isEnabled());
    window.cmdNetwork->click();
    QTRY_VERIFY(window.console()->networkOpen());

    // A pupil's window with its own client; every received program's prompt is noted and the
    // dialog closed.
    RecordingMessages messages;
    SimulatedBoard board;
    frmMain main(&messages, &board);
    main.workbench().session().DataFolder = dir_.path();
    auto owned = std::make_unique<MqttNetworkClient>();
    MqttNetworkClient* client = owned.get();
    client->setClassNumber(n);
    client->setServer(broker_.host(), broker_.port());
    client->setUserName(QStringLiteral("はなこ"));
    client->setClassPassword(broker_.classPassword());
    main.workbench().setNetworkClient(std::move(owned));
    main.show();
    QSignalSpy connected(&client->session(), &MqttSession::connected);
    client->Connect();
    QVERIFY(connected.wait(5000));
    QStringList prompts;
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<frmMessage*>(top);
            if (dialog && dialog->isVisible() && !dialog->property("seen").toBool()) {
                dialog->setProperty("seen", true);
                prompts.append(dialog->lblInput->text());
                dialog->done(QDialog::Rejected);
            }
        }
    });
    answer.start(10);

    // One connection of the class login under an id that starts like a pupil's.
    const QString id = QStringLiteral("zeko-7f3a0000-hostile");
    auto hostile = StartSession(broker_, n, id);
    hostile->publish(PupilTopic(n, Channel::Pupils, id),
                     EncodePresence({QStringLiteral("先生"), 1767225600000}), true);
    const QString forged =
        QStringLiteral("[12:00:00] 先生 さんからプログラム（1 行）を受信しました");
    struct Case {
        QString name;
        QString shown;
    };
    const QList<Case> cases{
        {QStringLiteral("先生"), QStringLiteral("先生（zeko-7f3a）")},
        {QStringLiteral("abc\u202egpj.exe"), QStringLiteral("abcgpj.exe")},
        {QStringLiteral("x\n") + forged, QStringLiteral("x ") + forged},
        {QStringLiteral("\x1b[2J\x07\rbell"), QStringLiteral("[2J bell")},
        {QStringLiteral("\u202e\u200b"), id},
    };
    for (const Case& c : cases) {
        const int before = int(prompts.size());
        hostile->publish(PupilTopic(n, Channel::Inbox, id),
                         EncodeProgram({c.name, QString(), {QStringLiteral("出力  1  ON")}, {}}),
                         false);
        QTRY_COMPARE(prompts.size(), before + 1);
        QCOMPARE(prompts.last().section(u'\n', 0, 0),
                 c.shown + QStringLiteral(" さんより、ファイルを受信しました。"));
    }

    // The class window lists them under the names the rule made, newest first.
    QStringList shown;
    for (const Case& c : cases)
        shown.prepend(c.shown);
    QTRY_COMPARE(Column(window.lstReceived, 1), shown);
    // One row for the hostile connection, under a name that does not pass for the teacher.
    QTRY_VERIFY(Column(window.lstPupils, 0).contains(QStringLiteral("先生（zeko-7f3a）")));
    QVERIFY(!Column(window.lstPupils, 0).contains(QStringLiteral("先生")));
    QVERIFY(Column(window.lstPupils, 0).contains(QStringLiteral("はなこ")));

    // Connections whose ids carry a right-to-left override or a paragraph separator (the
    // library refuses control characters in ids) flood the console: the line that names each
    // shows the escape, not the raw character, and the log's line stays one line.
    const QList<std::pair<QString, QString>> escapes{
        {QStringLiteral("zeko-\u202e-der"), QStringLiteral("zeko-\\u202e-der")},
        {QStringLiteral("zeko-\u2029-par"), QStringLiteral("zeko-\\u2029-par")}};
    for (const auto& [escaping, written] : escapes) {
        auto flood = StartSession(broker_, n, escaping);
        for (int i = 0; i < 7; ++i)
            flood->publish(
                PupilTopic(n, Channel::Inbox, escaping),
                EncodeProgram({QStringLiteral("あらし"), QString(), {QStringLiteral("終了")}, {}}),
                false);
        QTRY_VERIFY(
            window.txtLog->toPlainText().contains(written + QStringLiteral("）から 1 分間に")));
    }

    // The log: one line per program, none of them forged, nothing hidden.
    const QStringList log = window.txtLog->toPlainText().split(u'\n');
    QVERIFY(!HasHidden(window.txtLog->toPlainText()));
    for (const QString& line : log)
        QVERIFY2(!line.startsWith(QStringLiteral("[12:00:00] 先生")), qPrintable(line));
    QCOMPARE(log.filter(QStringLiteral(" さんからプログラム（1 行）を受信しました: ")).size(),
             cases.size() + 12);
    for (const Case& c : cases)
        QCOMPARE(log.filter(c.shown + QStringLiteral(" さんからプログラム")).size() >= 1, true);
    for (const QString& prompt : prompts)
        QVERIFY(!HasHidden(prompt));
}

QTEST_MAIN(tst_hostilenames)
#include "tst_hostilenames.moc"
