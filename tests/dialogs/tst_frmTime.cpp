/*
 * Tests the frmTime time-entry dialog by typing keys, or clicking its keypad buttons, on a dialog
 * built over RecordingMessages, which records the dialog's error messages and beeps instead of
 * showing them. A case reads the display label, presses Return or Escape, and then checks
 * result(), visibility and Interval(). The data shows Interval() rounding the entry half up to one
 * decimal: 0.25 gives 0.3, 9.95 gives 10.0, and entries under 0.05 are refused as zero.
 * hugeNumbers covers the cut at the float maximum, and showInterval drives the static ShowInterval
 * through a timer that runs inside its modal loop.
 */
#include "platform/core/Messages.h"
#include "platform/frmTime.h"
#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <limits>

namespace {

// hugeNumbers first verifies that the C locale reads this text as exactly
// std::numeric_limits<float>::max().
const QString kLargest = QStringLiteral("340282346638528859811704183484516925440");

// The button that carries a keypad character.
QPushButton* buttonFor(frmTime& dialog, QChar c) {
    // Digits index cmdTime by their value, so '7' maps to cmdTime[7]. '.' maps to cmdCanma and 'C'
    // to cmdClare. Any other character gives nullptr, which enter() treats as a failure.
    if (c.isDigit())
        return dialog.cmdTime[size_t(c.digitValue())];
    if (c == u'.')
        return dialog.cmdCanma;
    if (c == u'C')
        return dialog.cmdClare;
    return nullptr;
}

// Types the characters into whatever has the focus, as the pupil's keyboard would.
void typeKeys(const QString& keys) {
    // The focus widget is looked up before every key because a key may move the focus. Characters
    // such as 'x' or '\b' are sent as they are, which lets the data check that the dialog ignores
    // them.
    for (QChar c : keys) {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target, c.toLatin1());
    }
}

} // namespace

class tst_frmTime : public QObject {
    Q_OBJECT

private:
    // A shown, active dialog; the recording messages answer its refusals.
    struct Fixture {
        // messages is declared before dialog, so it is built first and destroyed last; the dialog
        // keeps a reference to it for its whole life.
        RecordingMessages messages;
        frmTime dialog{messages};
        Fixture() {
            dialog.show();
            dialog.activateWindow();
        }
    };

    // With mouse set, each character must have a keypad button, and after each click the focus
    // must be back on cmdOK so that a later Return accepts. This is why only the "both" rows,
    // which use just digits, '.' and 'C', are also run by clicking.
    static bool enter(Fixture& f, const QString& keys, bool mouse) {
        if (!mouse) {
            typeKeys(keys);
            return true;
        }
        for (QChar c : keys) {
            QPushButton* button = buttonFor(f.dialog, c);
            if (!button)
                return false;
            QTest::mouseClick(button, Qt::LeftButton);
            // After a click on the keypad Enter belongs to OK again.
            if (QApplication::focusWidget() != f.dialog.cmdOK)
                return false;
        }
        return true;
    }

private slots:
    // The dialog must open with an empty right-aligned bold display, OK as the default button
    // holding the focus, and a fixed size (minimum equal to maximum).
    void keypadAsDesigned() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.dialog));
        QCOMPARE(f.dialog.windowTitle(), QStringLiteral("時間自由"));
        QCOMPARE(f.dialog.lblComment[0]->text(), QStringLiteral("時間を入力してください。"));
        QVERIFY(f.dialog.lblTime->text().isEmpty());
        QVERIFY(f.dialog.lblTime->alignment() & Qt::AlignRight);
        QVERIFY(f.dialog.lblTime->font().bold());
        QCOMPARE(f.dialog.cmdOK->text(), QStringLiteral("OK"));
        QCOMPARE(f.dialog.cmdCansel->text(), QStringLiteral("キャンセル"));
        QVERIFY(f.dialog.cmdOK->isDefault());
        QCOMPARE(QApplication::focusWidget(), f.dialog.cmdOK);
        QCOMPARE(f.dialog.minimumSize(), f.dialog.maximumSize());

        // Each row of the keypad in its colour, as drawn.
        const QList<QPair<QString, QColor>> rows{{"123", QColor(0xFF, 0xE0, 0xC0)},
                                                 {"456", QColor(0xFF, 0xFF, 0xC0)},
                                                 {"789", QColor(0xC0, 0xFF, 0xC0)},
                                                 {"C0.", QColor(0xC0, 0xFF, 0xFF)}};
        for (const auto& [keys, colour] : rows) {
            for (QChar c : keys) {
                QPushButton* button = buttonFor(f.dialog, c);
                QCOMPARE(button->text(), QString(c));
                // The pixel at (6,6) of the grabbed button samples its background colour away from
                // the caption text.
                QCOMPARE(button->grab().toImage().pixelColor(6, 6), colour);
            }
        }
    }

    void entries_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("mouse");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("interval");
        // Adds each case twice, typed and clicked, with the same expected display and interval.
        auto both = [](const char* name, const QString& keys, const QString& display,
                       const QString& interval) {
            QTest::addRow("typed %s", name) << keys << false << display << interval;
            QTest::addRow("clicked %s", name) << keys << true << display << interval;
        };
        both("12.5", "12.5", "12.5", "12.5");
        // A point typed first is dropped, so ".5" displays "5" and gives 5.0.
        both("point first is ignored", ".5", "5", "5.0");
        both("second point is ignored", "3..5", "3.5", "3.5");
        both("leading zeros", "007", "007", "7.0");
        both("whole number", "7", "7", "7.0");
        both("half stays", "2.5", "2.5", "2.5");
        both("0.06 rounds up", "0.06", "0.06", "0.1");
        both("0.25 rounds half up", "0.25", "0.25", "0.3");
        both("0.35 rounds half up", "0.35", "0.35", "0.4");
        both("0.05 is the least", "0.05", "0.05", "0.1");
        both("0.149 rounds down", "0.149", "0.149", "0.1");
        both("trailing point", "1.", "1.", "1.0");
        // Rounding can carry into the whole part: 9.95 gives 10.0 and 99.96 gives 100.0, while the
        // display keeps what was typed.
        both("carry", "9.95", "9.95", "10.0");
        both("carry through", "99.96", "99.96", "100.0");
        both("C empties", "12C3", "3", "3.0");
        QTest::addRow("typed c empties") << "45c6" << false << "6"
                                         << "6.0";
        // Backspace is ignored, not treated as deletion, so "12\b" still displays 12.
        QTest::addRow("typed no backspace") << "12\b" << false << "12"
                                            << "12.0";
        QTest::addRow("typed other keys ignored") << "1x+-2" << false << "12"
                                                  << "12.0";
    }
    // An accepted entry shows no message, closes the dialog as Accepted and hands back the rounded
    // text.
    void entries() {
        QFETCH(QString, keys);
        QFETCH(bool, mouse);
        QFETCH(QString, display);
        QFETCH(QString, interval);
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.dialog));
        QVERIFY(enter(f, keys, mouse));
        QCOMPARE(f.dialog.lblTime->text(), display);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(f.messages.shown.isEmpty());
        QCOMPARE(f.dialog.result(), int(QDialog::Accepted));
        QVERIFY(!f.dialog.isVisible());
        QCOMPARE(f.dialog.Interval(), interval);
    }

    // 0.0499 is refused as zero because it rounds to 0.0, while 0.05 in entries rounds up to 0.1
    // and is accepted.
    void refusals_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("message");
        const QString empty = QStringLiteral("時間を入力してください。");
        const QString zero = QStringLiteral("０秒は指定できません。");
        QTest::addRow("nothing entered") << "" << empty;
        QTest::addRow("emptied by C") << "5C" << empty;
        QTest::addRow("0") << "0" << zero;
        QTest::addRow("00") << "00" << zero;
        QTest::addRow("0.") << "0." << zero;
        QTest::addRow("0.04") << "0.04" << zero;
        QTest::addRow("0.0499") << "0.0499" << zero;
    }
    // A refusal shows one Error message, leaves the dialog open with its display untouched and
    // Interval() empty; Escape afterwards rejects it.
    void refusals() {
        QFETCH(QString, keys);
        QFETCH(QString, message);
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.dialog));
        typeKeys(keys);
        const QString shown = f.dialog.lblTime->text();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(f.messages.shown.size(), 1);
        QCOMPARE(f.messages.shown[0].icon, Messages::Icon::Error);
        QCOMPARE(f.messages.shown[0].title, QString()); // the application's own title
        QCOMPARE(f.messages.shown[0].text, message);
        QVERIFY(f.dialog.isVisible());
        QCOMPARE(f.dialog.lblTime->text(), shown);
        QVERIFY(f.dialog.Interval().isEmpty());
        // The pupil gives up: nothing is handed back.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!f.dialog.isVisible());
        QCOMPARE(f.dialog.result(), int(QDialog::Rejected));
        QVERIFY(f.dialog.Interval().isEmpty());
    }

    void givingUp_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("Esc") << "esc";
        QTest::newRow("キャンセル") << "cancel";
        QTest::newRow("close box") << "close";
    }
    // After 2.5 is typed, each way out rejects the dialog, hands back nothing and shows no
    // message.
    void givingUp() {
        QFETCH(QString, way);
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.dialog));
        typeKeys(QStringLiteral("2.5"));
        if (way == QLatin1String("esc"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else if (way == QLatin1String("cancel"))
            QTest::mouseClick(f.dialog.cmdCansel, Qt::LeftButton);
        else
            QVERIFY(f.dialog.close());
        QVERIFY(!f.dialog.isVisible());
        QCOMPARE(f.dialog.result(), int(QDialog::Rejected));
        QVERIFY(f.dialog.Interval().isEmpty());
        QVERIFY(f.messages.shown.isEmpty());
    }

    // Beyond the single-precision range the entry is cut while typing, with a beep.
    void hugeNumbers_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("display");
        QTest::addColumn<int>("beeps");
        QTest::addColumn<QString>("interval");
        QTest::newRow("largest value") << kLargest << kLargest << 0 << kLargest + ".0";
        // One digit past the largest value would exceed the float range, so that keystroke is
        // dropped with one beep and the display stays at the largest value.
        QTest::newRow("one digit more") << kLargest + "0" << kLargest << 1 << kLargest + ".0";
        // The 38 leading digits of kLargest plus "1" is as long as kLargest but one larger in the
        // last place, since kLargest ends in 0. So the final 1 is refused.
        const QString over = kLargest.left(38) + "1";
        QTest::newRow("last digit too large")
            << over << kLargest.left(38) << 1 << kLargest.left(38) + ".0";
        // Leading zeros are not counted towards the limit and are dropped from the interval.
        QTest::newRow("leading zeros do not count")
            << "00" + kLargest << "00" + kLargest << 0 << kLargest + ".0";
        QTest::newRow("fraction after the largest")
            << kLargest + ".94" << kLargest + ".94" << 0 << kLargest + ".9";
        // A '7' after 200 zeros is typed without a beep but rounds to nothing. Interval() stays
        // empty and Return is refused with one message.
        const QString tiny = "0." + QString(200, u'0') + "7";
        QTest::newRow("long fraction") << tiny << tiny << 0 << QString();
    }
    void hugeNumbers() {
        QFETCH(QString, keys);
        QFETCH(QString, display);
        QFETCH(int, beeps);
        QFETCH(QString, interval);
        QCOMPARE(QLocale::c().toFloat(kLargest), std::numeric_limits<float>::max());
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.dialog));
        // The size is recorded so the test can check that a 40-digit display does not make the
        // dialog grow.
        const QSize size = f.dialog.size();
        typeKeys(keys);
        QCOMPARE(f.dialog.lblTime->text(), display);
        QCOMPARE(f.messages.beeps, beeps);
        QCOMPARE(f.dialog.size(), size);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(f.dialog.Interval(), interval);
        if (interval.isEmpty()) // rounds to nothing: refused, the dialog stays
            QCOMPARE(f.messages.shown.size(), 1);
        else
            QCOMPARE(f.dialog.result(), int(QDialog::Accepted));
    }

    // Each opening starts empty, runs modally over its parent and hands back its text.
    void showInterval() {
        // The parent sits at (100,80) with a size of 800×600, so its centre is a known point that
        // the dialog's centre can be compared with.
        RecordingMessages messages;
        QWidget parent;
        parent.setGeometry(100, 80, 800, 600);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));

        struct Seen {
            bool found = false;
            QString display;
            QPoint centre;
            bool modal = false;
        };
        // The zero-delay timer fires inside ShowInterval's modal loop. It records the dialog's
        // state on arrival, clicks the keypad, then either presses Return on OK or clicks キャンセル.
        auto drive = [](Seen& seen, const QString& keys, bool cancel) {
            QTimer::singleShot(0, [&seen, keys, cancel] {
                auto* dialog = qobject_cast<frmTime*>(QApplication::activeModalWidget());
                if (!dialog)
                    return;
                seen = {true, dialog->lblTime->text(), dialog->geometry().center(),
                        dialog->isModal()};
                for (QChar c : keys)
                    QTest::mouseClick(buttonFor(*dialog, c), Qt::LeftButton);
                if (cancel)
                    QTest::mouseClick(dialog->cmdCansel, Qt::LeftButton);
                else
                    QTest::keyClick(dialog->cmdOK, Qt::Key_Return);
            });
            // Should the dialog not show up, a late timer closes whatever is modal.
            QTimer::singleShot(10000, [] {
                if (QWidget* w = QApplication::activeModalWidget())
                    w->close();
            });
        };

        Seen first;
        drive(first, QStringLiteral("2"), false);
        // Clicking "2" and confirming must make ShowInterval return "2.0".
        QCOMPARE(frmTime::ShowInterval(messages, &parent), QStringLiteral("2.0"));
        QVERIFY(first.found);
        QVERIFY(first.modal);
        QVERIFY(first.display.isEmpty());
        // The dialog's centre must lie within 40 pixels (Manhattan distance) of the parent's
        // centre.
        QVERIFY((first.centre - parent.geometry().center()).manhattanLength() <= 40);

        Seen second;
        // The second opening must show an empty display even though the first one ended with "2".
        // Cancelling returns an empty string and shows no message.
        drive(second, QString(), true);
        QCOMPARE(frmTime::ShowInterval(messages, &parent), QString());
        QVERIFY(second.found);
        QVERIFY(second.display.isEmpty());
        QVERIFY(messages.shown.isEmpty());
    }
};

// The moc include is needed because this Q_OBJECT class is declared in the .cpp file.
QTEST_MAIN(tst_frmTime)
#include "tst_frmTime.moc"
