/*
 * Checks the main window's layout in each window size: client size, font points, the inset of the
 * last function button, the wires to the board picture, the choice list and focus holder, unbroken
 * jump connectors, the fit-to-screen size and its return at the next start, no drift after
 * repeated changes, and the idle panel at start. Each test builds its own frmMain with the shared
 * message recorder and a board that does nothing. initTestCase points the user settings at a
 * temporary folder, so one window's saved size choice is read by the next window in fitToScreen.
 */
#include "editor/Workbench.h"
#include "layout/MainLayout.h"
#include "platform/ChoiceWindow.h"
#include "platform/LineControl.h"
#include "platform/ListBoxEx.h"
#include "platform/core/IoBoard.h"
#include "platform/core/Messages.h"
#include "shell/frmMain.h"
#include "tests/WindowControls.h"
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Ignores every output word and reads every input as 0, so windows can be built without a board.
struct NullBoard : IoBoard {
    void OutputWord(quint16, quint16) override {}
    quint16 InputWord(quint16) override { return 0; }
};
} // namespace

// Shared by every test; settingsDir lives as long as the test object, so the settings paths set in
// initTestCase stay valid for all tests.
class tst_layout : public QObject {
    Q_OBJECT
    RecordingMessages messages;
    NullBoard board;
    QTemporaryDir settingsDir;

private slots:
    void initTestCase() {
        // The chosen size is kept in the settings: a folder of the test's own.
        QVERIFY(settingsDir.isValid());
        // Both formats are pointed at the same folder, whichever one QSettings is created with,
        // for the user scope only.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    }

    void sizes_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("twips");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("buttonInset");
        // The client size depends only on the size index, while the font points also depend on the
        // twips per pixel: the normal size gives 9 points at 15 and 7 at 12.
        QTest::newRow("normal at 15") << 0 << 15 << QSize(565, 365) << 9 << 15;
        QTest::newRow("800 at 15") << 1 << 15 << QSize(710, 455) << 11 << 13;
        QTest::newRow("1024 at 15") << 2 << 15 << QSize(900, 581) << 15 << 20;
        QTest::newRow("normal at 12") << 0 << 12 << QSize(565, 365) << 7 << 15;
        QTest::newRow("800 at 12") << 1 << 12 << QSize(710, 455) << 8 << 13;
        QTest::newRow("1024 at 12") << 2 << 12 << QSize(900, 581) << 12 << 20;
    }
    void sizes() {
        QFETCH(int, index);
        QFETCH(int, twips);
        QFETCH(QSize, client);
        QFETCH(int, points);
        QFETCH(int, buttonInset);
        frmMain w(&messages, &board);
        // Twips per pixel are set before the size is chosen, so the chosen size is laid out at
        // this ratio.
        w.setTwipsPerPixel(twips, twips);
        w.show();
        w.chooseWindowSize(index);
        QCOMPARE(w.centralWidget()->size(), client);
        QCOMPARE(ProgramList(w)->font().pointSize(), points);
        QCOMPARE(FunctionButton(w, 9)->font().pointSize(), points);
        QCOMPARE(Label(w, QStringLiteral("lblOutput%1").arg(7))->font().pointSize(), points);
        // Only the menu entry of the chosen size, one of four, is checked.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(MenuAction(w, QStringLiteral("mnuWindowSize%1").arg(i))->isChecked(),
                     i == index);

        // The last function button ends the listed distance inside the panel's right edge.
        const QPushButton* last = FunctionButton(w, 9);
        // The inset is the panel's width less the right edge of button 9, both in the panel's
        // coordinates.
        QCOMPARE(Control<QFrame>(w, QStringLiteral("picFunctionBack"))->width() -
                     (last->x() + last->width()),
                 buttonInset);

        // Every second wire ends on the board picture, 16 pixels below the one before.
        const QRect io = Label(w, QStringLiteral("imgIO"))->geometry();
        // The board picture keeps 30 by 153 pixels in every listed size at both ratios.
        QCOMPARE(io.size(), QSize(30, 153));
        for (int i = 0; i < 8; ++i) {
            QVERIFY2(
                io.contains(Control<LineControl>(w, QStringLiteral("linOutput2_%1").arg(i))->to()),
                qPrintable(QString::number(i)));
            // Each second wire starts exactly where the first wire of the same output ends, so the
            // two pieces join.
            QCOMPARE(Control<LineControl>(w, QStringLiteral("linOutput2_%1").arg(i))->from(),
                     Control<LineControl>(w, QStringLiteral("linOutput1_%1").arg(i))->to());
            if (i > 0)
                QCOMPARE(Control<LineControl>(w, QStringLiteral("linOutput2_%1").arg(i))->to().y() -
                             Control<LineControl>(w, QStringLiteral("linOutput2_%1").arg(i - 1))
                                 ->to()
                                 .y(),
                         16);
        }

        // The choice lists sit 60 and 330 twips inside their windows.
        QCOMPARE(ChoiceList(w, 0)->geometry(),
                 QRect(60 / twips, 330 / twips, (ChoiceBox(w, 0)->width() * twips - 120) / twips,
                       (ChoiceBox(w, 0)->height() * twips - 390) / twips));
        // The focus holder is parked off the window at -500, -500 with no size.
        QCOMPARE(FocusHolder(w)->geometry(), QRect(-500, -500, 0, 0));
    }

    // A forward and a backward jump over five rows: both connector columns are unbroken ink
    // from the middle of the first row to the middle of the last, in every size.
    void connectorsRunUnbroken_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < 4; ++i)
            QTest::addRow("size %d", i) << i;
    }
    void connectorsRunUnbroken() {
        QFETCH(int, index);
        frmMain w(&messages, &board);
        w.show();
        w.chooseWindowSize(index);
        const QString out = QStringLiteral("出力  1  ON");
        w.workbench().program().reset(
            {QStringLiteral("飛べ  5 行へ"), out, out, out, QStringLiteral("飛べ  1 行へ")});
        ListBoxEx* list = ProgramList(w);
        // The row's text gets two connector characters in front, while the program's lines stay as
        // given.
        QCOMPARE(list->rowText(2), QStringLiteral("│┃") + out); // the texts stay
        // The window must be exposed before the viewport is grabbed, or there may be nothing
        // painted to read.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QImage image = list->viewport()->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        const auto ink = [&](int x, int y) {
            // The grab is in device pixels, so logical points are scaled by the ratio; a pixel
            // darker than mid-grey counts as ink.
            return qGray(image.pixel(int(x * ratio), int(y * ratio))) < 128;
        };
        const int firstMiddle = list->visualItemRect(list->item(0)).center().y();
        const int lastMiddle = list->visualItemRect(list->item(4)).center().y();
        const QRect middleRow = list->visualItemRect(list->item(2));
        // The ink runs across the middle row, left to right: the two columns come first.
        QList<int> columns;
        // start holds the first inked x of a run; when the run ends its middle is kept. A run from
        // x 10 to 13 ends at x 14 and gives (10 + 13) / 2 = 11. The scan stops after two columns.
        for (int x = middleRow.left(), start = -1; x < middleRow.right() && columns.size() < 2;
             ++x) {
            const bool on = ink(x, middleRow.center().y());
            if (on && start < 0)
                start = x;
            if (!on && start >= 0) {
                columns.append((start + x - 1) / 2);
                start = -1;
            }
        }
        QCOMPARE(columns.size(), 2);
        // Every pixel of each column from the first row's middle down to the last row's middle
        // must be ink.
        for (int x : columns)
            for (int y = firstMiddle; y <= lastMiddle; ++y)
                QVERIFY2(ink(x, y), qPrintable(QStringLiteral("gap at x %1, y %2").arg(x).arg(y)));
    }

    // "画面に合わせる": the largest size, proportions kept, at about 90 % of the screen, fonts
    // and the board picture scaled along; the choice comes back at the next start.
    void fitToScreen() {
        // The client of size 2 at 15 twips per pixel is the reference the fitted size is scaled
        // from.
        const QSize large = MainWindowGeometry(2, 15, 15).client;
        frmMain w(&messages, &board);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        MenuAction(w, QStringLiteral("mnuWindowSize3"))->trigger();
        QCOMPARE(w.windowSizeIndex(), 3);
        QVERIFY(MenuAction(w, QStringLiteral("mnuWindowSize3"))->isChecked());
        QVERIFY(!MenuAction(w, QStringLiteral("mnuWindowSize2"))->isChecked());

        const QSize client = w.centralWidget()->size();
        // The scale comes from the width; the height must follow within one pixel, keeping the
        // proportions.
        const double scale = double(client.width()) / large.width();
        QVERIFY2(qAbs(client.height() - large.height() * scale) <= 1.0,
                 qPrintable(QStringLiteral("%1x%2").arg(client.width()).arg(client.height())));
        const QSize available = w.screen()->availableGeometry().size();
        const QSize frame = w.frameGeometry().size();
        QVERIFY(frame.width() <= available.width() && frame.height() <= available.height());
        // The larger of the width and height shares of the available area must lie between 0.87
        // and 0.92.
        const double share = qMax(double(frame.width()) / available.width(),
                                  double(frame.height()) / available.height());
        QVERIFY2(share > 0.87 && share < 0.92, qPrintable(QString::number(share)));
        // The font, a button's width and the picture's height scale with the same factor from 15
        // points, 77 and 153 pixels.
        QVERIFY(qAbs(ProgramList(w)->font().pointSize() - 15 * scale) <= 1.0);
        QVERIFY(qAbs(FunctionButton(w, 0)->width() - 77 * scale) <= 1.0);
        const QRect io = Label(w, QStringLiteral("imgIO"))->geometry();
        QVERIFY(qAbs(io.height() - 153 * scale) <= 1.0);
        for (int i = 0; i < 8; ++i)
            QVERIFY(
                io.contains(Control<LineControl>(w, QStringLiteral("linOutput2_%1").arg(i))->to()));

        // A new window reads the choice the first one saved; choosing size 0 in it is saved too,
        // and the third window comes back at 565 by 365.
        frmMain next(&messages, &board);
        next.restoreWindowSize();
        next.show();
        QVERIFY(QTest::qWaitForWindowExposed(&next));
        QCOMPARE(next.windowSizeIndex(), 3);
        QCOMPARE(next.centralWidget()->width(), client.width());
        MenuAction(next, QStringLiteral("mnuWindowSize0"))->trigger();
        frmMain third(&messages, &board);
        third.restoreWindowSize();
        QCOMPARE(third.windowSizeIndex(), 0);
        QCOMPARE(third.centralWidget()->size(), QSize(565, 365));
    }

    void repeatedChangesDoNotDrift() {
        frmMain w(&messages, &board);
        w.show();
        // The geometry of every child of the central widget, in the order findChildren gives.
        auto snapshot = [&w] {
            QList<QRect> rects;
            for (QWidget* c : w.centralWidget()->findChildren<QWidget*>())
                rects << c->geometry();
            return rects;
        };
        const QList<QRect> first = snapshot();
        const QPoint corner = w.pos();
        // Three rounds of sizes 2, 1, 0, 0 end where they began; any rounding that built up would
        // show in the geometries or the window's position.
        for (int round = 0; round < 3; ++round)
            for (int i : {2, 1, 0, 0})
                w.chooseWindowSize(i);
        QCOMPARE(snapshot(), first);
        QCOMPARE(w.pos(), corner);
        QCOMPARE(w.centralWidget()->size(), QSize(565, 365));
    }

    void startsWithThePresetInTheIdlePanel() {
        frmMain w(&messages, &board);
        QCOMPARE(w.workbench().store().count(), 17);
        QCOMPARE(w.workbench().store().at(0), QStringLiteral("出力  1  ON"));
        QCOMPARE(w.workbench().store().at(15), QStringLiteral("出力  8  OFF"));
        QCOMPARE(w.workbench().store().at(16), QStringLiteral("入力 OFF 飛べ  1 行へ"));
        // One backward connector from line 17 to line 1, then the selected blank row.
        QCOMPARE(ProgramList(w)->rowCount(), 18);
        QCOMPARE(ProgramList(w)->rowText(0), QStringLiteral("┌出力  1  ON"));
        QCOMPARE(ProgramList(w)->rowText(8), QStringLiteral("│出力  1  OFF"));
        QCOMPARE(ProgramList(w)->rowText(16), QStringLiteral("└入力 OFF 飛べ  1 行へ"));
        QCOMPARE(ProgramList(w)->currentIndex(), 17);
        QCOMPARE(Label(w, QStringLiteral("lblList"))->text(), QStringLiteral("17"));
        QCOMPARE(w.windowTitle(), QStringLiteral("ゼコ君 Version 4.41 "));
        // The first five function buttons share one colour value and the other five another; every
        // lamp starts with the same value.
        for (int i = 0; i < 10; ++i)
            QCOMPARE(w.workbench().panel().buttonColour(i), i < 5 ? 16777152 : 12648447);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(w.workbench().panel().lampColour(i), 16384);
        QCOMPARE(FunctionButton(w, 0)->text(), QStringLiteral("出力"));
        QCOMPARE(FunctionButton(w, 9)->text(), QStringLiteral("保存"));
        // Idle: the choice box and input label are hidden, the run menu shows and cancel does not.
        QVERIFY(!ChoiceBox(w, 0)->isVisibleTo(&w));
        QVERIFY(!Label(w, QStringLiteral("lblInput"))->isVisibleTo(&w));
        QVERIFY(MenuAction(w, QStringLiteral("mnuRunAction"))->isVisible());
        QVERIFY(!MenuAction(w, QStringLiteral("mnuCancel"))->isVisible());
    }
};

// QTEST_MAIN rather than the GUI-less one, since these tests build widgets, show them and grab
// their pixels.
QTEST_MAIN(tst_layout)
#include "tst_layout.moc"
