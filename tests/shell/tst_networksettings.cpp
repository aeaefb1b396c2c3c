// The network settings dialog: what it writes to the pupil's own settings and what it leaves
// to the school's file.
#include "editor/Dispatcher.h"
#include "interpreter/Interpreter.h"
#include "interpreter/VirtualClock.h"
#include "model/ClassFolder.h"
#include "model/ClassNames.h"
#include "model/StringTable.h"
#include "platform/core/Messages.h"
#include "platform/core/SimulatedBoard.h"
#include "shell/ClassFolders.h"
#include "shell/HelpViewer.h"
#include "shell/SplashPicture.h"
#include "shell/frmMain.h"
#include "shell/frmMenu.h"
#include "shell/frmNetworkSettings.h"
#include "shell/frmSplash.h"
#include "tests/WindowControls.h"
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

class tst_networksettings : public QObject {
    Q_OBJECT
private slots:
    void networkSettingsWriteTheUsersOwn();
    void networkSettingsLeaveTheSchoolsFile();
};

// The pupil types the server, port, name and class password (masked) and confirms: they land
// in the user's settings. Opened again, the password is not filled in, and an empty field
// keeps it; Cancel changes nothing.
void tst_networksettings::networkSettingsWriteTheUsersOwn() {
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    const auto stored = [](const QString& key) {
        return QSettings(QStringLiteral("zeko"), QStringLiteral("zeko"))
            .value(QStringLiteral("network/") + key)
            .toString();
    };
    {
        frmNetworkSettings dialog;
        dialog.show();
        QCOMPARE(dialog.port()->value(), 1883);
        QCOMPARE(dialog.password()->echoMode(), QLineEdit::Password);
        QTest::keyClicks(dialog.server(), QStringLiteral("127.0.0.1"));
        dialog.port()->setValue(1884);
        dialog.userName()->setText(QStringLiteral("はなこ"));
        QTest::keyClicks(dialog.password(), QStringLiteral("himitsu"));
        QTest::keyClick(dialog.password(), Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QCOMPARE(stored(QStringLiteral("ip_address")), QStringLiteral("127.0.0.1"));
    QCOMPARE(stored(QStringLiteral("port")), QStringLiteral("1884"));
    QCOMPARE(stored(QStringLiteral("user_name")), QStringLiteral("はなこ"));
    QCOMPARE(stored(QStringLiteral("class_password")), QStringLiteral("himitsu"));
    {
        frmNetworkSettings dialog;
        dialog.show();
        QCOMPARE(dialog.server()->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(dialog.port()->value(), 1884);
        QCOMPARE(dialog.password()->text(), QString());
        dialog.server()->setText(QStringLiteral("127.0.0.2"));
        dialog.reject();
    }
    QCOMPARE(stored(QStringLiteral("ip_address")), QStringLiteral("127.0.0.1"));
    {
        frmNetworkSettings dialog;
        dialog.show();
        dialog.userName()->clear();
        QTest::keyClick(dialog.server(), Qt::Key_Return);
    }
    QCOMPARE(stored(QStringLiteral("class_password")), QStringLiteral("himitsu"));
    QCOMPARE(stored(QStringLiteral("user_name")), QString());
}

// The school's file gives the server and the port; the pupil changes only the name. The pupil's
// own file then holds the name alone, so a later change of the school's file still reaches the
// pupil. The dialog says what the name is for.
void tst_networksettings::networkSettingsLeaveTheSchoolsFile() {
    QTemporaryDir user;
    QTemporaryDir school;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, user.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, school.path());
    const auto setSchool = [](const QString& address) {
        QSettings s(QSettings::SystemScope, QStringLiteral("zeko"), QStringLiteral("zeko"));
        s.setValue(QStringLiteral("network/ip_address"), address);
        s.setValue(QStringLiteral("network/port"), QStringLiteral("1884"));
    };
    setSchool(QStringLiteral("10.0.0.1"));
    {
        frmNetworkSettings dialog;
        dialog.show();
        QCOMPARE(dialog.server()->text(), QStringLiteral("10.0.0.1"));
        QCOMPARE(dialog.port()->value(), 1884);
        dialog.userName()->setText(QStringLiteral("はなこ"));
        dialog.accept();
    }
    QSettings own(QSettings::UserScope, QStringLiteral("zeko"), QStringLiteral("zeko"));
    own.setFallbacksEnabled(false);
    QCOMPARE(own.allKeys(), QStringList{QStringLiteral("network/user_name")});
    setSchool(QStringLiteral("10.0.0.2"));
    QSettings merged(QStringLiteral("zeko"), QStringLiteral("zeko"));
    QCOMPARE(merged.value(QStringLiteral("network/ip_address")).toString(),
             QStringLiteral("10.0.0.2"));
    QCOMPARE(merged.value(QStringLiteral("network/user_name")).toString(),
             QStringLiteral("はなこ"));
    frmNetworkSettings dialog;
    const QLabel* note = dialog.findChild<QLabel*>(QStringLiteral("lblUserNameNote"));
    QVERIFY(note && note->text().contains(QStringLiteral("送ったプログラム")));
}

QTEST_MAIN(tst_networksettings)
#include "tst_networksettings.moc"
