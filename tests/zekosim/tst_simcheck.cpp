// The crossing simulator's headless check: programs run by the interpreter in virtual time,
// with the changes of the lights, the conflicts and the exit status they give.
#include "sim_helper.h"
#include "tests/TestPaths.h"
#include "tools/zekosim/Check.h"
#include "tools/zekosim/Crossing.h"
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

struct CheckResult {
    int status = -1;
    QStringList lines;
    QString errors;
    // The eight lights of every change, and the text of every conflict, in order.
    QStringList words() const { return tokens(QStringLiteral(" 信号 "), true); }
    QStringList conflicts() const { return tokens(QStringLiteral(" 危ない！ "), false); }
    QStringList tokens(const QString& marker, bool firstWordOnly) const {
        QStringList out;
        for (const QString& line : lines) {
            const qsizetype at = line.indexOf(marker);
            if (at < 0 || line.startsWith(QStringLiteral("結果")))
                continue;
            const QString rest = line.mid(at + marker.size());
            out.append(firstWordOnly ? rest.section(QLatin1Char(' '), 0, 0) : rest);
        }
        return out;
    }
};

CheckResult Check(const QString& file, const QString& seconds, const QString& presses = {}) {
    CheckResult result;
    QString error;
    const std::optional<CheckRequest> request = ParseCheck(seconds, file, presses, &error);
    if (!request) {
        result.errors = error;
        return result;
    }
    QString out;
    QTextStream outStream(&out);
    QTextStream errStream(&result.errors);
    result.status = RunCheck(*request, outStream, errStream);
    result.lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return result;
}

const QString Both = FromCore(core::ConflictText(Conflict::BothDirections));
const QString Walk = FromCore(core::ConflictText(Conflict::WalkOnCarGreen));

// A program folder and, apart from it, a class folder in the user's own data folder (when
// XDG_DATA_HOME names userData()) and a folder of nobody's.
struct Folders {
    Folders() {
        QVERIFY(root.isValid());
        QDir(root.path()).mkpath(QStringLiteral("app"));
        QDir(root.path()).mkpath(QStringLiteral("user/zeko/zeko/data/data03"));
        QDir(root.path()).mkpath(QStringLiteral("foreign"));
    }
    QString app(const QString& name) const { return root.filePath(QStringLiteral("app/") + name); }
    QString cls(const QString& name) const {
        return root.filePath(QStringLiteral("user/zeko/zeko/data/data03/") + name);
    }
    QString foreign(const QString& name) const {
        return root.filePath(QStringLiteral("foreign/") + name);
    }
    QString userData() const { return root.filePath(QStringLiteral("user")); }
    QTemporaryDir root;
};

} // namespace

class tst_simcheck : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        qunsetenv("ZEKO_DATA_FOLDER");
        qunsetenv("XDG_DATA_HOME");
    }

    void lightsAndConflicts_data() {
        QTest::addColumn<QStringList>("program");
        QTest::addColumn<QStringList>("myCommand"); // sub.zkw, when not empty
        QTest::addColumn<bool>("classFolderGiven"); // ZEKO_DATA_FOLDER names the class folder
        QTest::addColumn<QString>("presses");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("conflicts");
        QTest::addColumn<int>("status");
        using namespace Line;
        const QStringList none;
        QTest::newRow("a correct cycle")
            << QStringList{on(4), on(3), time(2), off(3), on(2), time(1), off(2), on(1), time(1)}
            << none << false << QString()
            << QStringList{"00010000", "00110000", "00010000", "01010000",
                           "00010000", "10010000", "00000000"}
            << none << 0;
        QTest::newRow("both greens")
            << QStringList{on(3), on(6), time(1)} << none << false << QString()
            << QStringList{"00100000", "00100100", "00000000"} << QStringList{Both} << 1;
        QTest::newRow("yellow against green")
            << QStringList{on(2), on(6)} << none << false << QString()
            << QStringList{"01000000", "01000100", "00000000"} << QStringList{Both} << 1;
        QTest::newRow("pedestrians on car green")
            << QStringList{on(6), on(8), time(1)} << none << false << QString()
            << QStringList{"00000100", "00000101", "00000000"} << QStringList{Walk} << 1;
        QTest::newRow("two colours on head B")
            << QStringList{on(4), on(6)} << none << false << QString()
            << QStringList{"00010000", "00010100", "00000000"}
            << QStringList{FromCore(core::ConflictText(Conflict::TwoColoursB))} << 1;
        QTest::newRow("green and yellow on head A, against B green")
            << QStringList{on(3), on(2), on(6)} << none << false << QString()
            << QStringList{"00100000", "01100000", "01100100", "00000000"}
            << QStringList{FromCore(core::ConflictText(Conflict::TwoColoursA)), Both} << 1;
        // A conflict that lasts is one conflict; each time it comes back it is one more.
        QTest::newRow("a conflict three times")
            << QStringList{on(3), on(6), time(1), off(6), count(2, 2)} << none << false << QString()
            << QStringList{"00100000", "00100100", "00100000", "00100100",
                           "00100000", "00100100", "00100000", "00000000"}
            << QStringList{Both, Both, Both} << 1;
        // The my-command's end switches everything off; the caller's lights come back at once.
        const QStringList callSub{on(4), my("sub.zkw"), time(1)};
        const QStringList sub{on(3), time(1), off(3), on(2)};
        const QStringList subWords{"00010000", "00110000", "00010000", "01010000",
                                   "00000000", "00010000", "00000000"};
        QTest::newRow("my-command in the class folder")
            << callSub << sub << true << QString() << subWords << none << 0;
        QTest::newRow("my-command beside the file")
            << callSub << sub << false << QString() << subWords << none << 0;
        QTest::newRow("my-command that gives both greens")
            << QStringList{on(3), my("sub.zkw")} << QStringList{on(6)} << true << QString()
            << QStringList{"00100000", "00100100", "00000000", "00100000", "00000000"}
            << QStringList{Both} << 1;
        // Line 2 waits for the button; the press at 3 s lets the run go on.
        const QStringList waitForButton{on(7), inputOff(2), off(7), on(8), time(1)};
        QTest::newRow("button pressed during the input wait")
            << waitForButton << none << false << QStringLiteral("3")
            << QStringList{"00000010", "00000000", "00000001", "00000000"} << none << 0;
        QTest::newRow("no press: the wait lasts till the time is up")
            << waitForButton << none << false << QString() << QStringList{"00000010"} << none << 0;
        QTest::newRow("a press before the wait is over by then")
            << QStringList{time(2), on(7), inputOff(3), on(8)} << none << false
            << QStringLiteral("0.5") << QStringList{"00000010"} << none << 0;
    }
    void lightsAndConflicts() {
        QFETCH(QStringList, program);
        QFETCH(QStringList, myCommand);
        QFETCH(bool, classFolderGiven);
        QFETCH(QString, presses);
        QFETCH(QStringList, words);
        QFETCH(QStringList, conflicts);
        QFETCH(int, status);
        Folders f;
        WriteProgram(f.app(QStringLiteral("prog.zkw")), program);
        if (!myCommand.isEmpty())
            WriteProgram(classFolderGiven ? f.cls(QStringLiteral("sub.zkw"))
                                          : f.app(QStringLiteral("sub.zkw")),
                         myCommand);
        if (classFolderGiven) {
            // As the main window hands its class folder over, in the user's own data folder.
            qputenv("XDG_DATA_HOME", QFile::encodeName(f.userData()));
            qputenv("ZEKO_DATA_FOLDER", QFile::encodeName(f.cls(QString())));
        }

        const CheckResult r =
            Check(f.app(QStringLiteral("prog.zkw")), QStringLiteral("10"), presses);

        QCOMPARE(r.errors, QString());
        QCOMPARE(r.words(), words);
        QCOMPARE(r.conflicts(), conflicts);
        QCOMPARE(r.status, status);
        QVERIFY(!r.lines.isEmpty());
        // The summary, its time apart: a program that ends by itself says when.
        QCOMPARE(r.lines.last().section(QStringLiteral(" ("), 0, 0),
                 SummaryLine(int(conflicts.size()), 0).section(QStringLiteral(" ("), 0, 0));
    }

    // The whole output of one run, as the README shows it to teachers. Each line takes its
    // 0.1 s pause and a little more; the end row adds 0.2 s before the outputs go off.
    void outputFormat() {
        Folders f;
        using namespace Line;
        WriteProgram(f.app(QStringLiteral("prog.zkw")), {on(3), on(6), time(1), off(6)});
        const CheckResult r = Check(f.app(QStringLiteral("prog.zkw")), QStringLiteral("60"));
        QCOMPARE(r.lines, QStringList({
                              "   0.0 信号 00100000 A=青 B=消 歩=消",
                              "   0.1 信号 00100100 A=青 B=青 歩=消",
                              "   0.1 危ない！ 南北(A)と東西(B)が同時に青か黄",
                              "   1.4 信号 00100000 A=青 B=消 歩=消",
                              "   1.7 信号 00000000 A=消 B=消 歩=消",
                              "   1.7 終了",
                              "結果 危ない！ 1 回 (1.7 秒)",
                          }));
        QCOMPARE(r.status, 1);
    }

    // The press comes on at its time, for half a second, and the waiting line sees it at once.
    void pressTiming() {
        Folders f;
        using namespace Line;
        WriteProgram(f.app(QStringLiteral("prog.zkw")), {on(7), inputOff(2), off(7), on(8)});
        const CheckResult r =
            Check(f.app(QStringLiteral("prog.zkw")), QStringLiteral("30"), QStringLiteral("12.5"));
        QCOMPARE(r.words().value(1), QStringLiteral("00000000"));
        const double at =
            r.lines.value(1).section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).toDouble();
        QVERIFY2(at >= 12.5 && at <= 12.8, qPrintable(r.lines.value(1)));
    }

    void badInput_data() {
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("presses");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such file") << "10"
                                      << "missing.zkw"
                                      << ""
                                      << "ファイルが見つかりません。";
        QTest::newRow("a folder") << "10"
                                  << "."
                                  << ""
                                  << "ファイルが見つかりません。";
        QTest::newRow("my-command missing") << "10"
                                            << "calls.zkw"
                                            << ""
                                            << "ファイルが見つかりません。";
        QTest::newRow("seconds no number") << "abc"
                                           << "prog.zkw"
                                           << ""
                                           << "秒数";
        QTest::newRow("seconds zero") << "0"
                                      << "prog.zkw"
                                      << ""
                                      << "秒数";
        QTest::newRow("seconds negative") << "-5"
                                          << "prog.zkw"
                                          << ""
                                          << "秒数";
        QTest::newRow("press no number") << "10"
                                         << "prog.zkw"
                                         << "1,x"
                                         << "押しボタン";
    }
    void badInput() {
        QFETCH(QString, seconds);
        QFETCH(QString, file);
        QFETCH(QString, presses);
        QFETCH(QString, message);
        Folders f;
        WriteProgram(f.app(QStringLiteral("prog.zkw")), {Line::on(1)});
        WriteProgram(f.app(QStringLiteral("calls.zkw")), {Line::on(1), Line::my("gone.zkw")});
        const CheckResult r = Check(f.app(file), seconds, presses);
        QVERIFY2(r.errors.contains(message), qPrintable(r.errors));
        // A refused command line never runs; a bad file or my-command ends with status 2.
        QVERIFY(r.status == -1 || r.status == ExitBadInput);
        QVERIFY(r.conflicts().isEmpty());
    }

    // The sample crossing: no conflict in two minutes, with or without the button, and the
    // pedestrians get their green when the button is pressed while A is green.
    void sample_data() {
        QTest::addColumn<QString>("presses");
        QTest::addColumn<bool>("walks");
        QTest::newRow("nobody presses") << QString() << false;
        QTest::newRow("pressed in A's green") << QStringLiteral("2,19,45.5") << true;
        QTest::newRow("pressed at every odd second")
            << QStringLiteral("1,3,5,7,9,11,13,15,17,19,21") << true;
    }
    void sample() {
        QFETCH(QString, presses);
        QFETCH(bool, walks);
        const CheckResult r =
            Check(SourcePath(QStringLiteral("data/REI7.zkw")), QStringLiteral("120"), presses);
        QCOMPARE(r.errors, QString());
        QCOMPARE(r.conflicts(), QStringList());
        QCOMPARE(r.status, 0);
        QCOMPARE(r.lines.last(), QStringLiteral("結果 問題なし (120.0 秒)"));
        bool walked = false;
        for (const QString& w : r.words())
            walked = walked || w.endsWith(QLatin1Char('1'));
        QCOMPARE(walked, walks);
        // Both directions get their green in two minutes.
        QVERIFY(r.words().contains(QStringLiteral("00110010")));
        QVERIFY(r.words().contains(QStringLiteral("10000110")));
    }

    // A hand-in with lines that cannot run is named with status 2, line by line, and never
    // passes with the good ones; nothing of it is run.
    void unrunnableLines_data() {
        QTest::addColumn<QStringList>("program");
        QTest::addColumn<QStringList>("named"); // "N 行目「text」" of every line named
        using namespace Line;
        QTest::newRow("text and output 9")
            << QStringList{"hello world", on(9)}
            << QStringList{"1 行目「hello world」", "2 行目「出力  9  ON」"};
        QTest::newRow("between good lines") << QStringList{on(3), time(1), "出力  0  OFF", off(3)}
                                            << QStringList{"3 行目「出力  0  OFF」"};
    }
    void unrunnableLines() {
        QFETCH(QStringList, program);
        QFETCH(QStringList, named);
        Folders f;
        WriteProgram(f.app(QStringLiteral("prog.zkw")), program);
        QProcess p;
        p.start(
            BuildPath(QStringLiteral("zekosim")),
            {QStringLiteral("--check"), QStringLiteral("10"), f.app(QStringLiteral("prog.zkw"))});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), int(ExitBadInput));
        QCOMPARE(p.readAllStandardOutput(), QByteArray());
        const QString errors = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(errors.count(QStringLiteral("行目「")), named.size());
        for (const QString& line : named)
            QVERIFY2(errors.contains(line), qPrintable(errors));
    }

    // The check as a value: what the printed report says, read from the report itself. Conflicts
    // with their times and reasons, the lines that cannot run with their numbers, the first
    // moment the lights differ from a model, and the run's timing record.
    void reportAsAValue() {
        using namespace Line;
        Folders f;
        const QString model = f.app(QStringLiteral("model.zkw"));
        const QString prog = f.app(QStringLiteral("prog.zkw"));
        const QString bad = f.app(QStringLiteral("bad.zkw"));
        WriteProgram(model, {on(3), time(1), off(3), on(6), time(1), off(6)});
        WriteProgram(prog, {on(3), on(6), time(1), off(3), off(6)});
        WriteProgram(bad, {on(3), QStringLiteral("hello"), on(9)});
        CheckRequest request;
        request.ms = 5000;

        request.file = model;
        const CheckReport first = CheckProgram(request);
        QVERIFY(first.ran());
        QCOMPARE(first.exitStatus(), int(ExitNoConflict));
        QVERIFY(first.endedByItself);

        request.file = prog;
        const LightsRecord modelLights = first.lights();
        const CheckReport report = CheckProgram(request, &modelLights);
        QCOMPARE(report.exitStatus(), int(ExitConflict));
        QCOMPARE(report.conflicts, 1);
        QList<std::pair<qint64, QString>> conflicts;
        for (const CrossingMonitor::Event& e : report.events)
            if (e.isConflict)
                conflicts.append({e.ms, FromCore(core::ConflictText(e.conflict))});
        QCOMPARE(conflicts, (QList<std::pair<qint64, QString>>{{120, Both}}));
        // Output 6 came on with A's green still on: the model had it dark then.
        QCOMPARE(report.differsMs, qint64(120));
        QCOMPARE(report.record.row(5).size(), 3);            // dark, on, and off at the end
        QCOMPARE(report.record.lengthMs(0), report.endedMs); // finished: the reading is not used
        QVERIFY(report.errorLines().empty());
        // The report and what zekosim --check prints of it agree.
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        PrintCheck(report, outStream, errStream);
        QVERIFY(out.contains(TimeColumn(120) + QStringLiteral(" 危ない！ ") + Both));
        QVERIFY(out.endsWith(SummaryLine(1, report.endedMs) + QLatin1Char('\n')));

        request.file = bad;
        const CheckReport unrunnable = CheckProgram(request, &modelLights);
        QCOMPARE(unrunnable.exitStatus(), int(ExitBadInput));
        QList<int> numbers;
        for (const CheckReport::Unrunnable& u : unrunnable.unrunnable)
            numbers.append(u.number);
        QCOMPARE(numbers, (QList<int>{2, 3}));
        QVERIFY(unrunnable.events.empty()); // nothing ran
        QCOMPARE(unrunnable.differsMs, qint64(-1));
        QVERIFY(FromCore(unrunnable.reason()).startsWith(QStringLiteral("2 行目「hello」: ")));
    }

    // ZEKO_DATA_FOLDER is the main window's hand-off: a folder it names is used only when it
    // is a class folder of ours. Any other folder is passed over and the my-commands are
    // looked for beside the program, so a caller cannot make the tool run a file of its choice.
    void handedFolder_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("used");
        QTest::newRow("a folder with a planted mark") << "marked" << false;
        QTest::newRow("under the data folder beside the tool") << "data" << true;
        QTest::newRow("under the user's own data folder") << "user" << true;
        QTest::newRow("a foreign folder") << "foreign" << false;
        QTest::newRow("a link to a foreign folder") << "link" << false;
    }
    void handedFolder() {
        QFETCH(QString, kind);
        QFETCH(bool, used);
        Folders f;
        using namespace Line;
        // The folder holds a "passwd" that would light output 8 if it were ever run.
        QTemporaryDir inData(BuildPath(QStringLiteral("data/simcheck-XXXXXX")));
        QVERIFY(inData.isValid());
        const QString folder = kind == QLatin1String("data")   ? inData.path()
                               : kind == QLatin1String("user") ? f.cls(QString())
                                                               : f.foreign(QString());
        WriteProgram(QDir(folder).filePath(QStringLiteral("passwd")), {on(8), time(1)});
        QString handed = folder;
        // The mark an earlier build took for proof, which anyone can write anywhere.
        if (kind == QLatin1String("marked"))
            QVERIFY(QFile(QDir(folder).filePath(QStringLiteral(".zeko-class")))
                        .open(QIODevice::WriteOnly));
        if (kind == QLatin1String("link")) {
            handed = f.app(QStringLiteral("link"));
            QVERIFY(QFile::link(folder, handed));
        }
        WriteProgram(f.app(QStringLiteral("prog.zkw")), {on(1), my(QStringLiteral("passwd"))});

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZEKO_DATA_FOLDER"), handed);
        env.insert(QStringLiteral("XDG_DATA_HOME"), f.userData());
        p.setProcessEnvironment(env);
        p.start(
            BuildPath(QStringLiteral("zekosim")),
            {QStringLiteral("--check"), QStringLiteral("10"), f.app(QStringLiteral("prog.zkw"))});
        QVERIFY(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QCOMPARE(out.contains(QStringLiteral("信号 10000001")), used);
        QCOMPARE(p.exitCode(), used ? int(ExitNoConflict) : int(ExitBadInput));
        if (!used)
            QVERIFY(QString::fromUtf8(p.readAllStandardError())
                        .contains(QStringLiteral("ファイルが見つかりません。")));
    }

    // The options in Japanese, the parser's own headings included.
    void help() {
        QProcess p;
        p.start(BuildPath(QStringLiteral("zekosim")), {QStringLiteral("--help")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        for (const QString& part : {QStringLiteral("使い方:"), QStringLiteral("オプション:"),
                                    QStringLiteral("--check"), QStringLiteral("--press")})
            QVERIFY2(out.contains(part), qPrintable(out));
        for (const QString& english : {QStringLiteral("Usage"), QStringLiteral("Options"),
                                       QStringLiteral("Displays"), QStringLiteral("Arguments")})
            QVERIFY2(!out.contains(english), qPrintable(out));
    }

    // The built tool, as a teacher runs it in a terminal.
    void commandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("lastLine");
        QTest::newRow("sample") << QStringList{"--check", "120", "REI7.zkw"} << 0
                                << "結果 問題なし (120.0 秒)";
        QTest::newRow("sample with presses")
            << QStringList{"--check", "60", "REI7.zkw", "--press", "2,3"} << 0
            << "結果 問題なし (60.0 秒)";
        QTest::newRow("missing file") << QStringList{"--check", "10", "nothing.zkw"} << 2 << "";
        QTest::newRow("no file") << QStringList{"--check", "10"} << 2 << "";
        QTest::newRow("unknown option") << QStringList{"--fast", "REI7.zkw"} << 2 << "";
    }
    void commandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, lastLine);
        QProcess p;
        p.setWorkingDirectory(SourcePath(QStringLiteral("data")));
        p.start(BuildPath(QStringLiteral("zekosim")), arguments);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), status);
        const QStringList out =
            QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        if (lastLine.isEmpty())
            QVERIFY(!p.readAllStandardError().isEmpty());
        else
            QCOMPARE(out.value(out.size() - 1), lastLine);
    }
};

QTEST_GUILESS_MAIN(tst_simcheck)
#include "tst_simcheck.moc"
