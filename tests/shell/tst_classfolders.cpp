// The class list and its folders: the names, the folders made and stocked with the
// samples, and the samples themselves.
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
#include "tests/TestPaths.h"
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

class tst_classfolders : public QObject {
    Q_OBJECT
private slots:
    void classListEntries();
    void newClassFolderIsStockedOnce();
    void noClassUsesSharedFolderWithoutCopies();
    void missingSharedFolderIsCreated();
    void folderThatCannotBeMadeIsReported();
    void samplesAreVocabularyLines();
};

// ClassNames has 16 entries: index 0 is the no-class entry, and 1 to 15 use full-width numerals.
// ClassSuffix gives an empty string for 0 and for negative indexes, meaning the shared data folder
// itself; otherwise it gives a separator, "data" and two digits.
void tst_classfolders::classListEntries() {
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
    // A printed page names the class of its folder, not the folder.
    QCOMPARE(ClassNameOfFolder(QStringLiteral("/opt/zeko/data/data03")), QStringLiteral("３組"));
    QCOMPARE(ClassNameOfFolder(QStringLiteral("/opt/zeko/data/data15/")), QStringLiteral("１５組"));
    QCOMPARE(ClassNameOfFolder(QStringLiteral("/opt/zeko/data")), QStringLiteral("クラスなし"));
    QCOMPARE(ClassNameOfFolder(QStringLiteral("/home/hanako/programs")),
             QStringLiteral("programs"));
}

void tst_classfolders::newClassFolderIsStockedOnce() {
    AppFolderFixture f;
    // Class 3 makes data/data03 under the application folder and stocks it with the samples.
    const ClassFolderResult first = ChooseClassFolder(f.app, 3);
    QVERIFY(first.ok);
    QCOMPARE(first.dataFolder,
             f.app + QStringLiteral("data") + QDir::separator() + QStringLiteral("data03"));
    QVERIFY(!first.dataFolder.endsWith(QDir::separator()));
    // Only the samples, whatever the case of their names.
    QCOMPARE(files(first.dataFolder), QStringList({"REI1.zkw", "rei2.ZKW"}));
    QCOMPARE(first.copied, 2);
    // Under the data folder, where the tools the class folder is handed to take it.
    QVERIFY(IsOurClassFolder(first.dataFolder, {f.app + QStringLiteral("data")}));

    // The pupil deletes the samples; the next start copies nothing, even into an empty folder.
    for (const QString& name : files(first.dataFolder))
        QFile::remove(first.dataFolder + QDir::separator() + name);
    // Stocking depends on the folder having to be made, not on it being empty, so the second call
    // copies nothing.
    const ClassFolderResult second = ChooseClassFolder(f.app, 3);
    QCOMPARE(second.dataFolder, first.dataFolder);
    QCOMPARE(second.copied, 0);
    QVERIFY(files(second.dataFolder).isEmpty());
    QVERIFY(IsOurClassFolder(second.dataFolder, {f.app + QStringLiteral("data")}));
}

void tst_classfolders::noClassUsesSharedFolderWithoutCopies() {
    AppFolderFixture f;
    // Class 0 uses the shared folder itself: no subfolder is made and nothing is copied.
    const ClassFolderResult r = ChooseClassFolder(f.app, 0);
    QCOMPARE(r.dataFolder, f.app + QStringLiteral("data"));
    QCOMPARE(r.copied, 0);
    QCOMPARE(files(r.dataFolder), QStringList({"REI1.zkw", "mine.zkw", "rei2.ZKW"}));
    QCOMPARE(QDir(r.dataFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

void tst_classfolders::missingSharedFolderIsCreated() {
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

void tst_classfolders::folderThatCannotBeMadeIsReported() {
    QTemporaryDir dir;
    const QString app = dir.path() + QDir::separator();
    // A file where the shared folder should be: neither it nor a class folder can be made.
    writeFile(app + QStringLiteral("data"), "not a folder");
    const ClassFolderResult r = ChooseClassFolder(app, 2);
    QVERIFY(!r.ok);
    QCOMPARE(r.copied, 0);
}

void tst_classfolders::samplesAreVocabularyLines() {
    // Every sample line is a text the editor could have stored; the my-command names a sample.
    QSet<QString> plain;
    // The set of storable lines holds strings 301 to 419 as they are, strings 601 to 620 alone,
    // and each of strings 501 to 520, 801 and 802 followed by one space and one of strings 601 to
    // 620.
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
    // A known line must be in the set, so a broken string table fails here rather than on every
    // sample line.
    QVERIFY(plain.contains(QStringLiteral("出力  1  ON")));

    const QDir data(SourcePath(QStringLiteral("data")));
    const QStringList samples = data.entryList({QStringLiteral("REI*.zkw")}, QDir::Files);
    QVERIFY(samples.size() >= 6);
    for (const QString& name : samples) {
        QFile f(data.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // Each file must end with CRLF. After the split, that ending leaves an empty last element,
        // which is removed below; for example, "a\r\nb\r\n" splits into three elements and keeps
        // two.
        QVERIFY2(bytes.endsWith("\r\n"), qPrintable(name));
        // The samples must decode as cp932 without any error.
        QStringDecoder cp932("cp932");
        const QString text = cp932(bytes);
        QVERIFY2(!cp932.hasError(), qPrintable(name));
        QStringList lines = text.split(QStringLiteral("\r\n"));
        lines.removeLast();
        QVERIFY(lines.size() <= 20);
        for (const QString& line : lines) {
            // A lone CR or LF inside a line would be one that the CRLF split did not separate.
            QVERIFY2(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')),
                     qPrintable(name));
            // The prefix is six characters long (four characters and two spaces), so mid(6) is the
            // named file, which must be one of the samples found above.
            if (line.startsWith(QStringLiteral("マイ命令  ")))
                QVERIFY2(samples.contains(line.mid(6)), qPrintable(name + ": " + line));
            else
                QVERIFY2(plain.contains(line), qPrintable(name + ": " + line));
        }
    }
}

QTEST_MAIN(tst_classfolders)
#include "tst_classfolders.moc"
