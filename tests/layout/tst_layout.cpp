#include "layout/MainLayout.h"
#include "platform/ChoiceWindow.h"
#include "platform/LineControl.h"
#include "platform/ListBoxEx.h"
#include "platform/core/IoBoard.h"
#include "platform/core/Messages.h"
#include "shell/frmMain.h"
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

namespace {
struct NullBoard : IoBoard {
    void OutputWord(quint16, quint16) override {}
    quint16 InputWord(quint16) override { return 0; }
};
} // namespace

class tst_layout : public QObject {
    Q_OBJECT
    RecordingMessages messages;
    NullBoard board;

private slots:
    void sizes_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("twips");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("buttonInset");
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
        w.setTwipsPerPixel(twips, twips);
        w.show();
        w.chooseWindowSize(index);
        QCOMPARE(w.centralWidget()->size(), client);
        QCOMPARE(w.lstMain->font().pointSize(), points);
        QCOMPARE(w.cmdFunction[9]->font().pointSize(), points);
        QCOMPARE(w.lblOutput[7]->font().pointSize(), points);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(w.mnuWindowSize[i]->isChecked(), i == index);

        // The last function button ends the listed distance inside the panel's right edge.
        const QPushButton* last = w.cmdFunction[9];
        QCOMPARE(w.picFunctionBack->width() - (last->x() + last->width()), buttonInset);

        // Every second wire ends on the board picture, 16 pixels below the one before.
        const QRect io = w.imgIO->geometry();
        QCOMPARE(io.size(), QSize(30, 153));
        for (int i = 0; i < 8; ++i) {
            QVERIFY2(io.contains(w.linOutput2[i]->to()), qPrintable(QString::number(i)));
            QCOMPARE(w.linOutput2[i]->from(), w.linOutput1[i]->to());
            if (i > 0)
                QCOMPARE(w.linOutput2[i]->to().y() - w.linOutput2[i - 1]->to().y(), 16);
        }

        // The choice lists sit 60 and 330 twips inside their windows.
        QCOMPARE(w.lstOder[0]->geometry(),
                 QRect(60 / twips, 330 / twips, (w.ctlWindow[0]->width() * twips - 120) / twips,
                       (w.ctlWindow[0]->height() * twips - 390) / twips));
        QCOMPARE(w.lstDummy->geometry(), QRect(-500, -500, 0, 0));
    }

    void repeatedChangesDoNotDrift() {
        frmMain w(&messages, &board);
        w.show();
        auto snapshot = [&w] {
            QList<QRect> rects;
            for (QWidget* c : w.centralWidget()->findChildren<QWidget*>())
                rects << c->geometry();
            return rects;
        };
        const QList<QRect> first = snapshot();
        const QPoint corner = w.pos();
        for (int round = 0; round < 3; ++round)
            for (int i : {2, 1, 0, 0})
                w.chooseWindowSize(i);
        QCOMPARE(snapshot(), first);
        QCOMPARE(w.pos(), corner);
        QCOMPARE(w.centralWidget()->size(), QSize(565, 365));
    }

    void startsWithThePresetInTheIdlePanel() {
        frmMain w(&messages, &board);
        QCOMPARE(w.store.count(), 17);
        QCOMPARE(w.store.at(0), QStringLiteral("出力  1  ON"));
        QCOMPARE(w.store.at(15), QStringLiteral("出力  8  OFF"));
        QCOMPARE(w.store.at(16), QStringLiteral("入力 OFF 飛べ  1 行へ"));
        // One backward connector from line 17 to line 1, then the selected blank row.
        QCOMPARE(w.lstMain->rowCount(), 18);
        QCOMPARE(w.lstMain->rowText(0), QStringLiteral("┌出力  1  ON"));
        QCOMPARE(w.lstMain->rowText(8), QStringLiteral("│出力  1  OFF"));
        QCOMPARE(w.lstMain->rowText(16), QStringLiteral("└入力 OFF 飛べ  1 行へ"));
        QCOMPARE(w.lstMain->currentIndex(), 17);
        QCOMPARE(w.lblList->text(), QStringLiteral("17"));
        QCOMPARE(w.windowTitle(), QStringLiteral("ゼコ君 Version 4.41 "));
        for (int i = 0; i < 10; ++i)
            QCOMPARE(w.buttonColour(i), i < 5 ? 16777152 : 12648447);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(w.lampColour(i), 16384);
        QCOMPARE(w.cmdFunction[0]->text(), QStringLiteral("出力"));
        QCOMPARE(w.cmdFunction[9]->text(), QStringLiteral("保存"));
        QVERIFY(!w.ctlWindow[0]->isVisibleTo(&w));
        QVERIFY(!w.lblInput->isVisibleTo(&w));
        QVERIFY(w.mnuRunAction->isVisible());
        QVERIFY(!w.mnuCancel->isVisible());
    }
};

QTEST_MAIN(tst_layout)
#include "tst_layout.moc"
