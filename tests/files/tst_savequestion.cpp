// The changed mark and the offer to save before a quit or a load drops a changed program,
// through real keys on the main window and its file windows.
#include "editor/Workbench.h"
#include "files_helper.h"
#include "model/ProgramFile.h"
#include "platform/FileWindow.h"
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QtTest>

// Registered so that Messages::Answer can be a column of the QTest data tables in quit_data and
// load_data and be read back with QFETCH.
Q_DECLARE_METATYPE(Messages::Answer)

namespace {
// The question expected when a quit or a load would drop a program that differs from its file;
// quit() expects it in place of QuitQuestion, never alongside it.
const QString SaveQuestion = QStringLiteral("プログラムが変更されています。保存しますか？");
// Asked on a close when there is nothing to save; Yes lets the window close and No keeps it open.
const QString QuitQuestion = QStringLiteral("ゼコ君を終了しますか？");
// Out1On is the line that pick() adds and Out8On the one line of the fixture's a.zkw, both as the
// program store lists them.
const QString Out1On = QStringLiteral("出力  1  ON");
const QString Out8On = QStringLiteral("出力  8  ON");

// Each test builds a fresh fixture: a.zkw written with one CP932 line, the main window made
// active, and onQuit replaced by a function that does nothing.
struct Window : FilesFixture {
    Window() {
        WriteBytes(dataPath("a.zkw"), Cp932("出力  8  ON\r\n"));
        QApplication::setActiveWindow(&main);
        QVERIFY(QTest::qWaitForWindowActive(&main));
        main.onQuit = [] {};
    }
    // Press and release both go to the main window's handle, since some actions, such as the F10
    // save, act on the release.
    void key(Qt::Key k) {
        // A file window that has just closed may have taken the activation with it.
        QApplication::setActiveWindow(&main);
        QTest::keyPress(main.windowHandle(), k);
        QTest::keyRelease(main.windowHandle(), k);
    }
    QString label() const { return Label(main, QStringLiteral("lblFileName"))->text(); }
    // Only the messages shown as questions, in the order they were shown; any other message is
    // left out of the comparison.
    QStringList questions() const {
        QStringList q;
        for (const auto& s : messages.shown)
            if (s.question)
                q << s.text;
        return q;
    }
    // F9 and the file a.zkw picked in the load window.
    void load() {
        // The handler is set up before F9 so that it is in place when the load window opens; there
        // it types the name and presses Enter.
        WhileFileWindowShows(main, [](FileWindow* w) {
            w->nameEdit()->setText(QStringLiteral("a.zkw"));
            QTest::keyClick(w->nameEdit(), Qt::Key_Return);
        });
        key(Qt::Key_F9);
    }
    // F1 and Enter: one line more.
    void pick() {
        key(Qt::Key_F1);
        key(Qt::Key_Return);
    }
};

// The save window that はい opens: a name typed and Enter, or Esc.
void SaveAs(frmMain& main, const QString& name) {
    // An empty name stands for Esc, which closes the save window without writing, as the quit row
    // "はい but the save window closed" expects.
    WhileFileWindowShows(main, [name](FileWindow* w) {
        if (name.isEmpty()) {
            QTest::keyClick(w->nameEdit(), Qt::Key_Escape);
            return;
        }
        w->nameEdit()->setText(name);
        QTest::keyClick(w->nameEdit(), Qt::Key_Return);
    });
}
} // namespace

class tst_savequestion : public QObject {
    Q_OBJECT

private slots:
    // The label marks the program while it differs from the file it was loaded from or saved to.
    void changedMark() {
        Window f;
        f.load();
        QCOMPARE(f.label(), QStringLiteral("a.zkw"));
        f.pick();
        QCOMPARE(f.main.workbench().store().entries(), (QStringList{Out8On, Out1On}));
        // pick() appended a line, so the store no longer matches a.zkw and the label gains the "
        // *" mark.
        QCOMPARE(f.label(), QStringLiteral("a.zkw *"));
        // Undo brings the store back to the loaded lines and the mark goes, so the mark follows
        // whether the program matches the file, not whether an edit was made.
        QTest::keyClick(f.main.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.label(), QStringLiteral("a.zkw"));
        QTest::keyClick(f.main.windowHandle(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(f.label(), QStringLiteral("a.zkw *"));
        SaveAs(f.main, QStringLiteral("a.zkw"));
        f.key(Qt::Key_F10); // the save acts on key-up
        // The save writes both lines in store order, in CP932, each ended by CR LF.
        QCOMPARE(ReadBytes(f.dataPath("a.zkw")), Cp932("出力  8  ON\r\n出力  1  ON\r\n"));
        QCOMPARE(f.label(), QStringLiteral("a.zkw"));
    }

    // A confirmed 消去 leaves nothing to lose: neither the load nor the quit offers to save.
    void erasedProgramIsNoChange() {
        Window f;
        // pick() makes a change, so only the erase can explain why no save question follows later.
        f.pick();
        f.messages.answers = {Messages::Answer::Ok};
        f.key(Qt::Key_F6);
        QVERIFY(f.main.workbench().store().isEmpty());
        // The erase asks for its own confirmation, answered Ok, and asks nothing else.
        QCOMPARE(f.questions(), QStringList{QStringLiteral("プログラムを消去しますか？")});
        f.load();
        // The load asks nothing more: the erased program counts as unchanged although a line was
        // added before the erase.
        QCOMPARE(f.questions(), QStringList{QStringLiteral("プログラムを消去しますか？")});
        QCOMPARE(f.main.workbench().store().entries(), QStringList{Out8On});
        f.messages.answers = {Messages::Answer::Ok};
        f.key(Qt::Key_F6);
        // The second erase empties what a.zkw holds, so the program now differs from its file;
        // clearing shown leaves only the close's questions to compare.
        f.messages.shown.clear();
        f.messages.answers = {Messages::Answer::No};
        QVERIFY(!f.main.close());
        // Still only the quit question: the erased program is not offered for saving, and No keeps
        // the window open.
        QCOMPARE(f.questions(), QStringList{QuitQuestion});
    }

    // Lines that are no command still load; the strip says how many and names the first.
    void loadNamesLinesThatAreNoCommands_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("strip");
        QTest::addColumn<int>("lines"); // loaded
        QTest::newRow("two") << Cp932("出力  1  ON\r\nhello world\r\n時間  1  秒\r\nこんにちは\r\n")
                             << QStringLiteral("命令として読めない行が 2 行あります"
                                               "（最初は 2 行目「hello world」）。")
                             << 4;
        QTest::newRow("skipped as well")
            << Cp932("; note\r\nabc\r\n出力  1  ON\r\n")
            << QStringLiteral("読めない行を 1 行とばしました。 命令として読めない行が 1 行あります"
                              "（最初は 1 行目「abc」）。")
            << 2;
        // A file of valid commands leaves the strip empty.
        QTest::newRow("none") << Cp932("出力  1  ON\r\n飛べ  1 行へ\r\n") << QString() << 2;
        // An output the board does not have is refused by the check, and counted here too.
        QTest::newRow("output 9") << Cp932("出力  1  ON\r\n出力  9  ON\r\n")
                                  << QStringLiteral("命令として読めない行が 1 行あります"
                                                    "（最初は 2 行目「出力  9  ON」）。")
                                  << 2;
        // A UTF-8 byte order mark makes the file read as UTF-8, and the strip says a later save
        // writes Shift JIS.
        QTest::newRow("UTF-8 with its mark")
            << QByteArray("\xEF\xBB\xBF") +
                   QStringLiteral("出力  1  ON\r\nｶｳﾝﾀ 3 回 飛べ  1 行へ\r\n").toUtf8()
            << QStringLiteral("UTF-8 のファイルなので、UTF-8 として読みました"
                              "（保存するとシフトJIS で書きます）。")
            << 2;
        // Twenty-two copies of one line: all are loaded, and the strip says the lines from 21 on
        // cannot be edited or used as a jump target.
        QByteArray long22;
        for (int i = 0; i < 22; ++i)
            long22 += Cp932(QStringLiteral("出力  1  ON\r\n"));
        QTest::newRow("22 lines")
            << long22
            << QStringLiteral(
                   "21 行目から先は使えません（このファイルは 22 行です。21〜22 行目も"
                   "読み込みましたが、変更・削除・挿入も、飛び先にすることもできません）。")
            << 22;
    }
    void loadNamesLinesThatAreNoCommands() {
        QFETCH(QByteArray, file);
        QFETCH(QString, strip);
        QFETCH(int, lines);
        Window f;
        WriteBytes(f.dataPath("a.zkw"), file);
        f.load();
        QCOMPARE(f.label(), QStringLiteral("a.zkw"));
        // lblReason is the strip; its text must match the row exactly, and it must be empty when
        // nothing was wrong.
        QCOMPARE(Label(f.main, QStringLiteral("lblReason"))->text(), strip);
        QCOMPARE(f.main.workbench().store().entries().size(), lines);
        // Read in the file's own encoding: the output line reads as itself.
        QVERIFY(f.main.workbench().store().entries().contains(QStringLiteral("出力  1  ON")));
    }

    void quit_data() {
        QTest::addColumn<bool>("change");
        QTest::addColumn<Messages::Answer>("answer");
        QTest::addColumn<QString>("saveAs"); // typed into the save window, "" for Esc
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("saved");
        // An unchanged program gets only the quit question: Yes closes, No keeps the window.
        QTest::newRow("unchanged, No")
            << false << Messages::Answer::No << QString() << QuitQuestion << false << false;
        QTest::newRow("unchanged, Yes")
            << false << Messages::Answer::Yes << QString() << QuitQuestion << true << false;
        // A changed program gets only SaveQuestion: キャンセル keeps the window, いいえ closes without
        // writing, and はい opens the save window and closes only once s.zkw is written.
        QTest::newRow("changed, キャンセル")
            << true << Messages::Answer::Cancel << QString() << SaveQuestion << false << false;
        QTest::newRow("changed, いいえ")
            << true << Messages::Answer::No << QString() << SaveQuestion << true << false;
        QTest::newRow("changed, はい and saved")
            << true << Messages::Answer::Yes << "s.zkw" << SaveQuestion << true << true;
        QTest::newRow("changed, はい but the save window closed")
            << true << Messages::Answer::Yes << QString() << SaveQuestion << false << false;
    }
    void quit() {
        QFETCH(bool, change);
        QFETCH(Messages::Answer, answer);
        QFETCH(QString, saveAs);
        QFETCH(QString, question);
        QFETCH(bool, closes);
        QFETCH(bool, saved);
        Window f;
        if (change)
            f.pick();
        const QStringList program = f.main.workbench().store().entries();
        f.messages.answers = {answer};
        // Only はい on a changed program opens the save window, so only then is a name, or Esc,
        // queued for it.
        if (answer == Messages::Answer::Yes && change)
            SaveAs(f.main, saveAs);
        const bool closed = f.main.close();
        QCOMPARE(f.questions(), QStringList{question});
        QCOMPARE(closed, closes);
        // The session's QuitRequested must follow whether close() accepted.
        QCOMPARE(f.main.workbench().session().QuitRequested, closes);
        // No answer alters the program itself, whether it was saved or not.
        QCOMPARE(f.main.workbench().store().entries(), program);
        QCOMPARE(QFileInfo::exists(f.dataPath("s.zkw")), saved);
        // A saved file holds ProgramText of the store, encoded in CP932.
        if (saved)
            QCOMPARE(ReadBytes(f.dataPath("s.zkw")), Cp932(ProgramText(program)));
    }

    void load_data() {
        QTest::addColumn<bool>("change");
        QTest::addColumn<Messages::Answer>("answer");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<bool>("saved");
        // With nothing changed no question is asked, so the Cancel in this row is never used and
        // the load goes ahead.
        QTest::newRow("unchanged: no question")
            << false << Messages::Answer::Cancel << QStringList{} << true << false;
        QTest::newRow("changed, キャンセル")
            << true << Messages::Answer::Cancel << QStringList{SaveQuestion} << false << false;
        QTest::newRow("changed, いいえ")
            << true << Messages::Answer::No << QStringList{SaveQuestion} << true << false;
        QTest::newRow("changed, はい: saved, then loaded")
            << true << Messages::Answer::Yes << QStringList{SaveQuestion} << true << true;
    }
    void load() {
        QFETCH(bool, change);
        QFETCH(Messages::Answer, answer);
        QFETCH(QStringList, questions);
        QFETCH(bool, loads);
        QFETCH(bool, saved);
        Window f;
        if (change)
            f.pick();
        const QStringList program = f.main.workbench().store().entries();
        f.messages.answers = {answer};
        if (answer == Messages::Answer::Yes) {
            // The save window first; once it has gone, the load window.
            WhileFileWindowShows(f.main, [&f](FileWindow* w) {
                w->nameEdit()->setText(QStringLiteral("s.zkw"));
                QTest::keyClick(w->nameEdit(), Qt::Key_Return);
                WhileFileWindowShows(f.main, [](FileWindow* next) {
                    next->nameEdit()->setText(QStringLiteral("a.zkw"));
                    QTest::keyClick(next->nameEdit(), Qt::Key_Return);
                });
            });
            f.key(Qt::Key_F9);
        } else if (loads) {
            f.load();
        } else {
            // Cancel: no file window should open, so F9 is pressed with no handler set up.
            f.key(Qt::Key_F9);
        }
        QCOMPARE(f.questions(), questions);
        // A load leaves only a.zkw's one line; otherwise the program stays as it was.
        QCOMPARE(f.main.workbench().store().entries(), loads ? QStringList{Out8On} : program);
        // The fixture loaded no file, so a load that was called off leaves the label empty.
        QCOMPARE(f.label(), loads ? QStringLiteral("a.zkw") : QString());
        QCOMPARE(QFileInfo::exists(f.dataPath("s.zkw")), saved);
        // In every row button 8 must be idle again and no file window left open, whether the load
        // ran, was called off or saved first.
        QVERIFY(f.buttonIdle(8));
        QVERIFY(!f.main.workbench().session().FileWindowOpen);
    }
};

QTEST_MAIN(tst_savequestion)
#include "tst_savequestion.moc"
