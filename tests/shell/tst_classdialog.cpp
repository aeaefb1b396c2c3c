// The class dialog, offscreen: its layout, the class it proposes, the ways to confirm it, and
// the network settings its OK step moves.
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
#include "tests/shell/classfolder_helper.h"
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

// Most slots build a frmMenu over a fresh AppFolderFixture, a RecordingHost and a settings file in
// their own temporary folder, so no slot sees another's choices; the layout slot alone passes no
// settings and the system temporary folder.
class tst_classdialog : public QObject {
    Q_OBJECT
private slots:
    void networkSettings_data();
    void networkSettings();
    void confirmByButtonEnterOrDoubleClick_data();
    void confirmByButtonEnterOrDoubleClick();
    void escapeDoesNotCloseTheClassDialog();
    void classDialogProposesTheLastClass();
    void classDialogLayout_data();
    void classDialogLayout();
};

// Each before row gives four values in the order of the keys array below; after gives the expected
// network/ip_address and network/port, where an empty string means the key is absent, since
// toString of a missing value is empty. In every row, connect follows show only when both after
// values are set.
void tst_classdialog::networkSettings_data() {
    // Values as "network ip, network port, netwoek ip, netwoek port"; "-" is absent.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("oldSectionKept");
    QTest::addColumn<bool>("connects");
    // With only the old address, it reaches network/ip_address, the netwoek section stays, and no
    // connection is asked for.
    QTest::newRow("only the old address")
        << QStringList{"-", "-", "10.0.0.5", "-"} << QStringList{"10.0.0.5", ""} << true << false;
    // An address already in network is not overwritten by the old one, and the old section still
    // stays.
    QTest::newRow("old address, network has one") << QStringList{"10.0.0.1", "-", "10.0.0.5", "-"}
                                                  << QStringList{"10.0.0.1", ""} << true << false;
    // With both old values and nothing in network, both move, the netwoek section is removed, and
    // the host is told to connect.
    QTest::newRow("both old values move") << QStringList{"-", "-", "10.0.0.5", "1883"}
                                          << QStringList{"10.0.0.5", "1883"} << false << true;
    // When both sections are full, the network values are kept unchanged while the old section is
    // still removed.
    QTest::newRow("both sections set: network wins")
        << QStringList{"10.0.0.1", "8883", "10.0.0.5", "1883"} << QStringList{"10.0.0.1", "8883"}
        << false << true;
    // An old port alone moves to network/port and its section goes, but with no address nothing
    // connects.
    QTest::newRow("old port only")
        << QStringList{"-", "-", "-", "1883"} << QStringList{"", "1883"} << false << false;
    QTest::newRow("nothing anywhere")
        << QStringList{"-", "-", "-", "-"} << QStringList{"", ""} << false << false;
}

void tst_classdialog::networkSettings() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(bool, oldSectionKept);
    QFETCH(bool, connects);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("zeko.ini"));
    {
        QSettings s(ini, QSettings::IniFormat);
        const char* keys[] = {"network/ip_address", "network/port", "netwoek/ip_address",
                              "netwoek/port"};
        // Entries marked "-" are skipped, so those keys stay absent rather than being set to an
        // empty string.
        for (int i = 0; i < 4; ++i)
            if (before[i] != QLatin1String("-"))
                s.setValue(QLatin1String(keys[i]), before[i]);
    }

    // The whole OK step, through the dialog, with the test's settings file.
    AppFolderFixture f;
    RecordingHost host;
    QSettings settings(ini, QSettings::IniFormat);
    frmMenu menu(f.app, host, &settings, 15);
    // OK is called directly, without showing the dialog, so the settings move runs exactly as a
    // confirmed choice would run it.
    menu.OK();

    // A separate QSettings on the same file reads back what the OK step left.
    QSettings check(ini, QSettings::IniFormat);
    QCOMPARE(check.value("network/ip_address").toString(), after[0]);
    QCOMPARE(check.value("network/port").toString(), after[1]);
    QCOMPARE(check.childGroups().contains(QStringLiteral("netwoek")), oldSectionKept);
    if (oldSectionKept)
        QCOMPARE(check.value("netwoek/ip_address").toString(), before[2]);
    // The order matters: show comes first, and connect comes after it only in rows that move a
    // complete address.
    QCOMPARE(host.calls, connects ? QStringList({"show", "connect"}) : QStringList({"show"}));
}

void tst_classdialog::confirmByButtonEnterOrDoubleClick_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("button") << "button";
    QTest::newRow("enter") << "enter";
    QTest::newRow("double-click") << "double-click";
}

void tst_classdialog::confirmByButtonEnterOrDoubleClick() {
    QFETCH(QString, how);
    AppFolderFixture f;
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    RecordingHost host;
    frmMenu menu(f.app, host, &settings, 15);
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    // With an empty settings file, the first row, the no-class entry, is proposed.
    QCOMPARE(menu.lstClass->currentRow(), 0);
    // Row 5 is class index 5, which the expected folder below spells with two digits as data05.
    menu.lstClass->setCurrentRow(5);
    // Focus goes to the list so that the Return key in the enter case reaches it.
    menu.lstClass->setFocus();
    if (how == QLatin1String("button")) {
        QTest::mouseClick(menu.cmdOK, Qt::LeftButton);
    } else if (how == QLatin1String("enter")) {
        QTest::keyClick(menu.lstClass, Qt::Key_Return);
    } else {
        const QRect r = menu.lstClass->visualItemRect(menu.lstClass->item(5));
        // A double-click is a press and release followed by the double-click itself.
        QTest::mouseClick(menu.lstClass->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(menu.lstClass->viewport(), Qt::LeftButton, {}, r.center());
    }
    // QTRY_VERIFY polls the event loop until the dialog hides, because the click, key or
    // double-click is handled through events.
    QTRY_VERIFY(!menu.isVisible());
    // One OK step, for "５組".
    QCOMPARE(host.calls, QStringList({"show"}));
    QCOMPARE(host.classIndex, 5);
    QCOMPARE(host.dataFolder,
             f.app + QStringLiteral("data") + QDir::separator() + QStringLiteral("data05"));
    QCOMPARE(menu.dataFolder(), host.dataFolder);
    // Only the two samples are copied, not mine.zkw. QDir::Name sorts case-sensitively, so
    // "REI1.zkw" comes before "rei2.ZKW".
    QCOMPARE(files(host.dataFolder), QStringList({"REI1.zkw", "rei2.ZKW"}));
}

void tst_classdialog::escapeDoesNotCloseTheClassDialog() {
    AppFolderFixture f;
    RecordingHost host;
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    frmMenu menu(f.app, host, &settings, 15);
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    // Neither Escape nor a plain close() may end the dialog: it stays visible and the host
    // receives no call.
    QTest::keyClick(&menu, Qt::Key_Escape);
    menu.close();
    QVERIFY(menu.isVisible());
    QVERIFY(host.calls.isEmpty());
}

// The class confirmed last time is selected when the dialog comes again; a value that names no
// class leaves the first one selected.
void tst_classdialog::classDialogProposesTheLastClass() {
    AppFolderFixture f;
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    RecordingHost host;
    {
        // Each dialog lives in its own scope, so the second one is built only after the first has
        // been destroyed, and it reads the choice from the shared settings object.
        frmMenu menu(f.app, host, &settings, 15);
        QCOMPARE(menu.lstClass->currentRow(), 0);
        menu.lstClass->setCurrentRow(7);
        menu.OK();
    }
    {
        frmMenu menu(f.app, host, &settings, 15);
        QCOMPARE(menu.lstClass->currentRow(), 7);
        QVERIFY(menu.lstClass->currentItem()->isSelected());
        menu.OK();
        QCOMPARE(host.classIndex, 7);
    }
    // Class 99 lies outside the 16 rows (0 to 15), so the dialog falls back to row 0.
    settings.setValue(QStringLiteral("class/last"), 99);
    frmMenu menu(f.app, host, &settings, 15);
    QCOMPARE(menu.lstClass->currentRow(), 0);
}

// The tx values 15 and 12 give fonts of 9 and 7 points; the pixel geometry expected below is the
// same for both rows.
void tst_classdialog::classDialogLayout_data() {
    QTest::addColumn<int>("tx");
    QTest::addColumn<int>("points");
    QTest::newRow("96 dpi") << 15 << 9;
    QTest::newRow("120 dpi") << 12 << 7;
}

void tst_classdialog::classDialogLayout() {
    QFETCH(int, tx);
    QFETCH(int, points);
    RecordingHost host;
    frmMenu menu(QDir::tempPath() + QDir::separator(), host, nullptr, tx);
    QCOMPARE(menu.size(), QSize(260, 300));
    QCOMPARE(menu.lstClass->geometry(), QRect(20, 30, 220, 220));
    // The button is centred: 90 + 80/2 = 130 = 260/2, which matches the list's centre, 20 + 220/2.
    QCOMPARE(menu.cmdOK->geometry(), QRect(90, 265, 80, 25));
    QCOMPARE(menu.lblMsg->pos(), QPoint(20, 10));
    QCOMPARE(menu.lblMsg->text(), QStringLiteral("クラスを選択してください"));
    for (QWidget* w : {static_cast<QWidget*>(menu.lblMsg), static_cast<QWidget*>(menu.lstClass),
                       static_cast<QWidget*>(menu.cmdOK)})
        QCOMPARE(w->font().pointSize(), points);
    // As the default button, OK is what Enter anywhere in the dialog triggers.
    QVERIFY(menu.cmdOK->isDefault());
    QVERIFY(!(menu.windowFlags() & Qt::WindowTitleHint));
}

QTEST_MAIN(tst_classdialog)
#include "tst_classdialog.moc"
