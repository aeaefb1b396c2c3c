// The received-program dialog on the offscreen platform: its layout, the two choices by key
// and by click, the confirmation before the edited program is given up, and no other way out.
#include "platform/core/Messages.h"
#include "platform/frmMessage.h"
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class tst_frmMessage : public QObject {
    Q_OBJECT
private slots:
    void asDesigned();
    void saveClosesAtOnce_data();
    void saveClosesAtOnce();
    void showNowAsksFirst_data();
    void showNowAsksFirst();
    void everyWayOutSaves_data();
    void everyWayOutSaves();
    void messageShowsBothLinesAndAnswers();
    void releaseWithoutItsPressAnswersNothing();
};

namespace {

struct Shown {
    RecordingMessages messages;
    frmMessage dialog{messages};
    Shown() {
        dialog.show();
        dialog.activateWindow();
    }
};

void Act(frmMessage& dialog, const QString& action) {
    if (action == u"F2")
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    else if (action == u"F3")
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    else if (action == u"click 0")
        QTest::mouseClick(dialog.cmdQuestion[0], Qt::LeftButton);
    else if (action == u"click 1")
        QTest::mouseClick(dialog.cmdQuestion[1], Qt::LeftButton);
}

} // namespace

void tst_frmMessage::asDesigned() {
    Shown s;
    QVERIFY(QTest::qWaitForWindowActive(&s.dialog));
    QCOMPARE(s.dialog.windowTitle(), QStringLiteral("ファイルを受信しました"));
    QVERIFY(!(s.dialog.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(s.dialog.windowFlags() & Qt::WindowMinMaxButtonsHint));
    QCOMPARE(s.dialog.size(), QSize(347, 120));
    QCOMPARE(s.dialog.lblInput->geometry(), QRect(32, 16, 285, 49));
    QCOMPARE(s.dialog.cmdQuestion[0]->text(), QStringLiteral("今すぐ表示する [F2]"));
    QCOMPARE(s.dialog.cmdQuestion[0]->geometry(), QRect(28, 80, 141, 29));
    QCOMPARE(s.dialog.cmdQuestion[1]->text(), QStringLiteral("保存する [F3]"));
    QCOMPARE(s.dialog.cmdQuestion[1]->geometry(), QRect(180, 80, 141, 29));
    QCOMPARE(s.dialog.Answer, 0);
}

void tst_frmMessage::saveClosesAtOnce_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("F3") << QStringLiteral("F3");
    QTest::newRow("click") << QStringLiteral("click 1");
}

void tst_frmMessage::saveClosesAtOnce() {
    QFETCH(QString, action);
    Shown s;
    QVERIFY(QTest::qWaitForWindowActive(&s.dialog));
    Act(s.dialog, action);
    QVERIFY(!s.dialog.isVisible());
    QCOMPARE(s.dialog.Answer, 1);
    QCOMPARE(s.messages.shown.size(), 0);
}

void tst_frmMessage::showNowAsksFirst_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("F2") << QStringLiteral("F2");
    QTest::newRow("click") << QStringLiteral("click 0");
}

void tst_frmMessage::showNowAsksFirst() {
    QFETCH(QString, action);
    Shown s;
    QVERIFY(QTest::qWaitForWindowActive(&s.dialog));
    s.dialog.Answer = 1; // a refused choice must leave the answer alone
    s.messages.answers = {Messages::Answer::No, Messages::Answer::Yes};
    Act(s.dialog, action);
    QVERIFY(s.dialog.isVisible());
    QCOMPARE(s.dialog.Answer, 1);
    QCOMPARE(s.messages.shown.size(), 1);
    QCOMPARE(s.messages.shown[0].icon, Messages::Icon::Question);
    QCOMPARE(s.messages.shown[0].title, QStringLiteral("確認"));
    QCOMPARE(s.messages.shown[0].text,
             QStringLiteral("いま編集中のプログラムは削除されます。よろしいですか？"));
    Act(s.dialog, action);
    QVERIFY(!s.dialog.isVisible());
    QCOMPARE(s.dialog.Answer, 0);
}

// Enter on the opening focus, Esc and the window manager's close all save: the edited program
// is never given up by accident, and no key leaves the pupil stuck. Other keys do nothing.
void tst_frmMessage::everyWayOutSaves_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Enter") << "enter";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("close") << "close";
}

void tst_frmMessage::everyWayOutSaves() {
    QFETCH(QString, how);
    Shown s;
    QVERIFY(QTest::qWaitForWindowActive(&s.dialog));
    s.dialog.Answer = 0;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QVERIFY(s.dialog.isVisible());
    if (how == QLatin1String("enter"))
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    else if (how == QLatin1String("esc")) {
        // On the release: a held Esc repeats its press, which would reach the save window.
        QTest::keyPress(s.dialog.windowHandle(), Qt::Key_Escape);
        QVERIFY(s.dialog.isVisible());
        QTest::keyRelease(s.dialog.windowHandle(), Qt::Key_Escape);
    } else
        s.dialog.close();
    QVERIFY(!s.dialog.isVisible());
    QCOMPARE(s.dialog.Answer, 1);
    QCOMPARE(s.messages.shown.size(), 0);
}

void tst_frmMessage::messageShowsBothLinesAndAnswers() {
    RecordingMessages messages;
    QWidget owner;
    owner.resize(640, 480);
    owner.show();
    auto* dialog = new frmMessage(messages);
    QString seen;
    QTimer::singleShot(0, dialog, [&] {
        seen = dialog->lblInput->text();
        QTest::keyClick(dialog->cmdQuestion[1], Qt::Key_F3);
    });
    const int answer = dialog->Message(
        QStringLiteral("たろう さんより、ファイルを受信しました。\r\nコメント: 見てね"), &owner);
    QCOMPARE(answer, 1);
    QCOMPARE(seen, QStringLiteral("たろう さんより、ファイルを受信しました。\nコメント: 見てね"));
    QCOMPARE(dialog->parentWidget(), &owner);
    delete dialog;
}

// The key that closed the window before lands its release here: it answers nothing, and the
// next press and release of the same key do.
void tst_frmMessage::releaseWithoutItsPressAnswersNothing() {
    Shown s;
    QVERIFY(QTest::qWaitForWindowActive(&s.dialog));
    s.messages.answers = {Messages::Answer::Yes};
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_F3, Qt::Key_F2}) {
        QTest::keyRelease(s.dialog.windowHandle(), key);
        QTest::keyRelease(s.dialog.cmdQuestion[0], key);
        QVERIFY(s.dialog.isVisible());
    }
    // A key held down since the window before repeats its press here: still not this
    // window's press.
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(s.dialog.cmdQuestion[1], &repeated);
    QTest::keyRelease(s.dialog.cmdQuestion[1], Qt::Key_Escape);
    QVERIFY(s.dialog.isVisible());
    QCOMPARE(s.messages.shown.size(), 0);
    QTest::keyPress(s.dialog.windowHandle(), Qt::Key_F2);
    QTest::keyRelease(s.dialog.windowHandle(), Qt::Key_F2);
    QVERIFY(!s.dialog.isVisible());
    QCOMPARE(s.dialog.Answer, 0);
    QCOMPARE(s.messages.shown.size(), 1);
}

QTEST_MAIN(tst_frmMessage)
#include "tst_frmMessage.moc"
