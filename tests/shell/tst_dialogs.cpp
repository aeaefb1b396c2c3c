// The class dialog (folders, settings, confirm), the splash and the help viewer, offscreen.
#include "editor/Dispatcher.h"
#include "editor/Workbench.h"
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

namespace {
// Records what the OK step hands over.
struct RecordingHost : ClassChoiceHost {
    QStringList calls;
    QString dataFolder;
    int classIndex = -1;
    void showMainWindow(const QString& folder, int index) override {
        calls << QStringLiteral("show");
        dataFolder = folder;
        classIndex = index;
    }
    void connectNetwork() override { calls << QStringLiteral("connect"); }
};

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList files(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// An application folder with a shared data folder holding two samples and a pupil's file.
struct AppFolderFixture {
    QTemporaryDir dir;
    QString app;
    AppFolderFixture() {
        app = dir.path() + QDir::separator();
        QDir(dir.path()).mkdir(QStringLiteral("data"));
        writeFile(app + QStringLiteral("data/REI1.zkw"), "one\r\n");
        writeFile(app + QStringLiteral("data/rei2.ZKW"), "two\r\n");
        writeFile(app + QStringLiteral("data/mine.zkw"), "mine\r\n");
    }
};
} // namespace

class tst_dialogs : public QObject {
    Q_OBJECT
private slots:
    void classListEntries();
    void newClassFolderIsStockedOnce();
    void noClassUsesSharedFolderWithoutCopies();
    void missingSharedFolderIsCreated();
    void folderThatCannotBeMadeIsReported();
    void networkSettings_data();
    void networkSettings();
    void confirmByButtonEnterOrDoubleClick_data();
    void confirmByButtonEnterOrDoubleClick();
    void escapeDoesNotCloseTheClassDialog();
    void classDialogProposesTheLastClass();
    void classDialogLayout_data();
    void classDialogLayout();
    void splashLayout_data();
    void splashLayout();
    void splashPictureHasSixteenColours();
    void aboutBoxClosesOnEnter();
    void helpViewerShowsFileOrSaysItIsMissing();
    void helpViewerCentredAndClosedByEsc();
    void networkSettingsWriteTheUsersOwn();
    void networkSettingsLeaveTheSchoolsFile();
    void samplesAreVocabularyLines();
    void mainWindowCloseDuringRun_data();
    void mainWindowCloseDuringRun();
};

void tst_dialogs::classListEntries() {
    const QStringList names = ClassNames();
    QCOMPARE(names.size(), 16);
    QCOMPARE(names[0], QStringLiteral("クラスなし"));
    QCOMPARE(names[1], QStringLiteral("１組"));
    QCOMPARE(names[10], QStringLiteral("１０組"));
    QCOMPARE(names[15], QStringLiteral("１５組"));
    QCOMPARE(ClassSuffix(0), QString());
    QCOMPARE(ClassSuffix(-1), QString());
    QCOMPARE(ClassSuffix(3), QDir::separator() + QStringLiteral("data03"));
    QCOMPARE(ClassSuffix(15), QDir::separator() + QStringLiteral("data15"));
}

void tst_dialogs::newClassFolderIsStockedOnce() {
    AppFolderFixture f;
    const ClassFolderResult first = ChooseClassFolder(f.app, 3);
    QVERIFY(first.ok);
    QCOMPARE(first.dataFolder,
             f.app + QStringLiteral("data") + QDir::separator() + QStringLiteral("data03"));
    QVERIFY(!first.dataFolder.endsWith(QDir::separator()));
    // Only the samples, whatever the case of their names.
    QCOMPARE(files(first.dataFolder), QStringList({"REI1.zkw", "rei2.ZKW"}));
    QCOMPARE(first.copied, 2);
    // Marked as a class folder of ours, for the tools the class folder is handed to.
    QVERIFY(IsOurClassFolder(first.dataFolder, {}));

    // The pupil deletes the samples; the next start copies nothing, even into an empty folder.
    for (const QString& name : files(first.dataFolder))
        QFile::remove(first.dataFolder + QDir::separator() + name);
    const ClassFolderResult second = ChooseClassFolder(f.app, 3);
    QCOMPARE(second.dataFolder, first.dataFolder);
    QCOMPARE(second.copied, 0);
    QVERIFY(files(second.dataFolder).isEmpty());
    QVERIFY(IsOurClassFolder(second.dataFolder, {}));
}

void tst_dialogs::noClassUsesSharedFolderWithoutCopies() {
    AppFolderFixture f;
    const ClassFolderResult r = ChooseClassFolder(f.app, 0);
    QCOMPARE(r.dataFolder, f.app + QStringLiteral("data"));
    QCOMPARE(r.copied, 0);
    QCOMPARE(files(r.dataFolder), QStringList({"REI1.zkw", "mine.zkw", "rei2.ZKW"}));
    QCOMPARE(QDir(r.dataFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

void tst_dialogs::missingSharedFolderIsCreated() {
    QTemporaryDir dir;
    const QString app = dir.path() + QDir::separator();
    const ClassFolderResult none = ChooseClassFolder(app, 0);
    QVERIFY(none.ok);
    QVERIFY(QFileInfo(none.dataFolder).isDir());
    // No samples anywhere: the class folder is made and stays empty, without complaint.
    const ClassFolderResult seven = ChooseClassFolder(app, 7);
    QVERIFY(seven.ok);
    QVERIFY(QFileInfo(seven.dataFolder).isDir());
    QVERIFY(files(seven.dataFolder).isEmpty());
}

void tst_dialogs::folderThatCannotBeMadeIsReported() {
    QTemporaryDir dir;
    const QString app = dir.path() + QDir::separator();
    // A file where the shared folder should be: neither it nor a class folder can be made.
    writeFile(app + QStringLiteral("data"), "not a folder");
    const ClassFolderResult r = ChooseClassFolder(app, 2);
    QVERIFY(!r.ok);
    QCOMPARE(r.copied, 0);
}

void tst_dialogs::networkSettings_data() {
    // Values as "network ip, network port, netwoek ip, netwoek port"; "-" is absent.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("oldSectionKept");
    QTest::addColumn<bool>("connects");
    QTest::newRow("only the old address")
        << QStringList{"-", "-", "10.0.0.5", "-"} << QStringList{"10.0.0.5", ""} << true << false;
    QTest::newRow("old address, network has one") << QStringList{"10.0.0.1", "-", "10.0.0.5", "-"}
                                                  << QStringList{"10.0.0.1", ""} << true << false;
    QTest::newRow("both old values move") << QStringList{"-", "-", "10.0.0.5", "1883"}
                                          << QStringList{"10.0.0.5", "1883"} << false << true;
    QTest::newRow("both sections set: network wins")
        << QStringList{"10.0.0.1", "8883", "10.0.0.5", "1883"} << QStringList{"10.0.0.1", "8883"}
        << false << true;
    QTest::newRow("old port only")
        << QStringList{"-", "-", "-", "1883"} << QStringList{"", "1883"} << false << false;
    QTest::newRow("nothing anywhere")
        << QStringList{"-", "-", "-", "-"} << QStringList{"", ""} << false << false;
}

void tst_dialogs::networkSettings() {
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
        for (int i = 0; i < 4; ++i)
            if (before[i] != QLatin1String("-"))
                s.setValue(QLatin1String(keys[i]), before[i]);
    }

    // The whole OK step, through the dialog, with the test's settings file.
    AppFolderFixture f;
    RecordingHost host;
    QSettings settings(ini, QSettings::IniFormat);
    frmMenu menu(f.app, host, &settings, 15);
    menu.OK();

    QSettings check(ini, QSettings::IniFormat);
    QCOMPARE(check.value("network/ip_address").toString(), after[0]);
    QCOMPARE(check.value("network/port").toString(), after[1]);
    QCOMPARE(check.childGroups().contains(QStringLiteral("netwoek")), oldSectionKept);
    if (oldSectionKept)
        QCOMPARE(check.value("netwoek/ip_address").toString(), before[2]);
    QCOMPARE(host.calls, connects ? QStringList({"show", "connect"}) : QStringList({"show"}));
}

void tst_dialogs::confirmByButtonEnterOrDoubleClick_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("button") << "button";
    QTest::newRow("enter") << "enter";
    QTest::newRow("double-click") << "double-click";
}

void tst_dialogs::confirmByButtonEnterOrDoubleClick() {
    QFETCH(QString, how);
    AppFolderFixture f;
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    RecordingHost host;
    frmMenu menu(f.app, host, &settings, 15);
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QCOMPARE(menu.lstClass->currentRow(), 0);
    menu.lstClass->setCurrentRow(5);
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
    QTRY_VERIFY(!menu.isVisible());
    // One OK step, for "５組".
    QCOMPARE(host.calls, QStringList({"show"}));
    QCOMPARE(host.classIndex, 5);
    QCOMPARE(host.dataFolder,
             f.app + QStringLiteral("data") + QDir::separator() + QStringLiteral("data05"));
    QCOMPARE(menu.dataFolder(), host.dataFolder);
    QCOMPARE(files(host.dataFolder), QStringList({"REI1.zkw", "rei2.ZKW"}));
}

void tst_dialogs::escapeDoesNotCloseTheClassDialog() {
    AppFolderFixture f;
    RecordingHost host;
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    frmMenu menu(f.app, host, &settings, 15);
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QTest::keyClick(&menu, Qt::Key_Escape);
    menu.close();
    QVERIFY(menu.isVisible());
    QVERIFY(host.calls.isEmpty());
}

// The class confirmed last time is selected when the dialog comes again; a value that names no
// class leaves the first one selected.
void tst_dialogs::classDialogProposesTheLastClass() {
    AppFolderFixture f;
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    RecordingHost host;
    {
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
    settings.setValue(QStringLiteral("class/last"), 99);
    frmMenu menu(f.app, host, &settings, 15);
    QCOMPARE(menu.lstClass->currentRow(), 0);
}

void tst_dialogs::classDialogLayout_data() {
    QTest::addColumn<int>("tx");
    QTest::addColumn<int>("points");
    QTest::newRow("96 dpi") << 15 << 9;
    QTest::newRow("120 dpi") << 12 << 7;
}

void tst_dialogs::classDialogLayout() {
    QFETCH(int, tx);
    QFETCH(int, points);
    RecordingHost host;
    frmMenu menu(QDir::tempPath() + QDir::separator(), host, nullptr, tx);
    QCOMPARE(menu.size(), QSize(260, 300));
    QCOMPARE(menu.lstClass->geometry(), QRect(20, 30, 220, 220));
    QCOMPARE(menu.cmdOK->geometry(), QRect(90, 265, 80, 25));
    QCOMPARE(menu.lblMsg->pos(), QPoint(20, 10));
    QCOMPARE(menu.lblMsg->text(), QStringLiteral("クラスを選択してください"));
    for (QWidget* w : {static_cast<QWidget*>(menu.lblMsg), static_cast<QWidget*>(menu.lstClass),
                       static_cast<QWidget*>(menu.cmdOK)})
        QCOMPARE(w->font().pointSize(), points);
    QVERIFY(menu.cmdOK->isDefault());
    QVERIFY(!(menu.windowFlags() & Qt::WindowTitleHint));
}

void tst_dialogs::splashLayout_data() {
    QTest::addColumn<int>("tx");
    QTest::addColumn<int>("labelPoints");
    QTest::addColumn<int>("okPoints");
    QTest::newRow("15 twips") << 15 << 12 << 9;
    QTest::newRow("12 twips") << 12 << 9 << 7;
}

void tst_dialogs::splashLayout() {
    QFETCH(int, tx);
    QFETCH(int, labelPoints);
    QFETCH(int, okPoints);
    frmSplash splash(nullptr, tx, false);
    QCOMPARE(splash.size(), QSize(320, 240));
    QCOMPARE(splash.lblVersion->text(), QStringLiteral(" Version 4.41 "));
    QCOMPARE(splash.lblVersion->font().pointSize(), labelPoints);
    QVERIFY(splash.lblVersion->font().bold());
    for (QLabel* l : splash.lblMember) {
        QCOMPARE(l->font().pointSize(), labelPoints);
        QVERIFY(!l->text().isEmpty());
    }
    QCOMPARE(splash.cmdOK->font().pointSize(), okPoints);
    QCOMPARE(splash.cmdOK->geometry(), QRect(235, 5, 80, 20));
    QCOMPARE(splash.lblVersion->pos(), QPoint(160, 130));
    QCOMPARE(splash.lblMember[0]->pos(), QPoint(70, 170));
    QCOMPARE(splash.lblMember[1]->pos(), QPoint(180, 170));
    QCOMPARE(splash.lblMember[2]->pos(), QPoint(70, 200));
    QCOMPARE(splash.lblMember[3]->pos(), QPoint(180, 200));
    // Every label lies inside the picture.
    for (QWidget* w : splash.findChildren<QLabel*>())
        QVERIFY2(QRect(0, 0, 320, 240).contains(w->geometry()), qPrintable(w->objectName()));
    // Centred on the screen.
    const QRect screen = splash.screen()->geometry();
    QCOMPARE(splash.frameGeometry().center().x() / 2, screen.center().x() / 2);
}

void tst_dialogs::splashPictureHasSixteenColours() {
    const QImage picture = SplashPicture();
    QCOMPARE(picture.size(), QSize(320, 240));
    QCOMPARE(picture.format(), QImage::Format_Indexed8);
    QCOMPARE(picture.colorCount(), 16);
    // A picture, not a plain fill: several of the colours are used.
    QSet<int> used;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2)
            used.insert(picture.pixelIndex(x, y));
    QVERIFY(used.size() >= 6);
}

void tst_dialogs::aboutBoxClosesOnEnter() {
    // The help menu's box: modal over the main window, OK shown, Enter ends it.
    QWidget owner;
    owner.show();
    bool seen = false;
    QWidget* parent = nullptr;
    bool okShown = false;
    // The box's load (sound, layout, animation) runs before it turns modal: wait for that.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<frmSplash*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        seen = true;
        parent = box->parentWidget();
        okShown = box->cmdOK->isVisible();
        QApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, {}));
        QApplication::postEvent(box, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, {}));
    });
    poll.start();
    // Should Enter fail, the box is closed from outside so the run goes on and fails.
    bool forced = false;
    QTimer::singleShot(5000, [&] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            forced = true;
            box->reject();
        }
    });
    ShowAboutBox(&owner);
    QVERIFY(seen);
    QCOMPARE(parent, &owner);
    QVERIFY(okShown);
    QVERIFY(!forced);
}

void tst_dialogs::helpViewerShowsFileOrSaysItIsMissing() {
    QWidget owner;
    const QString shipped = QStringLiteral(ZEKO_SOURCE_DIR "/resources/zeko.hlp");
    HelpViewer* viewer = ShowHelp(shipped, &owner);
    QVERIFY(viewer->isVisible());
    const QString text = viewer->browser()->toPlainText();
    QVERIFY(text.contains(QStringLiteral("目次")));
    QVERIFY(text.contains(QStringLiteral("マイ命令")));
    QVERIFY(!text.contains(QStringLiteral("<h2>"))); // shown as a page, not as markup

    // A second call reuses the viewer; a missing file is reported inside it.
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("zeko.hlp"));
    QCOMPARE(ShowHelp(missing, &owner), viewer);
    QVERIFY(viewer->browser()->toPlainText().contains(QStringLiteral("見つかりません")));
    QVERIFY(viewer->browser()->toPlainText().contains(missing));
}

// The help opens centred over its window (within the frames' few pixels) and Esc closes it.
void tst_dialogs::helpViewerCentredAndClosedByEsc() {
    QWidget owner;
    owner.setGeometry(200, 150, 700, 500);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    HelpViewer* viewer = ShowHelp(QStringLiteral(ZEKO_SOURCE_DIR "/resources/zeko.hlp"), &owner);
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    QVERIFY((viewer->geometry().center() - owner.geometry().center()).manhattanLength() <= 8);
    QApplication::setActiveWindow(viewer);
    QVERIFY(QTest::qWaitForWindowActive(viewer));
    viewer->browser()->setFocus();
    QTest::keyClick(viewer->windowHandle(), Qt::Key_Escape);
    QTRY_VERIFY(!viewer->isVisible());

    // Opened again after the owner moved: centred over it again.
    owner.move(40, 30);
    QCOMPARE(ShowHelp(QStringLiteral(ZEKO_SOURCE_DIR "/resources/zeko.hlp"), &owner), viewer);
    QVERIFY((viewer->geometry().center() - owner.geometry().center()).manhattanLength() <= 8);
}

// The pupil types the server, port, name and class password (masked) and confirms: they land
// in the user's settings. Opened again, the password is not filled in, and an empty field
// keeps it; Cancel changes nothing.
void tst_dialogs::networkSettingsWriteTheUsersOwn() {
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
void tst_dialogs::networkSettingsLeaveTheSchoolsFile() {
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

void tst_dialogs::samplesAreVocabularyLines() {
    // Every sample line is a text the editor could have stored; the my-command names a sample.
    QSet<QString> plain;
    for (int id = 301; id <= 419; ++id)
        plain.insert(LoadResString(id));
    QStringList jumps;
    for (int id = 601; id <= 620; ++id)
        jumps << LoadResString(id);
    for (const QString& j : jumps)
        plain.insert(j);
    for (int id : {501, 502, 503, 504, 505, 506, 507, 508, 509, 510, 511,
                   512, 513, 514, 515, 516, 517, 518, 519, 520, 801, 802})
        for (const QString& j : jumps)
            plain.insert(LoadResString(id) + QLatin1Char(' ') + j);
    QVERIFY(plain.contains(QStringLiteral("出力  1  ON")));

    const QDir data(QStringLiteral(ZEKO_SOURCE_DIR "/data"));
    const QStringList samples = data.entryList({QStringLiteral("REI*.zkw")}, QDir::Files);
    QVERIFY(samples.size() >= 6);
    for (const QString& name : samples) {
        QFile f(data.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY2(bytes.endsWith("\r\n"), qPrintable(name));
        QStringDecoder cp932("cp932");
        const QString text = cp932(bytes);
        QVERIFY2(!cp932.hasError(), qPrintable(name));
        QStringList lines = text.split(QStringLiteral("\r\n"));
        lines.removeLast();
        QVERIFY(lines.size() <= 20);
        for (const QString& line : lines) {
            QVERIFY2(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')),
                     qPrintable(name));
            if (line.startsWith(QStringLiteral("マイ命令  ")))
                QVERIFY2(samples.contains(line.mid(6)), qPrintable(name + ": " + line));
            else
                QVERIFY2(plain.contains(line), qPrintable(name + ": " + line));
        }
    }
}

void tst_dialogs::mainWindowCloseDuringRun_data() {
    QTest::addColumn<bool>("shortStartUp");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("No: the run goes on") << false << int(Messages::Answer::No) << false;
    QTest::newRow("Yes: the run stops") << false << int(Messages::Answer::Yes) << true;
    QTest::newRow("short start-up: no question") << true << int(Messages::Answer::No) << true;
}

void tst_dialogs::mainWindowCloseDuringRun() {
    QFETCH(bool, shortStartUp);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    RecordingMessages messages;
    messages.answers << Messages::Answer(answer);
    SimulatedBoard board;
    frmMain w(&messages, &board);
    VirtualClock clock;
    ScriptedPump pump(clock);
    w.workbench().setTimeSeams(&clock, &pump);
    w.shortStartUp = shortStartUp;
    int quits = 0;
    w.onQuit = [&quits] { ++quits; };
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // Lamp 1 on for two seconds; the close comes in the middle of the wait.
    w.workbench().program().reset({QStringLiteral("出力  1  ON"), QStringLiteral("時間  2  秒"),
                                   QStringLiteral("出力  1  OFF")});
    bool closed = false;
    quint16 outputAtClose = 0;
    pump.at(1000, [&] {
        outputAtClose = board.outputWord();
        closed = w.close();
    });
    w.workbench().startRun();

    QCOMPARE(outputAtClose, quint16(1));
    QCOMPARE(closed, closes);
    QCOMPARE(w.isVisible(), !closes);
    QCOMPARE(messages.shown.size(), shortStartUp ? 0 : 1);
    if (!shortStartUp)
        QCOMPARE(messages.shown[0].text, QStringLiteral("ゼコ君を終了しますか？"));
    QCOMPARE(w.workbench().session().QuitRequested, closes);
    // Stopped in the middle of the wait, or run to the end: lamp 1 is off either way, but only
    // a run that went on reached its third line at two seconds or more.
    QCOMPARE(board.outputWord(), quint16(0));
    if (closes) {
        QVERIFY(pump.elapsed() < 2000);
        QVERIFY(!w.workbench().networkClient());
    } else {
        QVERIFY(pump.elapsed() >= 2000);
        QCOMPARE(quits, 0);
    }
}

QTEST_MAIN(tst_dialogs)
#include "tst_dialogs.moc"
