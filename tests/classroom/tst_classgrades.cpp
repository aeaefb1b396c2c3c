// The check of a class's hand-ins without a window: every program of the table against the
// crossing and against the model, in the checks' own threads; the newest version of a pupil;
// the files of a received folder; the first moment two runs differ; the list for a grade book.
#include "model/ProgramFile.h"
#include "tests/classroom/GradingPrograms.h"
#include "tools/grading/ClassGrades.h"
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(LightsRecord)

class tst_classgrades : public QObject {
    Q_OBJECT
private slots:
    void tableOfPrograms_data();
    void tableOfPrograms();
    void firstDifference_data();
    void firstDifference();
    void newestVersionIsChecked();
    void receivedFolderIsRead();
    void listForTheGradeBook();
    void listByAttendanceNumber();
    void listSaysWhatWasChecked();

private:
    QString write(const QString& name, const QStringList& lines) {
        const QString path = dir_.filePath(name);
        return WriteNewProgramText(path, ProgramText(lines)) ? path : QString();
    }
    Assignment compareWithModel() {
        Assignment a;
        a.kind = Assignment::Kind::Compare;
        a.model = write(QStringLiteral("model-%1.zkw").arg(++files_), GradingModel());
        return a;
    }

    QTemporaryDir dir_;
    int files_ = 0;
};

void tst_classgrades::tableOfPrograms_data() {
    QTest::addColumn<bool>("compare");
    for (const bool compare : {false, true})
        QTest::newRow(compare ? "against the model" : "against the crossing") << compare;
}

// All of them at once, as a class hands in: each gets its own result.
void tst_classgrades::tableOfPrograms() {
    QFETCH(bool, compare);
    Assignment a = compare ? compareWithModel() : Assignment{};
    if (!compare)
        a.kind = Assignment::Kind::Crossing;
    ClassGrades grades;
    grades.setAssignment(a);
    QCOMPARE(grades.modelProblem(), QString());
    const QList<GradingProgram> table = GradingPrograms();
    for (int i = 0; i < 40; ++i) {
        const GradingProgram& p = table.at(i % table.size());
        const QString name = QStringLiteral("生徒%1").arg(i);
        grades.add(QDateTime::currentDateTime(), name, p.lines,
                   write(QStringLiteral("%1-%2.zkw").arg(++files_).arg(i), p.lines));
    }
    QVERIFY(grades.checking() > 0);
    QVERIFY(grades.waitForChecks(60000));
    for (int i = 0; i < 40; ++i) {
        const GradingProgram& p = table.at(i % table.size());
        const QString expected = compare ? p.compare : p.crossing;
        const QString got = grades.pupil(QStringLiteral("生徒%1").arg(i))->result.text();
        QVERIFY2(expected.endsWith(u'」') ? got.startsWith(expected) : got == expected,
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(p.kind), got)));
    }
}

void tst_classgrades::firstDifference_data() {
    QTest::addColumn<LightsRecord>("a");
    QTest::addColumn<LightsRecord>("b");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<qint64>("expected");
    const LightsRecord blink{{0, 1}, {500, 0}, {1000, 1}, {1500, 0}};
    QTest::newRow("the same") << blink << blink << qint64(5000) << qint64(-1);
    QTest::newRow("both dark") << LightsRecord{} << LightsRecord{} << qint64(5000) << qint64(-1);
    QTest::newRow("off one instant, as a my-command's end")
        << LightsRecord{{0, 1}, {500, 0}, {500, 1}, {1000, 0}} << LightsRecord{{0, 1}, {1000, 0}}
        << qint64(5000) << qint64(-1);
    QTest::newRow("later in one") << blink << LightsRecord{{0, 1}, {500, 0}, {1200, 1}}
                                  << qint64(5000) << qint64(1000);
    QTest::newRow("one never starts") << blink << LightsRecord{} << qint64(5000) << qint64(0);
    QTest::newRow("the difference after the time watched")
        << blink << LightsRecord{{0, 1}, {500, 0}, {1000, 1}} << qint64(1500) << qint64(-1);
}

void tst_classgrades::firstDifference() {
    QFETCH(LightsRecord, a);
    QFETCH(LightsRecord, b);
    QFETCH(qint64, limit);
    QFETCH(qint64, expected);
    QCOMPARE(FirstDifference(a, b, limit), expected);
    QCOMPARE(FirstDifference(b, a, limit), expected);
}

// A pupil who hands in again is one row: the newest version counts, with how many came.
void tst_classgrades::newestVersionIsChecked() {
    ClassGrades grades;
    Assignment a;
    a.kind = Assignment::Kind::Crossing;
    grades.setAssignment(a);
    const QList<GradingProgram> table = GradingPrograms();
    const QDateTime first(QDate(2026, 12, 13), QTime(9, 0));
    grades.add(first, QStringLiteral("たろう"), table[3].lines,
               write(QStringLiteral("v1.zkw"), table[3].lines));
    grades.add(first.addSecs(60), QStringLiteral("たろう"), table[0].lines,
               write(QStringLiteral("v2.zkw"), table[0].lines));
    QVERIFY(grades.waitForChecks(30000));
    const ClassGrades::Pupil* p = grades.pupil(QStringLiteral("たろう"));
    QCOMPARE(p->versions.size(), 2);
    QCOMPARE(p->newest().when, first.addSecs(60));
    QCOMPARE(p->result.text(), QStringLiteral("問題なし"));
    QCOMPARE(grades.names(), QStringList{QStringLiteral("たろう")});
    // No assignment: the old result goes, and the row is told so.
    QSignalSpy changed(&grades, &ClassGrades::pupilChanged);
    grades.setAssignment(Assignment{});
    QCOMPARE(changed.size(), 1);
    QCOMPARE(p->result.text(), QString());
    // A model that cannot be read is said; no hand-in passes for the same as it, nor is called
    // unreadable itself.
    a.kind = Assignment::Kind::Compare;
    a.model = dir_.filePath(QStringLiteral("no such model.zkw"));
    grades.setAssignment(a);
    QVERIFY(!grades.modelProblem().isEmpty());
    QVERIFY(grades.waitForChecks(30000));
    QCOMPARE(p->result.kind, HandInResult::Kind::None);
    QCOMPARE(p->result.text(), QString());
}

// The folder as the console writes it: time and name in the file's name, a second file of the
// same second with "-2".
void tst_classgrades::receivedFolderIsRead() {
    QTemporaryDir folder;
    const QStringList lines = GradingModel();
    for (const char* name : {"20261213-090000_たろう.zkw", "20261213-090000_たろう-2.zkw",
                             "20261213-091500_はなこ.zkw", "notes.zkw"})
        QVERIFY(WriteNewProgramText(folder.filePath(QString::fromUtf8(name)), ProgramText(lines)));
    ClassGrades grades;
    grades.loadFolder(folder.path());
    QCOMPARE(grades.names(), QStringList({QStringLiteral("はなこ"), QStringLiteral("たろう")}));
    QCOMPARE(grades.pupil(QStringLiteral("たろう"))->versions.size(), 2);
    QCOMPARE(grades.pupil(QStringLiteral("はなこ"))->newest().when,
             QDateTime(QDate(2026, 12, 13), QTime(9, 15)));
}

// Byte for byte: the mark that tells a spreadsheet it is UTF-8, CR LF, a comma and quotes in
// names quoted, a name that looks like a formula kept as text, the present pupil without a
// hand-in with an empty result.
void tst_classgrades::listForTheGradeBook() {
    ClassGrades grades;
    Assignment a;
    a.kind = Assignment::Kind::Crossing;
    grades.setAssignment(a);
    const QList<GradingProgram> table = GradingPrograms();
    const QDateTime at(QDate(2026, 12, 13), QTime(10, 20, 30));
    grades.add(at, QStringLiteral("山田, 太郎"), table[0].lines,
               write(QStringLiteral("20261213-102030_山田__太郎.zkw"), table[0].lines));
    grades.add(at.addSecs(5), QStringLiteral("\"はな\"こ"), table[4].lines,
               write(QStringLiteral("20261213-102035__はな_こ.zkw"), table[4].lines));
    grades.add(at.addSecs(65), QStringLiteral("\"はな\"こ"), table[3].lines,
               write(QStringLiteral("20261213-102135__はな_こ.zkw"), table[3].lines));
    grades.add(at.addSecs(70), QStringLiteral("=1+1"), table[0].lines,
               write(QStringLiteral("20261213-102140__1_1.zkw"), table[0].lines));
    QVERIFY(grades.waitForChecks(30000));
    const QByteArray expected =
        "\xEF\xBB\xBF"
        "クラス,出席番号,名前,提出時刻,版,行数,結果,ファイル\r\n"
        "４組,,\"\"\"はな\"\"こ\",2026-12-13 10:21:35,2,9,危ない！ 2 "
        "回,20261213-102135__はな_こ.zkw\r\n"
        "４組,,'=1+1,2026-12-13 10:21:40,1,16,問題なし,20261213-102140__1_1.zkw\r\n"
        "４組,,じろう,,,,,\r\n"
        "４組,,\"山田, 太郎\",2026-12-13 10:20:30,1,16,問題なし,20261213-102030_山田__太郎.zkw\r\n";
    const QByteArray csv = grades.csv(
        QStringLiteral("４組"), {{QStringLiteral("じろう"), QStringLiteral("じろう")},
                                 {QStringLiteral("山田, 太郎"), QStringLiteral("山田, 太郎")}});
    QCOMPARE(csv, expected);
}

// With a roster: one row per pupil by 出席番号, under the roster's name whatever name came,
// the roster's pupils without a hand-in with empty fields, a present pupil off the roster
// after them; byte for byte.
void tst_classgrades::listByAttendanceNumber() {
    QString error;
    const std::optional<Roster> roster = Roster::FromCsv(
        QStringLiteral("出席番号,名前\n10,山田 太郎\n2,佐藤 花子\n1,=鈴木\n").toUtf8(), 4, &error);
    QVERIFY2(roster, qPrintable(error));
    ClassGrades grades;
    grades.setRoster(roster);
    const QList<GradingProgram> table = GradingPrograms();
    const QDateTime at(QDate(2026, 12, 14), QTime(9, 0, 5));
    grades.add(at, QStringLiteral("c04n10"), QStringLiteral("たろう"), table[0].lines,
               write(QStringLiteral("20261214-090005_c04n10.zkw"), table[0].lines));
    grades.add(at.addSecs(3), QStringLiteral("c04n02"), QStringLiteral("山田 太郎"), table[0].lines,
               write(QStringLiteral("20261214-090008_c04n02.zkw"), table[0].lines));
    const QByteArray expected =
        "\xEF\xBB\xBF"
        "クラス,出席番号,名前,提出時刻,版,行数,結果,ファイル\r\n"
        "４組,1,'=鈴木,,,,,\r\n"
        "４組,2,佐藤 花子,2026-12-14 09:00:08,1,16,,20261214-090008_c04n02.zkw\r\n"
        "４組,10,山田 太郎,2026-12-14 09:00:05,1,16,,20261214-090005_c04n10.zkw\r\n"
        "４組,,じろう,,,,,\r\n";
    QCOMPARE(grades.csv(QStringLiteral("４組"),
                        {{QStringLiteral("じろう"), QStringLiteral("じろう")},
                         {QStringLiteral("c04n02"), QStringLiteral("佐藤 花子")}}),
             expected);
}

// After the list: what its results were checked against, the model by its file name.
void tst_classgrades::listSaysWhatWasChecked() {
    ClassGrades grades;
    QCOMPARE(grades.assignmentCsv(), QByteArray("\r\n課題,課題なし\r\n"));
    Assignment crossing;
    crossing.kind = Assignment::Kind::Crossing;
    crossing.ms = 90000;
    crossing.pressesMs = {5000, 40500};
    grades.setAssignment(crossing);
    QCOMPARE(grades.assignmentCsv(),
             QByteArray("\r\n課題,交差点信号機\r\n秒数,90\r\n押しボタン（秒）,\"5,40.5\"\r\n"));
    Assignment compare = compareWithModel();
    grades.setAssignment(compare);
    QCOMPARE(grades.assignmentCsv(), QByteArray("\r\n課題,時間で比べる\r\nお手本,") +
                                         QFileInfo(compare.model).fileName().toUtf8() +
                                         "\r\n秒数,120\r\n押しボタン（秒）,\r\n");
}

QTEST_GUILESS_MAIN(tst_classgrades)
#include "tst_classgrades.moc"
