// The class server window checks the hand-ins as they arrive: forty pupils of the pupils' own
// client hand in the table of programs through the window's own Mosquitto, and each row shows
// its result, against the crossing and then against a model; a pupil who hands in again stays
// one row; the list for the grade book and the hand-in opened in the simulator.
#include "model/ProgramFile.h"
#include "tests/TestPupil.h"
#include "tests/classroom/ClassroomFixture.h"
#include "tests/classroom/GradingPrograms.h"
#include "tools/ClassroomWindow.h"
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>

using namespace ClassroomFixture;

namespace {

constexpr int ClassSize = 40;
constexpr int ResultColumn = 4;

QString PupilName(int i) {
    return QStringLiteral("生徒%1").arg(i + 1, 2, 10, QLatin1Char('0'));
}

} // namespace

class tst_grading : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fortyHandInsAreChecked();
    void secondHandInIsTheNewestVersion();
    void listForTheGradeBook();
    void handInOpensInTheSimulator();
    void terminalFormChecksAndLists();
    void cleanupTestCase();

private:
    QTreeWidgetItem* row(const QString& name) const {
        const auto found = window_->lstReceived->findItems(name, Qt::MatchExactly, 1);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Every row's result matches the table's, against the model or against the crossing.
    bool resultsMatch(bool compare, QString* wrong) const;

    QTemporaryDir dir_;
    std::unique_ptr<ClassroomWindow> window_;
    std::vector<TestPupil> pupils_;
    int port_ = 0;
};

void tst_grading::initTestCase() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    port_ = FreePort();
    window_ = FreshWindow(QDir(dir_.path()), port_);
    window_->cboAssignment->setCurrentIndex(int(Assignment::Kind::Crossing));
    window_->txtPresses->clear();
    QVERIFY(window_->applyAssignment());
    window_->cmdOwnServer->click();
    QTRY_VERIFY_WITH_TIMEOUT(window_->console() && window_->console()->session().isConnected(),
                             10000);
    window_->cmdNetwork->click();
}

bool tst_grading::resultsMatch(bool compare, QString* wrong) const {
    const QList<GradingProgram> table = GradingPrograms();
    for (int i = 0; i < ClassSize; ++i) {
        const GradingProgram& p = table.at(i % table.size());
        const QString expected = compare ? p.compare : p.crossing;
        QTreeWidgetItem* item = row(PupilName(i));
        const QString got = item ? item->text(ResultColumn) : QStringLiteral("(no row)");
        if (expected.endsWith(u'」') ? !got.startsWith(expected) : got != expected) {
            *wrong = QStringLiteral("%1 (%2): %3").arg(PupilName(i), QLatin1String(p.kind), got);
            return false;
        }
    }
    return true;
}

// The whole class hands in at once; every row gets the result of its own program, and once
// the teacher compares with a model instead, every row is checked again.
void tst_grading::fortyHandInsAreChecked() {
    const QList<GradingProgram> table = GradingPrograms();
    for (int i = 0; i < ClassSize; ++i)
        pupils_.push_back(StartPupil(QStringLiteral("127.0.0.1"), port_, 4, ClassPassword.toUtf8(),
                                     PupilName(i), true));
    QTRY_VERIFY(window_->console()->networkOpen());
    for (int i = 0; i < ClassSize; ++i)
        pupils_[size_t(i)].client->SendProgram(table.at(i % table.size()).lines);
    QTRY_COMPARE_WITH_TIMEOUT(window_->lstReceived->topLevelItemCount(), ClassSize, 20000);
    QString wrong;
    QTRY_VERIFY2_WITH_TIMEOUT(resultsMatch(false, &wrong), qPrintable(wrong), 30000);
    QCOMPARE(row(PupilName(3))->text(2), QStringLiteral("9"));
    QCOMPARE(row(PupilName(3))->text(3), QStringLiteral("1"));

    const QString model = dir_.filePath(QStringLiteral("お手本.zkw"));
    QVERIFY(WriteNewProgramText(model, ProgramText(GradingModel())));
    window_->txtModel->setText(model);
    window_->cboAssignment->setCurrentIndex(int(Assignment::Kind::Compare));
    QTRY_VERIFY2_WITH_TIMEOUT(resultsMatch(true, &wrong), qPrintable(wrong), 30000);
}

// Handing in again moves the pupil's row to the top with the new version's lines and result.
void tst_grading::secondHandInIsTheNewestVersion() {
    const QList<GradingProgram> table = GradingPrograms();
    pupils_[3].client->SendProgram(table[0].lines);
    QTRY_COMPARE(window_->lstReceived->topLevelItem(0)->text(1), PupilName(3));
    QCOMPARE(window_->lstReceived->topLevelItemCount(), ClassSize);
    QTreeWidgetItem* item = window_->lstReceived->topLevelItem(0);
    QCOMPARE(window_->lstReceived->currentItem(), item);
    QCOMPARE(item->text(3), QStringLiteral("2"));
    QCOMPARE(item->text(2), QString::number(table[0].lines.size()));
    QTRY_COMPARE(item->text(ResultColumn), QStringLiteral("お手本と同じ"));
}

// One row per pupil, the pupil present without a hand-in too.
void tst_grading::listForTheGradeBook() {
    TestPupil late = StartPupil(QStringLiteral("127.0.0.1"), port_, 4, ClassPassword.toUtf8(),
                                QStringLiteral("おくれた, 人"), true);
    QTRY_COMPARE(window_->console()->pupils().size(), ClassSize + 1);
    const QString path = dir_.filePath(QStringLiteral("４組.csv"));
    QVERIFY(window_->saveList(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QList<QByteArray> rows = bytes.mid(3).split('\n');
    QCOMPARE(rows.size(), 1 + ClassSize + 1 + 1); // the head, the class, the late one, ""
    QVERIFY(rows.contains(QStringLiteral("４組,\"おくれた, 人\",,,,,\r").toUtf8()));
    const QByteArray second = rows.at(4 + 1);
    QVERIFY2(second.startsWith(QStringLiteral("４組,生徒04,").toUtf8()) &&
                 second.endsWith(QStringLiteral(",2,16,お手本と同じ,").toUtf8() +
                                 second.split(',').last()),
             second.constData());
    static const QRegularExpression fileName(
        QStringLiteral("^[0-9]{8}-[0-9]{6}_生徒04(-2)?\\.zkw\r$"));
    QVERIFY2(fileName.match(QString::fromUtf8(second.split(',').last())).hasMatch(),
             second.constData());
}

// The simulator starts on the selected hand-in and presses the button when the check did: a
// program that waits for the button goes on past its wait and ends.
void tst_grading::handInOpensInTheSimulator() {
    using namespace TimingLine;
    window_->txtPresses->setText(QStringLiteral("1"));
    window_->cboAssignment->setCurrentIndex(int(Assignment::Kind::Crossing));
    QVERIFY(window_->applyAssignment());
    pupils_[7].client->SendProgram({on(1), inputOff(2), on(4), off(1)});
    QTRY_COMPARE(window_->lstReceived->topLevelItem(0)->text(1), PupilName(7));
    QTRY_COMPARE(window_->lstReceived->topLevelItem(0)->text(ResultColumn),
                 QStringLiteral("問題なし"));
    const QString trace = dir_.filePath(QStringLiteral("trace.txt"));
    qputenv("ZEKOSIM_RUN_AND_CLOSE", "1");
    qputenv("ZEKOSIM_TRACE", QFile::encodeName(trace));
    window_->cmdOpenSimulator->click();
    qunsetenv("ZEKOSIM_RUN_AND_CLOSE");
    qunsetenv("ZEKOSIM_TRACE");
    const auto traced = [&trace] {
        QFile f(trace);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(traced().contains(QStringLiteral("結果 問題なし")),
                              qPrintable(traced() + window_->txtLog->toPlainText()), 20000);
    QVERIFY(traced().contains(QStringLiteral("信号 10010000")));
}

// zeko-classroom --console on the same class: "check" prints the rows with their results,
// "list" writes the grade book's list.
void tst_grading::terminalFormChecksAndLists() {
    const QString password = dir_.filePath(QStringLiteral("teacher.pw"));
    QFile pw(password);
    QVERIFY(pw.open(QIODevice::WriteOnly));
    pw.write(TeacherPassword.toUtf8() + '\n');
    pw.close();
    QProcess console;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("console")));
    console.setProcessEnvironment(env);
    console.setProcessChannelMode(QProcess::MergedChannels);
    console.start(QStringLiteral(ZEKO_BINARY_DIR "/tools/zeko-classroom"),
                  {"--console", "--class", "4", "--port", QString::number(port_), "--user",
                   "sensei", "--password-file", password, "--folder",
                   dir_.filePath(QStringLiteral("console/received")), "--assignment", "crossing",
                   "--seconds", "60"});
    QByteArray output;
    const auto said = [&](const QString& text) {
        output += console.readAll();
        return QString::fromUtf8(output).contains(text);
    };
    QTRY_VERIFY2_WITH_TIMEOUT(said(QStringLiteral("に接続しました")), output.constData(), 10000);
    const QList<GradingProgram> table = GradingPrograms();
    for (int i = 0; i < table.size(); ++i)
        pupils_[size_t(i)].client->SendProgram(table.at(i).lines);
    QTRY_VERIFY_WITH_TIMEOUT(said(QStringLiteral("%1 さんからプログラム").arg(PupilName(4))),
                             10000);
    console.write("help\ncheck\n");
    QTRY_VERIFY2(said(QStringLiteral("危ない！ 2 回")), output.constData());
    QVERIFY(said(QStringLiteral("list ファイル.csv")));
    const QStringList rows = QString::fromUtf8(output).split(u'\n');
    for (int i = 0; i < table.size(); ++i) {
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const QString& r) {
            return r.contains(QStringLiteral("  %1  ").arg(PupilName(i)));
        });
        QVERIFY2(row != rows.end() && row->contains(table.at(i).crossing), output.constData());
    }
    const QString list = dir_.filePath(QStringLiteral("console.csv"));
    console.write(QStringLiteral("list %1\nquit\n").arg(list).toUtf8());
    QVERIFY(console.waitForFinished(10000));
    QFile csv(list);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.contains(QStringLiteral("４組,%1,").arg(PupilName(3)).toUtf8()));
    QVERIFY(bytes.contains(QStringLiteral(",危ない！ 2 回,").toUtf8()));
}

void tst_grading::cleanupTestCase() {
    pupils_.clear();
    window_->shutDown();
}

QTEST_MAIN(tst_grading)
#include "tst_grading.moc"
