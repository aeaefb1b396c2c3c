/*
 * Tests WidgetMessages against real QMessageBox dialogs. Because show and ask block inside the
 * box's own modal loop, each test arms a zero-delay timer first; that timer fires inside the loop,
 * takes the active modal widget, records what the box shows and answers it by a key or a click. A
 * second timer, due at ten seconds, closes whatever modal widget is still up so an unanswered box
 * cannot hang the run. The data tables cover the icon, the title, the buttons, the default button
 * and the mapped answer. buttonTexts also runs each row with Qt's Japanese translation loaded and
 * without it, and cleanup removes any translator after every test function.
 */
#include "platform/WidgetMessages.h"
#include "platform/core/JapaneseQt.h"
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

// These declarations let QTest::addColumn and QFETCH carry the three Messages enums in the data
// tables.
Q_DECLARE_METATYPE(Messages::Icon)
Q_DECLARE_METATYPE(Messages::Buttons)
Q_DECLARE_METATYPE(Messages::Answer)

// The real message boxes, read and answered while they are up.
class tst_WidgetMessages : public QObject {
    Q_OBJECT

private:
    // A snapshot of one box. found stays false when the timer finds no QMessageBox as the active
    // modal widget, so each test checks it before comparing fields that would otherwise still hold
    // their defaults.
    struct Seen {
        bool found = false;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    };

    // Reads the box once it is up and answers it by a key ("enter", "esc") or a button.
    static void answerNextBox(Seen& seen, const QString& action) {
        // A zero-delay timer is queued and runs only once an event loop turns, which here is the
        // loop of the box opened by the blocking call that follows. seen is captured by reference,
        // so it must outlive that call, while action is copied.
        QTimer::singleShot(0, [&seen, action] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // defaultButton() returns a button object; standardButton() turns it into the enum so
            // it can be compared with the data, giving NoButton when the box has no default.
            seen = {true,
                    box->icon(),
                    box->windowTitle(),
                    box->text(),
                    box->standardButtons(),
                    box->standardButton(box->defaultButton())};
            // An action matching none of these branches leaves the box up, and the ten-second
            // timer below closes it.
            if (action == QLatin1String("enter"))
                QTest::keyClick(box, Qt::Key_Return);
            else if (action == QLatin1String("esc"))
                QTest::keyClick(box, Qt::Key_Escape);
            else if (action == QLatin1String("yes"))
                box->button(QMessageBox::Yes)->click();
            else if (action == QLatin1String("ok"))
                box->button(QMessageBox::Ok)->click();
        });
        // This is a safety net: it closes whatever modal widget is active when it fires, which
        // ends that widget's loop so the blocked call returns and the comparisons report the
        // failure.
        QTimer::singleShot(10000, [] {
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
        });
    }

    // Qt's Japanese translation in place, or taken away as on a machine that lacks it.
    static void useTranslation(bool on) {
        // Only translators that are children of the application are found. Each one is uninstalled
        // first and then deleted, so the next test starts with no Qt translation at all.
        for (QTranslator* t : qApp->findChildren<QTranslator*>())
            QCoreApplication::removeTranslator(t);
        qDeleteAll(qApp->findChildren<QTranslator*>());
        // QVERIFY inside this helper records a failure when the Japanese Qt translation cannot be
        // loaded.
        if (on)
            QVERIFY(LoadJapaneseQtTranslation(*qApp));
    }

private slots:
    // cleanup runs after every test function and data row, so a translated row cannot leave its
    // translator in place for the next one.
    void cleanup() { useTranslation(false); }

    // The buttons of the question boxes read Japanese, keep their access keys and the default
    // the caller asked for, with Qt's translation and without it.
    void buttonTexts_data() {
        QTest::addColumn<bool>("translated");
        QTest::addColumn<Messages::Buttons>("buttons");
        QTest::addColumn<QStringList>("texts"); // in the order はい, いいえ, OK, キャンセル
        QTest::addColumn<QString>("key");       // an access key, as a pupil presses it
        QTest::addColumn<Messages::Answer>("answer");
        // Each of the three cases is added twice, translated and with the class's own texts, and
        // the expected captions are identical. The same Japanese captions, including the (&Y) and
        // (&N) access keys, must appear whether or not Qt's translation exists.
        for (const bool translated : {true, false}) {
            const char* how = translated ? "translated" : "own texts";
            QTest::addRow("%s, yes/no/cancel, N", how)
                << translated << Messages::Buttons::YesNoCancel
                << QStringList{QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)"),
                               QStringLiteral("キャンセル")}
                << "n" << Messages::Answer::No;
            QTest::addRow("%s, yes/no, Y", how)
                << translated << Messages::Buttons::YesNo
                << QStringList{QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)")} << "y"
                << Messages::Answer::Yes;
            // An empty key means Return is pressed. This row is the only one that passes Ok as the
            // default, so Enter yields Ok.
            QTest::addRow("%s, ok/cancel, Enter", how)
                << translated << Messages::Buttons::OkCancel
                << QStringList{QStringLiteral("OK"), QStringLiteral("キャンセル")} << ""
                << Messages::Answer::Ok;
        }
    }
    void buttonTexts() {
        QFETCH(bool, translated);
        QFETCH(Messages::Buttons, buttons);
        QFETCH(QStringList, texts);
        QFETCH(QString, key);
        QFETCH(Messages::Answer, answer);
        useTranslation(translated);
        WidgetMessages messages;
        QStringList seen;
        // The captions are read in the fixed order Yes, No, Ok, Cancel, skipping buttons the box
        // lacks. For example, the yes/no row collects only はい(&Y) and いいえ(&N), in the same order
        // as the texts column.
        QTimer::singleShot(0, [&seen, key] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            for (auto which :
                 {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok, QMessageBox::Cancel})
                if (QAbstractButton* b = box->button(which))
                    seen.append(b->text());
            // A non-empty key is sent as its first Latin-1 character. "n" triggers the button
            // whose access key is &N, so the yes/no/cancel row answers No.
            if (key.isEmpty())
                QTest::keyClick(box, Qt::Key_Return);
            else
                QTest::keyClick(box, key.at(0).toLatin1());
        });
        QTimer::singleShot(10000, [] {
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
        });
        // The default passed is Ok only when the row expects Ok, and Cancel otherwise. On the
        // yes/no row, Cancel is a default the box does not have.
        const Messages::Answer got = messages.ask(
            Messages::Icon::Question, QString(),
            QStringLiteral("プログラムが変更されています。保存しますか？"), buttons,
            answer == Messages::Answer::Ok ? Messages::Answer::Ok : Messages::Answer::Cancel);
        QCOMPARE(seen, texts);
        QCOMPARE(got, answer);
    }

    // An empty title must come out as "ゼコ君", while a given title is kept. Error maps to
    // QMessageBox::Critical and Information maps to Information.
    void show_data() {
        QTest::addColumn<Messages::Icon>("icon");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QMessageBox::Icon>("boxIcon");
        QTest::addColumn<QString>("boxTitle");
        QTest::newRow("error, no title") << Messages::Icon::Error << QString()
                                         << QMessageBox::Critical << QStringLiteral("ゼコ君");
        QTest::newRow("information, titled")
            << Messages::Icon::Information << QStringLiteral("エラー") << QMessageBox::Information
            << QStringLiteral("エラー");
    }
    // A plain message must carry exactly one button, Ok; Return closes it.
    void show() {
        QFETCH(Messages::Icon, icon);
        QFETCH(QString, title);
        QFETCH(QMessageBox::Icon, boxIcon);
        QFETCH(QString, boxTitle);
        WidgetMessages messages;
        Seen seen;
        answerNextBox(seen, QStringLiteral("enter"));
        messages.show(icon, title, QStringLiteral("０秒は指定できません。"));
        QVERIFY(seen.found);
        QCOMPARE(seen.icon, boxIcon);
        QCOMPARE(seen.title, boxTitle);
        QCOMPARE(seen.text, QStringLiteral("０秒は指定できません。"));
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }

    void ask_data() {
        QTest::addColumn<Messages::Buttons>("buttons");
        QTest::addColumn<Messages::Answer>("preferred");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("boxButtons");
        QTest::addColumn<int>("boxDefault");
        QTest::addColumn<Messages::Answer>("answer");
        // The button sets are stored as ints because the columns are int. ask() casts the box's
        // flags and default button to int before comparing.
        const int yesNo = QMessageBox::Yes | QMessageBox::No;
        const int okCancel = QMessageBox::Ok | QMessageBox::Cancel;
        QTest::newRow("Enter takes the default No")
            << Messages::Buttons::YesNo << Messages::Answer::No << "enter" << yesNo
            << int(QMessageBox::No) << Messages::Answer::No;
        QTest::newRow("Enter takes the default Yes")
            << Messages::Buttons::YesNo << Messages::Answer::Yes << "enter" << yesNo
            << int(QMessageBox::Yes) << Messages::Answer::Yes;
        QTest::newRow("Yes clicked") << Messages::Buttons::YesNo << Messages::Answer::No << "yes"
                                     << yesNo << int(QMessageBox::No) << Messages::Answer::Yes;
        // Esc gives No on a yes/no box and Cancel on an OK/Cancel box, even when the preferred
        // default is the other button.
        QTest::newRow("Esc on Yes/No") << Messages::Buttons::YesNo << Messages::Answer::Yes << "esc"
                                       << yesNo << int(QMessageBox::Yes) << Messages::Answer::No;
        QTest::newRow("Enter takes the default Cancel")
            << Messages::Buttons::OkCancel << Messages::Answer::Cancel << "enter" << okCancel
            << int(QMessageBox::Cancel) << Messages::Answer::Cancel;
        QTest::newRow("OK clicked")
            << Messages::Buttons::OkCancel << Messages::Answer::Cancel << "ok" << okCancel
            << int(QMessageBox::Cancel) << Messages::Answer::Ok;
        QTest::newRow("Esc on OK/Cancel")
            << Messages::Buttons::OkCancel << Messages::Answer::Ok << "esc" << okCancel
            << int(QMessageBox::Ok) << Messages::Answer::Cancel;
        // Cancel is preferred on a box that has only Yes and No; the box's default becomes Yes, so
        // Enter answers Yes.
        QTest::newRow("a default the box lacks falls back")
            << Messages::Buttons::YesNo << Messages::Answer::Cancel << "enter" << yesNo
            << int(QMessageBox::Yes) << Messages::Answer::Yes;
    }
    // Every row passes an empty title, which is why the shown title is always expected to be
    // "ゼコ君".
    void ask() {
        QFETCH(Messages::Buttons, buttons);
        QFETCH(Messages::Answer, preferred);
        QFETCH(QString, action);
        QFETCH(int, boxButtons);
        QFETCH(int, boxDefault);
        QFETCH(Messages::Answer, answer);
        WidgetMessages messages;
        Seen seen;
        answerNextBox(seen, action);
        const Messages::Answer got =
            messages.ask(Messages::Icon::Question, QString(),
                         QStringLiteral("ゼコ君を終了しますか？"), buttons, preferred);
        QVERIFY(seen.found);
        QCOMPARE(seen.icon, QMessageBox::Question);
        QCOMPARE(seen.title, QStringLiteral("ゼコ君"));
        QCOMPARE(int(seen.buttons), boxButtons);
        QCOMPARE(int(seen.defaultButton), boxDefault);
        QCOMPARE(got, answer);
    }
};

// QTEST_MAIN builds the application object and runs each private slot. The moc include is needed
// because this Q_OBJECT class is declared in the .cpp file.
QTEST_MAIN(tst_WidgetMessages)
#include "tst_WidgetMessages.moc"
