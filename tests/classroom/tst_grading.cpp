// The class server window checks the hand-ins as they arrive: forty pupils of the pupils' own
// client hand in the table of programs through the window's own Mosquitto, and each row shows
// its result, against the crossing and then against a model; a pupil who hands in again stays
// one row; the list for the grade book, the hand-in opened in the simulator and the pictures
// of the selected hand-in.
#include "model/ProgramFile.h"
#include "tests/HostilePrograms.h"
#include "tests/TestPaths.h"
#include "tests/TestPupil.h"
#include "tests/classroom/ClassroomFixture.h"
#include "tests/classroom/GradingPrograms.h"
#include "tools/ClassPictures.h"
#include "tools/ClassroomWindow.h"
#include "tools/HandInPreview.h"
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <sys/stat.h>

namespace {
// What the teacher saves where the teacher chose is as open as the account's umask makes
// new files; only the received folders are private.
bool KeepsTheUmask(const QString& path) {
    const mode_t umask = ::umask(0);
    ::umask(umask);
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 &&
           (info.st_mode & 0777) == (0666 & ~umask);
}
} // namespace

using namespace ClassroomFixture;

namespace {

constexpr int ClassSize = 40;
constexpr int ResultColumn = 4;

QString PupilName(int i) {
    return QStringLiteral("生徒%1").arg(i + 1, 2, 10, QLatin1Char('0'));
}

// The earliest time at which a row of one chart steps where the other's does not; -1 when
// every row steps alike.
qint64 FirstParting(const TimingChart& a, const TimingChart& b) {
    qint64 first = -1;
    for (qsizetype r = 0; r < std::min(a.rows.size(), b.rows.size()); ++r) {
        const auto& x = a.rows.at(r);
        const auto& y = b.rows.at(r);
        for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
            const bool same = i < x.size() && i < y.size() && x.at(i).ms == y.at(i).ms &&
                              x.at(i).level == y.at(i).level;
            if (same)
                continue;
            const qint64 at = std::min(i < x.size() ? x.at(i).ms : y.at(i).ms,
                                       i < y.size() ? y.at(i).ms : x.at(i).ms);
            if (first < 0 || at < first)
                first = at;
            break;
        }
    }
    return first;
}

// How many pixels of the widget's own painting are not white.
int InkOf(QWidget* sheet) {
    const QImage image = sheet->grab().toImage();
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += image.pixel(x, y) != qRgb(255, 255, 255);
    return ink;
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
    void picturesForTheWorksheet();
    void previewShowsThePictures();
    void oneRunForTheListThePreviewAndThePictures();
    void hostileHandInAmongForty();
    void cleanupTestCase();

private:
    QTreeWidgetItem* row(const QString& name) const {
        const auto found = window_->lstReceived->findItems(name, Qt::MatchExactly, 1);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Every row's result matches the table's, against the model or against the crossing.
    bool resultsMatch(bool compare, QString* wrong) const;
    // Selects a pupil's row and waits until its preview is drawn. The newest hand-in is
    // selected on arrival, so a late one (a pupil's resent copy) that takes the selection
    // meanwhile is answered by selecting the row again.
    bool previewOf(const QString& name) {
        QTreeWidgetItem* item = row(name);
        return item && QTest::qWaitFor(
                           [&] {
                               if (window_->lstReceived->currentItem() != item)
                                   window_->lstReceived->setCurrentItem(item);
                               return window_->lstReceived->currentItem() == item &&
                                      !window_->picPreview->running();
                           },
                           10000);
    }

    // Writes the pictures as "図を保存..." does and waits for the end: how many pupils' pictures
    // were written, -1 when the writing did not end.
    int savedPictures(const QString& folder) {
        if (!window_->savePictures(folder))
            return -1;
        QSignalSpy done(window_->picturesWriter(), &ClassPicturesWriter::finished);
        return done.wait(120000) ? done.first().at(0).toInt() : -1;
    }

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
    QTRY_VERIFY(window_->cmdNetwork->isEnabled());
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
    QVERIFY(KeepsTheUmask(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QList<QByteArray> rows = bytes.mid(3).split('\n');
    // The head, the class and the late one; then, after an empty row, the assignment.
    const qsizetype blank = rows.indexOf("\r");
    QCOMPARE(blank, 1 + ClassSize + 1);
    QCOMPARE(rows.at(blank + 1), QStringLiteral("課題,時間で比べる\r").toUtf8());
    // No roster: the 出席番号 column stays empty.
    QVERIFY(rows.contains(QStringLiteral("４組,,\"おくれた, 人\",,,,,\r").toUtf8()));
    const QByteArray second = rows.at(4 + 1);
    QVERIFY2(second.startsWith(QStringLiteral("４組,,生徒04,").toUtf8()) &&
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
    console.start(BuildPath(QStringLiteral("tools/zeko-classroom")),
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
    // Started closed: the teacher opens the network for the hand-ins.
    console.write("open\n");
    QTRY_VERIFY(said(QStringLiteral("ネットワークを使用可能にしました。")));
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
    // No roster: the 出席番号 column stays empty.
    QVERIFY(bytes.contains(QStringLiteral("４組,,%1,").arg(PupilName(3)).toUtf8()));
    QVERIFY(bytes.contains(QStringLiteral(",危ない！ 2 回,").toUtf8()));
}

// Two pictures per pupil, named by the pupil as the received files are; a program that cannot
// run has its flowchart only, and the teacher is told whose chart is missing.
void tst_grading::picturesForTheWorksheet() {
    const QDir folder(dir_.filePath(QStringLiteral("pictures")));
    QVERIFY(QDir().mkpath(folder.path()));
    const int unreadable = ClassSize / int(GradingPrograms().size());
    QCOMPARE(savedPictures(folder.path()), ClassSize - unreadable);
    for (const char* kind : {"_フローチャート.png", "_タイムチャート.png"}) {
        QImage picture(folder.filePath(PupilName(0) + QString::fromUtf8(kind)));
        QVERIFY2(!picture.isNull() && picture.width() > 50 && picture.height() > 50, kind);
    }
    QCOMPARE(folder.entryList(QDir::Files).size(), 2 * ClassSize - unreadable);
    QVERIFY(!QFile::exists(folder.filePath(PupilName(4) + QStringLiteral("_タイムチャート.png"))));
    QVERIFY(
        window_->lblServer->text().contains(PupilName(4) + QStringLiteral("（タイムチャート）")));
    for (const QString& name : folder.entryList(QDir::Files))
        QVERIFY2(KeepsTheUmask(folder.filePath(name)), qPrintable(name));
}

// Selecting a hand-in shows that program's flowchart and the chart of its run; with a model,
// the model's chart in grey under it, the two parting where the check says they do. A program
// that cannot run has its flowchart and the reason instead of a chart.
void tst_grading::previewShowsThePictures() {
    const QList<GradingProgram> table = GradingPrograms();
    HandInPreview* preview = window_->picPreview;
    QWidget* flowSheet = preview->findChild<QWidget*>(QStringLiteral("picHandInFlowchart"));
    QWidget* chartSheet = preview->findChild<QWidget*>(QStringLiteral("picHandInChart"));
    QVERIFY(flowSheet && chartSheet);
    window_->txtPresses->clear();
    window_->cboAssignment->setCurrentIndex(int(Assignment::Kind::Compare));
    QVERIFY(window_->applyAssignment());

    // The model with a shorter first wait: its own boxes, and A's green off at 3.5 seconds.
    window_->lstReceived->setCurrentItem(row(PupilName(1)));
    QVERIFY(preview->running() || !preview->chart().rows.isEmpty());
    QVERIFY(previewOf(PupilName(1)));
    const FlowchartLayout shown = preview->flowchart();
    const FlowchartLayout own = layoutFlowchart(table[1].lines);
    QCOMPARE(shown.boxes.size(), own.boxes.size());
    QVERIFY(shown.boxes.size() != layoutFlowchart(table[2].lines).boxes.size());
    for (qsizetype i = 0; i < own.boxes.size(); ++i) {
        QCOMPARE(shown.boxes.at(i).kind, own.boxes.at(i).kind);
        QCOMPARE(shown.boxes.at(i).text, own.boxes.at(i).text);
    }
    QCOMPARE(shown.boxes.first().kind, BoxKind::Terminal);
    QCOMPARE(std::count_if(shown.boxes.begin(), shown.boxes.end(),
                           [](const FlowBox& b) { return b.kind == BoxKind::Process; }),
             qsizetype(table[1].lines.size() - 1)); // every line but the jump back
    QVERIFY(std::any_of(shown.edges.begin(), shown.edges.end(),
                        [](const FlowEdge& e) { return e.lane < 0; })); // the loop
    QCOMPARE(preview->chart().rows.size(), 9);
    QCOMPARE(preview->chart().lengthMs, 120000);
    QCOMPARE(preview->modelChart().rows.size(), 9);
    const qint64 parting = FirstParting(preview->chart(), preview->modelChart());
    QVERIFY2(parting >= 3400 && parting <= 3600, qPrintable(QString::number(parting)));
    // The model in one grey, the hand-in in the lights' colours.
    const QList<QColor>& grey = preview->modelChart().colours;
    QVERIFY(std::all_of(grey.begin(), grey.end(), [](const QColor& c) {
        return c.red() == c.green() && c.green() == c.blue() && c.red() > 100;
    }));
    QVERIFY(preview->chart().colours.contains(QColor(210, 0, 0)));
    QVERIFY(preview->note().isEmpty());
    // Both charts are painted, one under the other.
    QVERIFY(InkOf(flowSheet) > 500);
    QVERIFY(chartSheet->height() >
            2 * HandInPreview::ChartZoom *
                TimingChartGeometryOf(preview->chart(), HandInPreview::PxPerSecond).size.height());
    QVERIFY(InkOf(chartSheet) > 2000);

    // The same program as the model: the two charts step alike.
    QVERIFY(previewOf(PupilName(0)));
    QCOMPARE(preview->chart().rows.size(), 9);
    QCOMPARE(FirstParting(preview->chart(), preview->modelChart()), -1);

    // A line that is no command: the flowchart, no chart, and why.
    QVERIFY(previewOf(PupilName(4)));
    QCOMPARE(preview->flowchart().boxes.size(), layoutFlowchart(table[4].lines).boxes.size());
    QVERIFY(preview->chart().rows.isEmpty());
    QVERIFY2(preview->note().contains(QStringLiteral("こんにちは")), qPrintable(preview->note()));

    // No assignment: the hand-in's chart alone, output 1 on from the start.
    window_->cboAssignment->setCurrentIndex(int(Assignment::Kind::None));
    QVERIFY(previewOf(PupilName(2)));
    QCOMPARE(preview->flowchart().boxes.size(), layoutFlowchart(table[2].lines).boxes.size());
    QCOMPARE(preview->chart().rows.size(), 9);
    QVERIFY(preview->modelChart().rows.isEmpty());
    const auto& first = preview->chart().rows.at(0);
    QVERIFY(first.size() >= 2 && first.at(1).level == 1 && first.at(1).ms < 500);
}

// Each hand-in runs once, when it is checked: the preview and the saved pictures read that run.
// With the file gone afterwards, both still show its chart.
void tst_grading::oneRunForTheListThePreviewAndThePictures() {
    window_->cboAssignment->setCurrentIndex(int(Assignment::Kind::Crossing));
    QVERIFY(window_->applyAssignment());
    QTRY_VERIFY_WITH_TIMEOUT(!row(PupilName(1))->text(4).isEmpty() &&
                                 row(PupilName(1))->text(4) != QStringLiteral("確認中"),
                             30000);
    const QString path = row(PupilName(1))->data(0, Qt::UserRole + 2).toString();
    QVERIFY(QFile::rename(path, path + QStringLiteral(".away")));
    window_->lstReceived->setCurrentItem(row(PupilName(0)));
    QVERIFY(previewOf(PupilName(1)));
    QCOMPARE(window_->picPreview->chart().rows.size(), 9);
    QVERIFY2(window_->picPreview->note().isEmpty(), qPrintable(window_->picPreview->note()));

    const QDir folder(dir_.filePath(QStringLiteral("pictures-once")));
    QVERIFY(QDir().mkpath(folder.path()));
    QVERIFY(savedPictures(folder.path()) >= 0);
    QVERIFY(
        !QImage(folder.filePath(PupilName(1) + QStringLiteral("_タイムチャート.png"))).isNull());
    QVERIFY(QFile::rename(path + QStringLiteral(".away"), path));
}

// One pupil hands in a thousand tangled lines among the forty. "図を保存..." writes in the
// background: the window answers keys while it goes on, the other pupils' pictures are
// written, and the one whose flowchart is too large for a PNG is named and gets a PDF. "中止"
// ends a second writing before its end.
void tst_grading::hostileHandInAmongForty() {
    const int last = ClassSize - 1;
    pupils_[size_t(last)].client->SendProgram(HostileMixed(1000));
    QTRY_VERIFY_WITH_TIMEOUT(
        row(PupilName(last)) && row(PupilName(last))->text(2) == QStringLiteral("1000"), 20000);
    const QDir folder(dir_.filePath(QStringLiteral("hostile")));
    QVERIFY(QDir().mkpath(folder.path()));
    QVERIFY(window_->savePictures(folder.path()));
    QSignalSpy done(window_->picturesWriter(), &ClassPicturesWriter::finished);
    QVERIFY(window_->dlgPictures->isVisible());
    QCOMPARE(window_->dlgPictures->labelText().isEmpty(), false);
    QVERIFY(!window_->savePictures(folder.path())); // one writing at a time
    // Keys typed meanwhile go through the window's own event loop and are answered before the
    // writing ends.
    window_->txtComment->clear();
    for (const char key : {'a', 'b', 'c'}) {
        QCoreApplication::postEvent(window_->txtComment,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_A + (key - 'a'),
                                                  Qt::NoModifier, QString(QLatin1Char(key))));
        QTRY_VERIFY(window_->txtComment->text().endsWith(QLatin1Char(key)));
        QVERIFY2(done.isEmpty(), "the key was answered only after the pictures");
    }
    QVERIFY(done.wait(120000));
    QCOMPARE(done.first().at(3).toBool(), false);
    QVERIFY(!window_->dlgPictures->isVisible());
    QVERIFY(window_->cmdSavePictures->isEnabled());
    const QString said = window_->lblServer->text();
    QVERIFY2(said.contains(PupilName(last) +
                           QStringLiteral("さんの図は大きすぎるので、PDF で保存しました")),
             qPrintable(said));
    QVERIFY(
        QFile::exists(folder.filePath(PupilName(last) + QStringLiteral("_フローチャート.pdf"))));
    QVERIFY(
        QFile::exists(folder.filePath(PupilName(last) + QStringLiteral("_タイムチャート.png"))));
    for (int i = 0; i < last; ++i)
        QVERIFY2(
            QFile::exists(folder.filePath(PupilName(i) + QStringLiteral("_フローチャート.png"))),
            qPrintable(PupilName(i)));
    // The last pupil's earlier hand-in could not run; the thousand lines can.
    const int unreadable = ClassSize / int(GradingPrograms().size()) - 1;
    QCOMPARE(done.first().at(0).toInt(), ClassSize - unreadable);

    // "中止": the writing ends early and says so.
    const QDir again(dir_.filePath(QStringLiteral("stopped")));
    QVERIFY(QDir().mkpath(again.path()));
    done.clear();
    QVERIFY(window_->savePictures(again.path()));
    QPushButton* stop = window_->dlgPictures->findChild<QPushButton*>();
    QVERIFY(stop && stop->text() == QStringLiteral("中止"));
    stop->click();
    QVERIFY(done.wait(120000));
    QCOMPARE(done.first().at(3).toBool(), true);
    QVERIFY(done.first().at(0).toInt() < ClassSize - unreadable);
    QVERIFY(window_->txtLog->toPlainText().contains(QStringLiteral("（中止しました）")));
}

void tst_grading::cleanupTestCase() {
    pupils_.clear();
    window_->shutDown();
}

QTEST_MAIN(tst_grading)
#include "tst_grading.moc"
