/*
 * Drives the file window through the main window's load, save, delete and my-command paths. Each
 * test queues its keystrokes with WhileFileWindowShows before the call that opens the window; that
 * call then blocks in the window's loop, the queued step runs inside it, and once the window
 * closes the test checks the store, the session's file name and window flag, the labels, the
 * recorded messages and the folder's files. Folder seeds two program files, a one-line program and
 * busy buttons, so each check can tell a change from none.
 */
#include "editor/Dispatcher.h"
#include "editor/Workbench.h"
#include "files/FileOperations.h"
#include "files_helper.h"
#include "model/ProgramView.h"
#include "platform/ListBoxEx.h"
#include "tests/PlantedLink.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QtTest>

namespace {

// The error text shown when a file code comes while a file window is already open.
const QString kWindowOpen = QStringLiteral("ファイル操作ウィンドウを閉じてください。");

// A class folder with two programs.
struct Folder : FilesFixture {
    // a.zkw holds one line and b.zkw two, both code page 932 with CR LF; the store's own line "出力
    // 8  ON" appears in neither, so a check on the store shows whether a load happened.
    Folder() {
        WriteBytes(dataPath("a.zkw"), Cp932("出力  1  ON\r\n"));
        WriteBytes(dataPath("b.zkw"), Cp932("出力  2  ON\r\n時間  1  秒\r\n"));
        main.workbench().program().reset({QStringLiteral("出力  8  ON")});
        // The dispatcher has coloured the pressed button busy.
        main.workbench().panel().setBusy(8);
        // Buttons 8 and 9 start busy so that buttonIdle(8) and buttonIdle(9) afterwards prove the
        // file code turned them back.
        main.workbench().panel().setBusy(9);
    }
    // The texts of all shown messages, in the order they were shown.
    QStringList texts() const {
        QStringList t;
        for (const auto& s : messages.shown)
            t << s.text;
        return t;
    }
};

// The field is cleared before typing so a proposed name cannot prefix the typed one; keyClicks
// sends real key events to it.
void Type(FileWindow* w, const QString& text) {
    w->nameEdit()->setFocus();
    w->nameEdit()->clear();
    QTest::keyClicks(w->nameEdit(), text);
}

} // namespace

class tst_fileoperations : public QObject {
    Q_OBJECT

private slots:
    // Arrows pick a file in the list, Enter loads it.
    void loadWithArrowsAndEnter() {
        // With two files listed, one Down moves the selection to b.zkw, which the checks after the
        // load expect.
        Folder f;
        bool nonModal = false;
        WhileFileWindowShows(f.main, [&](FileWindow* w) {
            nonModal = !w->isModal() && w->windowModality() == Qt::NonModal &&
                       !QApplication::activeModalWidget();
            QCOMPARE(w->fileList()->count(), 2);
            QTest::keyClick(w->fileList(), Qt::Key_Down);
            QTest::keyClick(w->fileList(), Qt::Key_Return);
        });
        // LoadFromFile returns only after the window closes, so every check below sees the
        // finished load.
        f.main.workbench().files().LoadFromFile();

        QVERIFY(nonModal);
        QCOMPARE(f.main.workbench().store().entries(), (QStringList{"出力  2  ON", "時間  1  秒"}));
        QCOMPARE(f.main.workbench().session().CurrentFileName, QStringLiteral("b.zkw"));
        QCOMPARE(Label(f.main, QStringLiteral("lblFileName"))->text(), QStringLiteral("b.zkw"));
        // The view is rebuilt to the two loaded lines plus its blank row, and lblList shows the
        // count 2.
        QCOMPARE(ProgramList(f.main)->rowCount(), 3); // rebuilt: two lines and the blank row
        QCOMPARE(Label(f.main, QStringLiteral("lblList"))->text(), QStringLiteral("2"));
        QVERIFY(f.buttonIdle(8));
        QVERIFY(!f.main.workbench().session().FileWindowOpen);
        QVERIFY(!f.main.fileWindow());
    }

    // The main window goes on taking keys from the system while the file window is up.
    void mainWindowKeepsItsKeys() {
        Folder f;
        // The filter counts key presses aimed at any widget in the main window and returns false,
        // so every event is still delivered as usual.
        struct KeyCounter : QObject {
            QWidget* main = nullptr;
            int keys = 0;
            bool eventFilter(QObject* o, QEvent* e) override {
                auto* w = qobject_cast<QWidget*>(o);
                if (e->type() == QEvent::KeyPress && w && w->window() == main)
                    ++keys;
                return false;
            }
        } counter;
        counter.main = &f.main;
        qApp->installEventFilter(&counter);
        int keysWhileShown = -1;
        WhileFileWindowShows(f.main, [&](FileWindow* w) {
            // keysWhileShown is taken before Escape closes the window, so a positive count means
            // the main window got a key while the file window was up.
            QTest::keyClick(f.main.windowHandle(), Qt::Key_A);
            keysWhileShown = counter.keys;
            QTest::keyClick(w->fileList(), Qt::Key_Escape);
        });
        f.main.workbench().files().LoadFromFile();
        // The filter is removed before counter goes out of scope at the end of the test.
        qApp->removeEventFilter(&counter);
        QVERIFY(keysWhileShown > 0);
    }

    // A typed name gets ".zkw"; Up and Down in the name field walk the list.
    void typedNamesAndArrowsInTheField() {
        Folder f;
        WhileFileWindowShows(f.main, [&](FileWindow* w) {
            // Typing "a" and Enter loads a.zkw: the name gets ".zkw" added.
            Type(w, "a");
            QTest::keyClick(w->nameEdit(), Qt::Key_Return);
        });
        f.main.workbench().files().LoadFromFile();
        QCOMPARE(f.main.workbench().session().CurrentFileName, QStringLiteral("a.zkw"));
        QCOMPARE(f.main.workbench().store().entries(), QStringList{"出力  1  ON"});

        WhileFileWindowShows(f.main, [&](FileWindow* w) {
            Type(w, "x");
            // Starting from the typed "x", each Down in the field moves one row and puts that
            // row's name in the field, so two Downs leave b.zkw.
            QTest::keyClick(w->nameEdit(), Qt::Key_Down); // first row: a.zkw
            QTest::keyClick(w->nameEdit(), Qt::Key_Down); // b.zkw
            QCOMPARE(w->nameEdit()->text(), QStringLiteral("b.zkw"));
            QTest::keyClick(w->nameEdit(), Qt::Key_Enter);
        });
        // The pick returns the bare name b.zkw, with no folder in front.
        QCOMPARE(f.main.workbench().files().PickMyCommandFile(), QStringLiteral("b.zkw"));
    }

    // Lines the load leaves out are counted in the message strip; a clean file says nothing.
    void loadTellsOfSkippedLines() {
        Folder f;
        // c.zkw has three lines; the load keeps the first and skips the other two, so the strip
        // reports 2 skipped lines.
        WriteBytes(f.dataPath("c.zkw"), Cp932("出力  1  ON\r\n; note\r\n時間  1  秒;\r\n"));
        for (const QString& name : {QStringLiteral("c"), QStringLiteral("a")}) {
            WhileFileWindowShows(f.main, [&](FileWindow* w) {
                Type(w, name);
                QTest::keyClick(w->nameEdit(), Qt::Key_Return);
            });
            // Code 8 opens the load window the queued step types into; c is loaded first and a
            // second, so the clean a.zkw must leave the strip empty after c filled it.
            f.main.workbench().editor().DoFunction(8);
            QCOMPARE(f.main.workbench().store().entries(), QStringList{"出力  1  ON"});
            QCOMPARE(Label(f.main, QStringLiteral("lblReason"))->text(),
                     name == QLatin1String("c") ? QStringLiteral("読めない行を 2 行とばしました。")
                                                : QString());
        }
        // Skipped lines go only to the strip, never to a message box.
        QVERIFY(f.messages.shown.isEmpty());
    }

    // Names that leave the folder or cannot be file names are refused; the window stays.
    void refusedNames_data() {
        // Each name here is refused by FileWindow::refusalFor, which the test checks too.
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "../a";
        QTest::newRow("parent inside") << "x/../a";
        QTest::newRow("sub-folder") << "sub/a";
        QTest::newRow("backslash") << "sub\\a";
        QTest::newRow("drive") << "C:a";
        QTest::newRow("absolute") << "/tmp/a";
        QTest::newRow("wildcard") << "a*";
    }
    void refusedNames() {
        QFETCH(QString, name);
        Folder f;
        bool stillOpen = false;
        WhileFileWindowShows(f.main, [&](FileWindow* w) {
            Type(w, name);
            QTest::keyClick(w->nameEdit(), Qt::Key_Return);
            // stillOpen is read right after Enter, before Escape closes the window.
            stillOpen = w->isShowing() && w->isVisible();
            QTest::keyClick(w->nameEdit(), Qt::Key_Escape);
        });
        // The save ends through Escape, so the only message is the refusal.
        f.main.workbench().files().SaveToFile();

        QVERIFY(stillOpen);
        QCOMPARE(f.messages.shown.size(), 1);
        QCOMPARE(f.messages.shown.first().icon, Messages::Icon::Error);
        QCOMPARE(f.messages.shown.first().title, QStringLiteral("エラー"));
        QVERIFY(!FileWindow::refusalFor(name).isEmpty());
        // The class folder still holds just a.zkw and b.zkw, and no a.zkw appears at the temporary
        // root.
        QCOMPARE(QDir(f.main.workbench().session().DataFolder).entryList(QDir::Files).size(), 2);
        QVERIFY(!QFile::exists(QDir(f.root.path()).filePath("a.zkw")));
    }

    // The save proposes the current name, asks before overwriting, and writes the store.
    void saveProposesAndAsks() {
        Folder f;
        f.main.workbench().session().CurrentFileName = QStringLiteral("a.zkw");
        // Answers are taken in order: No for the first overwrite question, Yes for the second.
        f.messages.answers = {Messages::Answer::No, Messages::Answer::Yes};
        QString proposed;
        bool openAfterNo = false;
        WhileFileWindowShows(f.main, [&](FileWindow* w) {
            proposed = w->nameEdit()->text();
            // The first Enter asks whether to overwrite a.zkw; the No keeps the window and the old
            // bytes, as openAfterNo records.
            QTest::keyClick(w->nameEdit(), Qt::Key_Return); // asks; No keeps the window
            openAfterNo =
                w->isShowing() && ReadBytes(f.dataPath("a.zkw")) == Cp932("出力  1  ON\r\n");
            QTest::keyClick(w->nameEdit(), Qt::Key_Return); // Yes
        });
        f.main.workbench().files().SaveToFile();

        QCOMPARE(proposed, QStringLiteral("a.zkw"));
        QVERIFY(openAfterNo);
        // Two messages, both overwrite questions; the Yes writes the store's one line over a.zkw.
        QCOMPARE(f.texts().size(), 2);
        QCOMPARE(f.messages.shown[0].icon, Messages::Icon::Question);
        QCOMPARE(ReadBytes(f.dataPath("a.zkw")), Cp932("出力  8  ON\r\n"));
        QCOMPARE(f.main.workbench().session().CurrentFileName, QStringLiteral("a.zkw"));
        QVERIFY(f.buttonIdle(9));
        QVERIFY(!f.main.workbench().session().FileWindowOpen);
    }

    // After the erase there is no current name: the window proposes nothing; a new name
    // becomes the current one.
    void saveWithoutName() {
        Folder f;
        f.main.workbench().session().CurrentFileName = QStringLiteral("a.zkw");
        // Code 5 erases the program and clears the current name; its question is the one message
        // in the final check.
        f.main.workbench().editor().DoFunction(5); // erase, answered OK
        QString proposed = "unset";
        WhileFileWindowShows(f.main, [&](FileWindow* w) {
            proposed = w->nameEdit()->text();
            Type(w, "new");
            QTest::keyClick(w->nameEdit(), Qt::Key_Return);
        });
        // Code 9 opens the save window that the queued step types "new" into.
        f.main.workbench().editor().DoFunction(9);
        QCOMPARE(proposed, QString());
        QVERIFY(QFile::exists(f.dataPath("new.zkw")));
        // An empty program writes a file of zero bytes.
        QCOMPARE(ReadBytes(f.dataPath("new.zkw")).size(), 0);
        QCOMPARE(f.main.workbench().session().CurrentFileName, QStringLiteral("new.zkw"));
        QCOMPARE(Label(f.main, QStringLiteral("lblFileName"))->text(), QStringLiteral("new.zkw"));
        QCOMPARE(f.texts(), QStringList{"プログラムを消去しますか？"});
        QVERIFY(f.buttonIdle(9));
    }

    // A save that cannot be written says so, with the file name, and keeps the old file.
    void saveFailureIsReported() {
        Folder f;
        WhileFileWindowShows(f.main, [&](FileWindow* w) {
            Type(w, "gone");
            // Removing the class folder after the window is up makes the write fail once Enter is
            // pressed.
            QVERIFY(QDir(f.main.workbench().session().DataFolder).removeRecursively());
            QTest::keyClick(w->nameEdit(), Qt::Key_Return);
        });
        f.main.workbench().files().SaveToFile();
        QCOMPARE(f.messages.shown.size(), 1);
        const auto& shown = f.messages.shown.first();
        QCOMPARE(shown.icon, Messages::Icon::Error);
        QCOMPARE(shown.title, QStringLiteral("エラー"));
        QVERIFY(shown.text.contains(QStringLiteral("gone.zkw")));
        // The message holds the file name and ends with the reason.
        QVERIFY(shown.text.endsWith(QStringLiteral("ファイルに保存できませんでした。")));
        QVERIFY(f.buttonIdle(9));
        QVERIFY(!f.main.workbench().session().FileWindowOpen);
    }

    // A file refused on load leaves the editor with both its program and its file name, so the
    // next save cannot go over the refused file.
    void refusedLoadKeepsProgramAndName_data() {
        QTest::addColumn<QByteArray>("bytes");
        // One file too large at 300 KiB of 'x', one holding a zero byte among its few bytes.
        QTest::newRow("too large") << QByteArray(300 * 1024, 'x');
        QTest::newRow("not a program file") << QByteArray("出力\0\r\n", 8);
    }
    void refusedLoadKeepsProgramAndName() {
        QFETCH(QByteArray, bytes);
        Folder f;
        WriteBytes(f.dataPath(QStringLiteral("bad.zkw")), bytes);
        f.main.workbench().session().CurrentFileName = QStringLiteral("a.zkw");
        // The label is set by hand so its check shows the refused load did not overwrite it.
        f.main.workbench().panel().setFileNameLabel(QStringLiteral("a.zkw"));
        const QStringList program = f.main.workbench().store().entries();
        WhileFileWindowShows(f.main, [&](FileWindow* w) {
            Type(w, "bad");
            QTest::keyClick(w->nameEdit(), Qt::Key_Return);
        });
        f.main.workbench().files().LoadFromFile();
        QCOMPARE(f.messages.shown.size(), 1);
        QCOMPARE(f.main.workbench().store().entries(), program);
        QCOMPARE(f.main.workbench().session().CurrentFileName, QStringLiteral("a.zkw"));
        QCOMPARE(Label(f.main, QStringLiteral("lblFileName"))->text(), QStringLiteral("a.zkw"));
    }

    // F10 onto a link planted in the class folder, to a file elsewhere or to nothing: refused
    // with a message, and nothing is written where the link points.
    void saveOntoALinkIsRefused_data() { PlantedLink::addRows(); }
    void saveOntoALinkIsRefused() {
        // The dangling row plants a link to nothing, the other a link to a file elsewhere.
        QFETCH(bool, dangling);
        Folder f;
        const PlantedLink link(dangling);
        QVERIFY(link.plantAt(f.dataPath(QStringLiteral("link.zkw"))));
        WhileFileWindowShows(f.main, [&](FileWindow* w) {
            Type(w, "link");
            QTest::keyClick(w->nameEdit(), Qt::Key_Return);
            // The refusal keeps the window up; the pupil gives up.
            w->CloseWindow();
        });
        f.main.workbench().files().SaveToFile();
        QCOMPARE(f.messages.shown.size(), 1);
        QVERIFY(f.messages.shown[0].text.contains(QStringLiteral("link.zkw")));
        // The name, a blank line, the reason, as every file error reads.
        QCOMPARE(f.messages.shown[0].text,
                 QStringLiteral("link.zkw\r\n\r\nこのファイルは使えません。"));
        // untouched checks that nothing was written where the link points, and the link itself
        // remains a link.
        QVERIFY(link.untouched());
        QVERIFY(QFileInfo(f.dataPath(QStringLiteral("link.zkw"))).isSymLink());
    }

    // Deleting the current file asks first and leaves the editor as it was.
    void deleteCurrentFile() {
        Folder f;
        f.main.workbench().session().CurrentFileName = QStringLiteral("a.zkw");
        f.main.workbench().panel().setFileNameLabel(QStringLiteral("a.zkw"));
        // The first Enter asks whether to delete and is answered No, so a.zkw is kept and the
        // window stays; the second is answered Yes.
        f.messages.answers = {Messages::Answer::No, Messages::Answer::Yes};
        const QStringList viewBefore = f.viewRows();
        bool keptAfterNo = false;
        WhileFileWindowShows(f.main, [&](FileWindow* w) {
            // The field proposes the current file name.
            QCOMPARE(w->nameEdit()->text(), QStringLiteral("a.zkw"));
            QTest::keyClick(w->fileList(), Qt::Key_Return);
            keptAfterNo = QFile::exists(f.dataPath("a.zkw")) && w->isShowing();
            QTest::keyClick(w->fileList(), Qt::Key_Return);
        });
        f.main.workbench().files().DeleteProgramFile();

        QVERIFY(keptAfterNo);
        QVERIFY(!QFile::exists(f.dataPath("a.zkw")));
        QVERIFY(QFile::exists(f.dataPath("b.zkw")));
        QCOMPARE(f.main.workbench().store().entries(), QStringList{"出力  8  ON"});
        QCOMPARE(f.main.workbench().session().CurrentFileName, QStringLiteral("a.zkw"));
        QCOMPARE(Label(f.main, QStringLiteral("lblFileName"))->text(), QStringLiteral("a.zkw"));
        // The store, the current name, its label and the view rows all stay as before the delete.
        QCOMPARE(f.viewRows(), viewBefore);
        QVERIFY(f.buttonIdle(9));
    }

    // The same my-command picked twice gives the same bare name twice.
    void myCommandPickedTwice() {
        Folder f;
        for (int i = 0; i < 2; ++i) {
            WhileFileWindowShows(f.main, [&](FileWindow* w) {
                // Each pick moves to b.zkw and confirms it; code 10 opens the window and adds the
                // picked name as a new line.
                QTest::keyClick(w->fileList(), Qt::Key_Down);
                QTest::keyClick(w->fileList(), Qt::Key_Return);
            });
            f.main.workbench().editor().DoFunction(10);
        }
        QCOMPARE(f.main.workbench().store().entries(),
                 (QStringList{"出力  8  ON", "マイ命令  b.zkw", "マイ命令  b.zkw"}));
        // Two picks add two lines to the one in the store, so lblList shows 3.
        QCOMPARE(Label(f.main, QStringLiteral("lblList"))->text(), QStringLiteral("3"));
        QVERIFY(f.buttonIdle(0));
        QVERIFY(!f.main.workbench().session().FileWindowOpen);
        QVERIFY(f.messages.shown.isEmpty());
    }

    // Esc or a close from outside (a received program being saved) changes nothing.
    void cancelChangesNothing_data() {
        QTest::addColumn<int>("operation");
        QTest::addColumn<bool>("fromOutside");
        // Four operations times two ways of closing make eight rows; the operation number picks
        // the case in the switch below.
        for (int op = 0; op < 4; ++op) {
            QTest::addRow("operation %d, Esc", op) << op << false;
            QTest::addRow("operation %d, CloseWindow", op) << op << true;
        }
    }
    void cancelChangesNothing() {
        QFETCH(int, operation);
        QFETCH(bool, fromOutside);
        Folder f;
        f.main.workbench().session().CurrentFileName = QStringLiteral("b.zkw");
        WhileFileWindowShows(f.main, [&](FileWindow* w) {
            if (fromOutside) {
                // What the receive-save does before opening its own window.
                f.main.workbench().files().CloseOpenFileWindow();
            } else {
                QTest::keyClick(w->fileList(), Qt::Key_Escape);
            }
        });
        // The "unset" start lets case 3 show that an empty name came back.
        QString picked = "unset";
        switch (operation) {
        case 0:
            f.main.workbench().files().LoadFromFile();
            break;
        case 1:
            f.main.workbench().files().SaveToFile();
            break;
        case 2:
            f.main.workbench().files().DeleteProgramFile();
            break;
        case 3:
            picked = f.main.workbench().files().PickMyCommandFile();
            break;
        }
        QCOMPARE(f.main.workbench().store().entries(), QStringList{"出力  8  ON"});
        QCOMPARE(f.main.workbench().session().CurrentFileName, QStringLiteral("b.zkw"));
        // The folder still holds exactly a.zkw and b.zkw, and b.zkw keeps its bytes.
        QCOMPARE(QDir(f.main.workbench().session().DataFolder).entryList(QDir::Files),
                 (QStringList{"a.zkw", "b.zkw"}));
        QCOMPARE(ReadBytes(f.dataPath("b.zkw")), Cp932("出力  2  ON\r\n時間  1  秒\r\n"));
        QVERIFY(f.messages.shown.isEmpty());
        QVERIFY(!f.main.workbench().session().FileWindowOpen);
        if (operation == 3)
            QCOMPARE(picked, QString());
    }

    // A received program saved while a load window is open: the load window is closed, the
    // save gets a window of its own, and the load then ends without loading anything.
    void receiveSaveClosesTheOpenWindow() {
        Folder f;
        f.main.workbench().session().CurrentFileName = QStringLiteral("a.zkw");
        QString innerName;
        bool outerHidden = false;
        WhileFileWindowShows(f.main, [&](FileWindow* outer) {
            // Closing the outer load window first lets the save open a window of its own.
            f.main.workbench().files().CloseOpenFileWindow();
            // The single shot is queued before AskFileName, so it runs inside the inner window's
            // loop and finds that window through fileWindow.
            QTimer::singleShot(0, [&] {
                FileWindow* inner = f.main.fileWindow();
                Type(inner, "received");
                QTest::keyClick(inner->nameEdit(), Qt::Key_Return);
            });
            innerName = f.main.workbench().files().AskFileName(FileQuestion::Save, QString()).name;
            // outerHidden is read after the inner save window has closed.
            outerHidden = !outer->isVisible();
        });
        // Code 8 opens the outer load window; after the inner save it returns without loading
        // anything.
        f.main.workbench().editor().DoFunction(8);

        QCOMPARE(innerName, QStringLiteral("received.zkw"));
        QVERIFY(outerHidden);
        QCOMPARE(f.main.workbench().store().entries(), QStringList{"出力  8  ON"});
        QCOMPARE(f.main.workbench().session().CurrentFileName, QStringLiteral("a.zkw"));
        QVERIFY(!f.main.workbench().session().FileWindowOpen);
        QVERIFY(!f.main.fileWindow());
        QVERIFY(f.messages.shown.isEmpty());
        QVERIFY(f.buttonIdle(8));
    }

    // While a file window is open every file code only says so, and its button turns idle.
    void refusedWhileAWindowIsOpen_data() {
        // Each file code and the button it colours: load 8 on 8, save 9 on 9, delete 19 on 9,
        // my-command 10 on 0.
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("button");
        QTest::newRow("load") << 8 << 8;
        QTest::newRow("save") << 9 << 9;
        QTest::newRow("delete") << 19 << 9;
        QTest::newRow("my-command") << 10 << 0;
    }
    void refusedWhileAWindowIsOpen() {
        QFETCH(int, code);
        QFETCH(int, button);
        Folder f;
        bool sameWindow = false, idleAfter = false;
        WhileFileWindowShows(f.main, [&](FileWindow* w) {
            // The code is sent while the load window from code 8 is up, so for the load row the
            // same code comes twice.
            f.main.workbench().editor().DoFunction(code);
            idleAfter = f.buttonIdle(button);
            // sameWindow holds only if the open window stayed the same one and still shows with
            // the flag set.
            sameWindow = f.main.fileWindow() == w && f.main.workbench().session().FileWindowOpen &&
                         w->isShowing();
            QTest::keyClick(w->fileList(), Qt::Key_Escape);
        });
        // Code 8 opens the load window the queued step works in; Escape ends that load, which
        // clears the flag.
        f.main.workbench().editor().DoFunction(8);

        QVERIFY(sameWindow);
        QVERIFY(idleAfter);
        // One error message, kWindowOpen, and no file or program change.
        QCOMPARE(f.messages.shown.size(), 1);
        QCOMPARE(f.messages.shown.first().icon, Messages::Icon::Error);
        QCOMPARE(f.messages.shown.first().text, kWindowOpen);
        QCOMPARE(f.main.workbench().store().entries(), QStringList{"出力  8  ON"});
        QCOMPARE(QDir(f.main.workbench().session().DataFolder).entryList(QDir::Files).size(), 2);
        QVERIFY(!f.main.workbench().session().FileWindowOpen);
    }

    // Folder() ends with a separator; a missing name is refused in the window itself.
    void folderAndMissingFile() {
        Folder f;
        // A window built on its own, on the fixture's messages and without the main window.
        FileWindow w(f.messages);
        w.setFolder(f.main.workbench().session().DataFolder);
        // Folder() gives the data folder in native separators with one separator added at its end.
        QCOMPARE(w.Folder(), QDir::toNativeSeparators(f.main.workbench().session().DataFolder) +
                                 QDir::separator());
        // Queued before ShowOpen, this runs inside its loop: a name with no file shows a message,
        // the window stays, and Escape closes it.
        QTimer::singleShot(0, [&] {
            Type(&w, "nofile");
            QTest::keyClick(w.nameEdit(), Qt::Key_Return);
            QVERIFY(w.isShowing());
            QTest::keyClick(w.nameEdit(), Qt::Key_Escape);
        });
        w.ShowOpen();
        QCOMPARE(w.FileName(), QString());
        // The message reads the name, a blank line, then the reason, the same layout as other file
        // errors.
        QCOMPARE(f.texts(), QStringList{"nofile.zkw\r\n\r\nファイルが見つかりません。"});
    }
};

QTEST_MAIN(tst_fileoperations)
#include "tst_fileoperations.moc"
