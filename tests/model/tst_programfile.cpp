/*
 * Checks loading, saving and the text helpers for program files against a fresh temporary folder
 * per test. init makes the folder before every slot, path names files in it, and writeRaw and
 * readRaw move exact bytes so file forms are compared byte for byte. Load wraps LoadProgramFile
 * the way the windows use it: a refusal becomes one error message through ShowFileError and
 * returns 1, success returns 0. Cases cover the code page 932 bytes, hand-made forms the loader
 * tolerates, and skipped-line counts. They also cover refusals that leave the store as it was,
 * failed saves that keep the old file, planted links, a rename race and kept permissions.
 */
#include "model/ChangListBox.h"
#include "model/ProgramFile.h"
#include "model/ProgramStore.h"
#include "model/ProgramView.h"
#include "platform/core/FileError.h"
#include "platform/core/Messages.h"
#include "tests/PlantedLink.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <sys/stat.h>
#include <thread>

class tst_programfile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void bytes_data();
    void bytes();
    void load_data();
    void load();
    void skippedLines_data();
    void skippedLines();
    void roundTrip_data();
    void roundTrip();
    void missingFile_data();
    void missingFile();
    void refusedFileLeavesStore_data();
    void refusedFileLeavesStore();
    void largestAcceptedFile();
    void saveThatCannotBeWrittenKeepsOldFile();
    void writeNewFile();
    void plantedLinks_data();
    void plantedLinks();
    void linkSwappedInDuringSaves();
    void savedFileKeepsItsPermissions();
    void readWholeFile();
    void replaceText_data();
    void replaceText();

private:
    QString path(const QString& name) const { return dir_->filePath(name); }
    // QVERIFY inside this helper returns only from the helper. The test still carries on, but
    // QTest records it as failed.
    void writeRaw(const QString& file, const QByteArray& bytes) {
        QFile f(path(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    QByteArray readRaw(const QString& file) {
        QFile f(path(file));
        // A missing file reads as the marker "<missing>", which no test writes, so an absent file
        // is told apart from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Loads as the windows do: a refusal is shown with the path.
    static int Load(const QString& file, ProgramStore& store, Messages& messages,
                    int* skipped = nullptr) {
        // An empty reason means the load succeeded; any text is the reason the file was refused.
        const QString reason = LoadProgramFile(file, store, skipped);
        if (reason.isEmpty())
            return 0;
        ShowFileError(messages, file, reason);
        return 1;
    }
    static ProgramStore Store(const QStringList& entries) {
        ProgramStore s;
        s.setEntries(entries);
        return s;
    }
    // Held by pointer so init can replace it. Destroying the old QTemporaryDir removes its folder
    // and files.
    std::unique_ptr<QTemporaryDir> dir_;
};

namespace {
const QString Out1On = QStringLiteral("出力  1  ON");
const QString Jump1 = QStringLiteral("飛べ  1 行へ");
// The only message the missing-file cases expect, whatever the cause.
const QString NotFound = QStringLiteral("ファイルが見つかりません。停止します。");
} // namespace

void tst_programfile::init() {
    // QTest calls init before every test function and every data row, so no row sees files left by
    // another.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

// The file bytes of a store, written both ways, and read back.
void tst_programfile::bytes_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QByteArray>("hex");
    // The spaces only group the hex for reading; replace strips them before fromHex.
    QTest::newRow("output line") << QStringList{Out1On}
                                 << QByteArray("8f6f97cd2020312020 4f4e0d0a").replace(' ', "");
    QTest::newRow("count line")
        << QStringList{QStringLiteral("ｶｳﾝﾀ 3 回 飛べ  1 行へ")}
        << QByteArray("b6b3ddc0203320 89f1 20 94f2 82d7 2020 3120 8d73 82d6 0d0a").replace(' ', "");
    QTest::newRow("empty store") << QStringList() << QByteArray();
    // Every entry is followed by CRLF, even an empty one. Two empty entries make two line ends,
    // while an empty store makes no bytes at all.
    QTest::newRow("empty entries") << QStringList{QString(), QString()} << QByteArray("0d0a0d0a");
    QTest::newRow("control codes and backslash")
        << QStringList{QStringLiteral("\x1a\x1c\x7f\\~")} << QByteArray("1a1c7f5c7e0d0a");
}

void tst_programfile::bytes() {
    QFETCH(QStringList, entries);
    QFETCH(QByteArray, hex);
    const QByteArray expected = QByteArray::fromHex(hex);
    // Both writers must produce the same bytes: SaveProgramFile from the store, and
    // WriteNewProgramText from ProgramText of it.
    QVERIFY(SaveProgramFile(path("a.zkw"), Store(entries)));
    QCOMPARE(readRaw("a.zkw"), expected);
    QVERIFY(WriteNewProgramText(path("b.zkw"), ProgramText(Store(entries))));
    QCOMPARE(readRaw("b.zkw"), expected);

    // The store starts non-empty, so the comparison proves a load replaces the entries rather than
    // adding to them.
    ProgramStore loaded = Store({QStringLiteral("old")});
    RecordingMessages messages;
    QCOMPARE(Load(path("a.zkw"), loaded, messages), 0);
    QCOMPARE(loaded.entries(), entries);
    QVERIFY(messages.shown.isEmpty());
}

// Files as a hand or another editor may have made them.
void tst_programfile::load_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries");
    // The rows below expect these bytes to load as Out1On and Jump1.
    const QByteArray out = "\x8f\x6f\x97\xcd  1  ON";
    const QByteArray jump = "\x94\xf2\x82\xd7  1 \x8d\x73\x82\xd6";
    QTest::newRow("';' line gives no entry") << out + "\r\n; comment\r\n" + jump + "\r\n"
                                             << QStringList{Out1On, Jump1};
    // A ';' anywhere in a line drops the whole line, so both lines here vanish.
    QTest::newRow("';' anywhere") << out + ";\r\nab;cd\r\n" << QStringList();
    // The comma stays inside the entry; lines are not split into fields.
    QTest::newRow("comma is part of the line")
        << QByteArray("\x83\x7d\x83\x43\x96\xbd\x97\xdf  a,b.zkw\r\n")
        << QStringList{QStringLiteral("マイ命令  a,b.zkw")};
    QTest::newRow("quotes and spaces in front kept")
        << QByteArray("  \"x\"\r\n") << QStringList{QStringLiteral("  \"x\"")};
    // CRLF, a lone LF and a lone CR each end a line, and a last line without a line end still
    // counts.
    QTest::newRow("LF only") << out + "\n" + jump + "\n" << QStringList{Out1On, Jump1};
    QTest::newRow("CR only") << out + "\r" + jump + "\r" << QStringList{Out1On, Jump1};
    QTest::newRow("no line end at the end") << out + "\r\n" + jump << QStringList{Out1On, Jump1};
    QTest::newRow("empty file") << QByteArray() << QStringList();
    // An empty file gives no entries, but a single line end gives one empty entry.
    QTest::newRow("one empty line") << QByteArray("\r\n") << QStringList{QString()};
    QTest::newRow("empty line between") << out + "\r\n\r\n" + jump + "\r\n"
                                        << QStringList{Out1On, QString(), Jump1};
    // Bytes that are no character of the code page each read as U+FFFD; nothing else is lost.
    QTest::newRow("stray lead byte at the end")
        << QByteArray("A\x81") << QStringList{QStringLiteral("A\uFFFD")};
    // The lead byte does not swallow the CR that follows it, so the line still ends there.
    QTest::newRow("lead byte before the line end")
        << QByteArray("\x81\r\nB\r\n")
        << QStringList{QStringLiteral("\uFFFD"), QStringLiteral("B")};
    // Each of the four undefined bytes becomes its own U+FFFD, and the bytes after them still
    // decode.
    QTest::newRow("undefined single bytes")
        << QByteArray("\x80\xa0\xfd\xff") + out << QStringList{QString(4, QChar(0xFFFD)) + Out1On};
    // A well-formed but unassigned pair becomes a single U+FFFD, not one per byte.
    QTest::newRow("unassigned pair")
        << QByteArray("x\x85\x40y") << QStringList{QStringLiteral("x\uFFFDy")};
    // Code page 932 keeps every byte below 80 as it is, the control codes included.
    QTest::newRow("control and ASCII bytes as they are")
        << QByteArray("a\x1a\x1c\x7f\\~") << QStringList{QStringLiteral("a\x1a\x1c\x7f\\~")};
    // A file a text editor wrote in UTF-8, with or without its byte-order mark, reads as UTF-8.
    QTest::newRow("UTF-8") << (Out1On + QStringLiteral("\r\n") + Jump1).toUtf8()
                           << QStringList{Out1On, Jump1};
    QTest::newRow("UTF-8 with its mark")
        << QByteArray("\xEF\xBB\xBF") + (QStringLiteral("ｶｳﾝﾀ 3 回\r\n")).toUtf8()
        << QStringList{QStringLiteral("ｶｳﾝﾀ 3 回")};
}

void tst_programfile::load() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);
    writeRaw("in.zkw", bytes);
    ProgramStore store = Store({QStringLiteral("old")});
    RecordingMessages messages;
    QCOMPARE(Load(path("in.zkw"), store, messages), 0);
    QCOMPARE(store.entries(), entries);
    QVERIFY(messages.shown.isEmpty());
}

// The load counts the lines it leaves out, for the pupil to be told.
void tst_programfile::skippedLines_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<int>("kept");
    QTest::newRow("none") << QByteArray("a\r\n\r\nb\r\n") << 0 << 3;
    // ";x" and "b;" are skipped, while "a" and "c" are kept; "c" has no line end after it.
    QTest::newRow("two of four") << QByteArray("a\r\n;x\r\nb;\r\nc") << 2 << 2;
    // The final ";;" has no line end but still counts as one skipped line, making two.
    QTest::newRow("all") << QByteArray(";\r\n;;") << 2 << 0;
}

void tst_programfile::skippedLines() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, skipped);
    QFETCH(int, kept);
    writeRaw("in.zkw", bytes);
    ProgramStore store;
    RecordingMessages messages;
    // Starts at -1 so a load that never writes the count fails the comparison.
    int counted = -1;
    QCOMPARE(Load(path("in.zkw"), store, messages, &counted), 0);
    QCOMPARE(counted, skipped);
    QCOMPARE(store.count(), kept);
}

void tst_programfile::roundTrip_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("empty store") << QStringList();
    QTest::newRow("empty entry between") << QStringList{Out1On, QString(), Jump1};
    QTest::newRow("only empty entries") << QStringList{QString(), QString(), QString()};
    // Mixes each kind of line with a trailing empty entry, which must survive the round trip.
    QTest::newRow("whole vocabulary mix") << QStringList{
        QStringLiteral("時間  0.5  秒"),         QStringLiteral("ｶｳﾝﾀ 99回 飛べ  20行へ"),
        QStringLiteral("入力 OFF 飛べ  1 行へ"), QStringLiteral("マイ命令  a,b.zkw"),
        QStringLiteral("時間  2.5  秒"),         QString()};
    // Thirty entries, every third one empty, to pass twenty entries.
    QStringList many;
    for (int i = 0; i < 30; ++i)
        many << (i % 3 ? Out1On : QString());
    QTest::newRow("more than twenty entries") << many;
}

void tst_programfile::roundTrip() {
    QFETCH(QStringList, entries);
    QVERIFY(SaveProgramFile(path("r.zkw"), Store(entries)));
    // Builds the expected text as each entry followed by CRLF. The file read back, ProgramText and
    // the loaded entries must all agree with it.
    QString whole;
    for (const QString& e : entries)
        whole += e + QStringLiteral("\r\n");
    QCOMPARE(ReadWholeFile(path("r.zkw")), whole);
    QCOMPARE(ProgramText(Store(entries)), whole);
    ProgramStore back;
    RecordingMessages messages;
    QCOMPARE(Load(path("r.zkw"), back, messages), 0);
    QCOMPARE(back.entries(), entries);
}

void tst_programfile::missingFile_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("no such file") << QStringLiteral("nothing.zkw");
    QTest::newRow("a folder") << QStringLiteral("folder");
    QTest::newRow("in a missing folder") << QStringLiteral("none/x.zkw");
}

// Whatever the cause, the one message with the full path first; the store is emptied.
void tst_programfile::missingFile() {
    QFETCH(QString, name);
    // Made for every row so that the "a folder" row finds a folder at the name; the other rows
    // never touch it.
    QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("folder")));
    ProgramStore store = Store({Out1On, Jump1});
    RecordingMessages messages;
    QCOMPARE(Load(path(name), store, messages), 1);
    // Unlike a refused file, a file that cannot be found empties the store.
    QVERIFY(store.isEmpty());
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].icon, Messages::Icon::Error);
    QCOMPARE(messages.shown[0].title, QStringLiteral("エラー"));
    // The message is the full path, a blank line, then the reason; it asks no question.
    QCOMPARE(messages.shown[0].text, path(name) + QStringLiteral("\r\n\r\n") + NotFound);
    QVERIFY(!messages.shown[0].question);
}

void tst_programfile::refusedFileLeavesStore_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QString tooLarge =
        QStringLiteral("ファイルが大きすぎます（プログラムは 1000 行、256KB まで）。停止します。");
    // 100,000 empty lines are small in bytes but are refused for their line count.
    QTest::newRow("100,000 lines") << QByteArray("\r\n").repeated(100000) << tooLarge;
    QTest::newRow("1001 short lines") << QByteArray("A\r\n").repeated(1001) << tooLarge;
    // Lines that would be skipped for ';' still count toward the line limit.
    QTest::newRow("1001 ';' lines") << QByteArray(";\r\n").repeated(1001) << tooLarge;
    // A single line of 256 KiB plus one byte is refused for its size alone.
    QTest::newRow("one line over 256 KiB") << QByteArray(256 * 1024 + 1, 'A') << tooLarge;
    // A binary header with NUL bytes is refused as not a program file, with a reason of its own.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                            << QStringLiteral("プログラムファイルではありません。停止します。");
}

void tst_programfile::refusedFileLeavesStore() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    writeRaw("big.zkw", bytes);
    ProgramStore store = Store({Out1On, QString(), Jump1});
    RecordingMessages messages;
    QCOMPARE(Load(path("big.zkw"), store, messages), 1);
    // A refused file leaves the store exactly as it was, empty entry included.
    QCOMPARE(store.entries(), (QStringList{Out1On, QString(), Jump1}));
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].icon, Messages::Icon::Error);
    QCOMPARE(messages.shown[0].title, QStringLiteral("エラー"));
    QCOMPARE(messages.shown[0].text, path("big.zkw") + QStringLiteral("\r\n\r\n") + reason);
}

// The largest file the loader takes: every line a jump, read and drawn in full.
void tst_programfile::largestAcceptedFile() {
    QStringList entries;
    // A width of -2 left-aligns the target in two places: i = 0 gives "1 行へ" and i = 19 gives
    // "20行へ". Targets therefore cycle through 1 to 20.
    for (int i = 0; i < MaxProgramFileLines; ++i)
        entries << QStringLiteral("ｶｳﾝﾀ 99回 飛べ  %1行へ").arg(i % 20 + 1, -2);
    QVERIFY(SaveProgramFile(path("max.zkw"), Store(entries)));
    ProgramStore store;
    RecordingMessages messages;
    QCOMPARE(Load(path("max.zkw"), store, messages), 0);
    QCOMPARE(store.entries(), entries);
    MemoryView view;
    // The list rebuild handles the largest file: one row per entry, with row count equal to the
    // entry count here.
    QCOMPARE(ChangListBox(store, view, false), MaxProgramFileLines);
    QCOMPARE(view.rowCount(), MaxProgramFileLines);
    // Each row ends with its entry text, after the columns drawn in front of it.
    QVERIFY(view.rowText(MaxProgramFileLines - 1).endsWith(entries.last()));
}

// A character that code page 932 has no form for: the save fails and the old file stays.
void tst_programfile::saveThatCannotBeWrittenKeepsOldFile() {
    QVERIFY(SaveProgramFile(path("p.zkw"), Store({Out1On})));
    const QByteArray before = readRaw("p.zkw");
    // ü has no code page 932 form, so the save fails and the file keeps its earlier bytes.
    QVERIFY(!SaveProgramFile(path("p.zkw"), Store({QStringLiteral("マイ命令  über.zkw")})));
    QCOMPARE(readRaw("p.zkw"), before);
    // A save into a missing folder fails and leaves nothing behind: p.zkw stays the only file.
    QVERIFY(!SaveProgramFile(path("none/p.zkw"), Store({Out1On})));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{QStringLiteral("p.zkw")});

    // A damaged byte was lost when the file was read; its mark saves as "?".
    writeRaw("d.zkw", "A\xff\r\n");
    ProgramStore damaged;
    RecordingMessages messages;
    QCOMPARE(Load(path("d.zkw"), damaged, messages), 0);
    QVERIFY(SaveProgramFile(path("d.zkw"), damaged));
    // The U+FFFD that replaced the 0xFF byte on loading is written back as "?".
    QCOMPARE(readRaw("d.zkw"), QByteArray("A?\r\n"));
}

void tst_programfile::writeNewFile() {
    // The text is written exactly as given; no line end is added after the final "x".
    QVERIFY(WriteNewProgramText(path("w.tmp"), QStringLiteral("出力  1  ON\r\nx")));
    QCOMPARE(readRaw("w.tmp"), QByteArray("\x8f\x6f\x97\xcd  1  ON\r\nx"));
    // An unwritable character fails the write and leaves the existing file as it was.
    QVERIFY(!WriteNewProgramText(path("w.tmp"), QStringLiteral("ü")));
    QCOMPARE(readRaw("w.tmp"), QByteArray("\x8f\x6f\x97\xcd  1  ON\r\nx"));
    QVERIFY(!WriteNewProgramText(path("none/w.tmp"), QStringLiteral("x")));
    QCOMPARE(readRaw("none/w.tmp"), QByteArray("<missing>"));
    // Empty text still succeeds and leaves an empty file.
    QVERIFY(WriteNewProgramText(path("w.tmp"), QString()));
    QCOMPARE(readRaw("w.tmp"), QByteArray());
}

// A link planted at the name, to a file elsewhere or to nothing: the save refuses it, the new
// file of a hand-off replaces the link; neither ever writes where the link points.
void tst_programfile::plantedLinks_data() {
    // PlantedLink supplies the rows, including the dangling column fetched below.
    PlantedLink::addRows();
}

void tst_programfile::plantedLinks() {
    QFETCH(bool, dangling);
    const PlantedLink link(dangling);
    const ProgramStore store = Store({QStringLiteral("出力  1  ON")});

    QVERIFY(link.plantAt(path("save.zkw")));
    // The save refuses the link and leaves it in place at the name.
    QVERIFY(!SaveProgramFile(path("save.zkw"), store));
    QVERIFY(link.untouched());
    QVERIFY(QFileInfo(path("save.zkw")).isSymLink());

    QVERIFY(link.plantAt(path("~hand.tmp")));
    // WriteNewProgramText replaces the link with a plain file holding the program bytes.
    QVERIFY(WriteNewProgramText(path("~hand.tmp"), ProgramText(store)));
    QVERIFY(link.untouched());
    QVERIFY(!QFileInfo(path("~hand.tmp")).isSymLink());
    QCOMPARE(readRaw("~hand.tmp"), QByteArray("\x8f\x6f\x97\xcd  1  ON\r\n"));

    // A folder at the name is no file to save over.
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("folder.zkw")));
    // A folder at the name makes the save fail.
    QVERIFY(!SaveProgramFile(path("folder.zkw"), store));
}

// Someone with a hand in the class folder swaps a link and a plain file onto the name, by
// rename, again and again while the program saves: no save ever writes where the link leads.
void tst_programfile::linkSwappedInDuringSaves() {
    const PlantedLink outside(false);
    const QString name = path("race.zkw");
    const QString spareLink = path("spare-link");
    const QString spareFile = path("spare-file");
    const QString text = ProgramText(QStringList{Out1On});
    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    // Each turn plants a link at spareLink and renames it onto the name. It then writes a plain
    // file at spareFile and renames that onto the name too. The name therefore keeps switching
    // between a link and a plain file while the saves below run.
    std::thread swapper([&] {
        const QByteArray from[2] = {QFile::encodeName(spareLink), QFile::encodeName(spareFile)};
        const QByteArray to = QFile::encodeName(name);
        while (!stop) {
            // If planting fails this turn, the thread simply tries again.
            if (!outside.plantAt(spareLink))
                continue;
            ::rename(from[0].constData(), to.constData());
            QFile f(spareFile);
            if (f.open(QIODevice::WriteOnly)) {
                f.write("plain");
                f.close();
            }
            ::rename(from[1].constData(), to.constData());
            ++swaps;
        }
    });
    // Four seconds or 5000 saves, and in any case until both sides have had a hundred turns:
    // a busy computer only makes that take longer. Two minutes end a loop that never gets there.
    int saves = 0;
    QElapsedTimer clock;
    clock.start();
    // The test stops only after at least 100 saves and 100 swaps, and then after 5000 saves or 4
    // seconds.
    const auto enough = [&] {
        return saves > 100 && swaps > 100 && (saves >= 5000 || clock.elapsed() >= 4000);
    };
    while (!enough() && clock.elapsed() < 120000)
        saves += WriteProgramText(name, text) ? 1 : 0;
    // The swapper is stopped and joined before the folder is cleaned up, so no rename can race the
    // checks below.
    stop = true;
    swapper.join();
    QVERIFY2(saves > 100 && swaps > 100,
             qPrintable(QStringLiteral("%1 saves, %2 swaps").arg(saves).arg(swaps.load())));
    // However the saves fell, the file the link points to must be unchanged.
    QVERIFY(outside.untouched());

    // Left alone, a save puts a plain file with the new bytes at the name, and nothing else
    // stays behind in the folder.
    QFile::remove(name);
    QFile::remove(spareLink);
    QFile::remove(spareFile);
    QVERIFY(WriteProgramText(name, text));
    QVERIFY(!QFileInfo(name).isSymLink());
    QVERIFY(QFileInfo(name).isFile());
    QCOMPARE(readRaw("race.zkw"), QByteArray("\x8f\x6f\x97\xcd  1  ON\r\n"));
    // Hidden entries are listed too, so any temporary file left by the save would make this
    // comparison fail.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("race.zkw")});
}

// A save over a file keeps what others may do with it; a new file gets the usual rights.
void tst_programfile::savedFileKeepsItsPermissions() {
    const QString text = ProgramText(QStringList{Out1On});
    writeRaw("shared.zkw", "old");
    // Sets rw-rw-r--, a mode different from the one a new file gets, so the comparison shows it
    // was kept.
    QVERIFY(QFile::setPermissions(path("shared.zkw"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                      QFileDevice::ReadOther));
    const QFileDevice::Permissions before = QFileInfo(path("shared.zkw")).permissions();
    QVERIFY(WriteProgramText(path("shared.zkw"), text));
    QCOMPARE(QFileInfo(path("shared.zkw")).permissions(), before);

    // umask 022 takes write rights for group and others from new files, so the new file must be
    // world-readable but not world-writable. The old mask is restored afterwards.
    const mode_t mask = ::umask(022);
    QVERIFY(WriteProgramText(path("new.zkw"), text));
    ::umask(mask);
    QVERIFY(QFileInfo(path("new.zkw")).permissions().testFlag(QFileDevice::ReadOther));
    QVERIFY(!QFileInfo(path("new.zkw")).permissions().testFlag(QFileDevice::WriteOther));
}

void tst_programfile::readWholeFile() {
    // ReadWholeFile returns an empty string for a missing file, a folder or a file over
    // MaxProgramFileBytes. An empty result therefore does not tell failure from an empty file.
    QCOMPARE(ReadWholeFile(path("missing.zkw")), QString());
    writeRaw("e.zkw", QByteArray());
    QCOMPARE(ReadWholeFile(path("e.zkw")), QString());
    writeRaw("t.zkw", "a,b\r\n;\r\n");
    // The raw text comes back whole, with commas and ';' lines kept and no lines skipped.
    QCOMPARE(ReadWholeFile(path("t.zkw")), QStringLiteral("a,b\r\n;\r\n"));
    QCOMPARE(ReadWholeFile(dir_->path()), QString());
    writeRaw("big.zkw", QByteArray(MaxProgramFileBytes + 1, 'A'));
    QCOMPARE(ReadWholeFile(path("big.zkw")), QString());
}

void tst_programfile::replaceText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("result");
    QTest::newRow("every occurrence") << "a-b-c"
                                      << "-"
                                      << "+"
                                      << "a+b+c";
    // The scan resumes after each replacement, so the "ab" inside "xaby" is not replaced again:
    // "abab" becomes "xabyxaby".
    QTest::newRow("longer, holding find") << "abab"
                                          << "ab"
                                          << "xaby"
                                          << "xabyxaby";
    // A whole line found with its CRLF is replaced by two lines, splicing them in where it stood.
    QTest::newRow("line by its body") << "A\r\nマイ命令  s.zkw\r\nB\r\n"
                                      << "マイ命令  s.zkw\r\n"
                                      << "C\r\nD\r\n"
                                      << "A\r\nC\r\nD\r\nB\r\n";
    QTest::newRow("removed") << "aXbXc"
                             << "X"
                             << ""
                             << "abc";
    // Matches are taken left to right without overlap: "aaa" turns its first "aa" into "b" and
    // keeps the last "a".
    QTest::newRow("overlapping") << "aaa"
                                 << "aa"
                                 << "b"
                                 << "ba";
    QTest::newRow("not found") << "abc"
                               << "z"
                               << "y"
                               << "abc";
    // An empty find string returns the text unchanged.
    QTest::newRow("empty find") << "abc"
                                << ""
                                << "y"
                                << "abc";
    QTest::newRow("empty text") << ""
                                << "a"
                                << "b"
                                << "";
    QTest::newRow("case-sensitive") << "Aa"
                                    << "a"
                                    << "b"
                                    << "Ab";
}

void tst_programfile::replaceText() {
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(QString, result);
    QCOMPARE(ReplaceText(text, find, replacement), result);
}

QTEST_APPLESS_MAIN(tst_programfile)
#include "tst_programfile.moc"
