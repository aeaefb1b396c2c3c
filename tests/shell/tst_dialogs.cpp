// The splash, the about box and the help viewer, offscreen, and the main window's close
// during a run.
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
#include "tests/TestPaths.h"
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

class tst_dialogs : public QObject {
    Q_OBJECT
private slots:
    void splashLayout_data();
    void splashLayout();
    void splashPictureHasSixteenColours();
    void aboutBoxClosesOnEnter();
    void helpViewerShowsFileOrSaysItIsMissing();
    void helpViewerCentredAndClosedByEsc();
    void mainWindowCloseDuringRun_data();
    void mainWindowCloseDuringRun();
};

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
    const QString shipped = SourcePath(QStringLiteral("resources/zeko.hlp"));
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
    HelpViewer* viewer = ShowHelp(SourcePath(QStringLiteral("resources/zeko.hlp")), &owner);
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    QVERIFY((viewer->geometry().center() - owner.geometry().center()).manhattanLength() <= 8);
    QApplication::setActiveWindow(viewer);
    QVERIFY(QTest::qWaitForWindowActive(viewer));
    viewer->browser()->setFocus();
    QTest::keyClick(viewer->windowHandle(), Qt::Key_Escape);
    QTRY_VERIFY(!viewer->isVisible());

    // Opened again after the owner moved: centred over it again.
    owner.move(40, 30);
    QCOMPARE(ShowHelp(SourcePath(QStringLiteral("resources/zeko.hlp")), &owner), viewer);
    QVERIFY((viewer->geometry().center() - owner.geometry().center()).manhattanLength() <= 8);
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
