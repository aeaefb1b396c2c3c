// Drives the core's entry points natively, exactly as tests/wasm/core_module.mjs drives the
// WebAssembly module under node, and prints what they answer in the same form; the test
// compares the two prints. With --programs it prints the table it walks, as JSON, for node.
//
// Each program is also run through the entry points in virtual time, as the page's timers
// drive it; the runs of the shared timing table must give the output words of the desktop's
// interpreter in virtual time at the same times, or the driver fails.
//
// With --watches and --watch-answers the same for the check's verdict on runs' lights: a table of
// lights written by hand and the lights of programs the native check ran; the native answers
// must also be that check's own.
#include "core/wasm/Module.h"
#include "interpreter/Interpreter.h"
#include "interpreter/PlainPanel.h"
#include "interpreter/Session.h"
#include "interpreter/VirtualClock.h"
#include "model/ChangListBox.h"
#include "model/Cp932.h"
#include "model/ProgramFile.h"
#include "model/ProgramStore.h"
#include "model/ProgramView.h"
#include "platform/core/Messages.h"
#include "platform/core/SimulatedBoard.h"
#include "tests/TimingModel.h"
#include "tests/TimingPrograms.h"
#include "tests/classroom/GradingPrograms.h"
#include "tools/zekosim/Check.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

struct Case {
    QString name;
    QByteArray bytes; // the program file
    QList<int> pressesMs;
    int runMs = 0;
    QList<QPair<QString, QByteArray>> files; // the my-commands it calls: name, file
    const TimingProgram* timing = nullptr;   // a program of the shared timing table
};

// The shared timing table, the check's hand-ins and files a hand may have damaged.
const QList<TimingProgram>& Timing() {
    static const QList<TimingProgram> table = TimingPrograms();
    return table;
}

QList<Case> Cases() {
    QList<Case> cases;
    for (const TimingProgram& p : Timing()) {
        Case c{QString::fromUtf8(p.name),
               *EncodeCp932(ProgramText(p.lines)),
               p.pressesMs,
               p.runMs,
               {},
               &p};
        for (const TimingFile& f : p.myCommands)
            c.files.append({f.name, *EncodeCp932(ProgramText(f.lines))});
        cases.append(c);
    }
    for (const GradingProgram& p : GradingPrograms())
        cases.append({QString::fromUtf8(p.kind),
                      *EncodeCp932(ProgramText(p.lines)),
                      {},
                      120000,
                      {},
                      nullptr});
    cases.append({QStringLiteral("damaged bytes"),
                  QByteArray("A\x81\r\n\x80\xa0\xfd\xff\r\nx\x85\x40y\r\na\x1a\x1c\x7f\\~\r\n") +
                      *EncodeCp932(QStringLiteral("ｶｳﾝﾀ 3 回 飛べ  1 行へ\r\n")),
                  {},
                  1000,
                  {},
                  nullptr});
    cases.append({QStringLiteral("comment lines and a jump beyond the end"),
                  *EncodeCp932(QStringLiteral("出力  1  ON\r\n; a note\r\n飛べ  9 行へ\r\n")),
                  {},
                  1000,
                  {},
                  nullptr});
    cases.append(
        {QStringLiteral("binary file"), QByteArray("\x89PNG\r\n\0\0", 8), {}, 1000, {}, nullptr});
    return cases;
}

QString Result() {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(zk_result()),
                              qsizetype(zk_result_size() / 2));
}

QString ResultHex() {
    return QString::fromLatin1(QByteArray(zk_result(), qsizetype(zk_result_size())).toHex());
}

void Print(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
}

void Dump(const Case& c) {
    Print(QStringLiteral("== %1\n").arg(c.name));
    const int loaded = zk_load_file(c.bytes.constData(), size_t(c.bytes.size()));
    Print(QStringLiteral("load %1 %2\n").arg(loaded).arg(loaded < 0 ? Result() : QString()));
    if (loaded < 0)
        return;
    const int lines = zk_lines();
    Print(QStringLiteral("lines %1\n%2").arg(lines).arg(Result()));
    const int selected = zk_rows(0);
    Print(QStringLiteral("rows %1\n%2").arg(selected).arg(Result()));
    for (int i = 0; i < lines; ++i)
        if (zk_unrunnable(i))
            Print(QStringLiteral("unrunnable %1 %2\n").arg(i + 1).arg(Result()));
    const int board = zk_board_image();
    Print(QStringLiteral("board %1 %2\n").arg(board).arg(board ? Result() : ResultHex()));
    for (int loopSymbols = 0; loopSymbols <= 1; ++loopSymbols) {
        const int boxes = zk_flowchart(loopSymbols);
        Print(QStringLiteral("flowchart %1 %2\n%3").arg(loopSymbols).arg(boxes).arg(Result()));
    }
    const int saved = zk_save_file();
    Print(QStringLiteral("save %1 %2\n").arg(saved).arg(saved ? QString() : ResultHex()));
    // A pupil's edits: a line picked from the choice list, an insert, a modify and a delete.
    const int choices = zk_choices(301, 15);
    Print(QStringLiteral("choices %1\n%2").arg(choices).arg(Result()));
    const std::u16string picked = u"出力  1  ON";
    const int placed = zk_place_line(picked.data(), picked.size());
    Print(QStringLiteral("place %1 %2\n").arg(placed).arg(placed ? Result() : QString()));
    const int inserted = zk_insert_line(0);
    Print(QStringLiteral("insert %1 %2\n").arg(inserted).arg(inserted == 1 ? Result() : QString()));
    Print(QStringLiteral("modify %1\n").arg(zk_modify_line(1)));
    Print(QStringLiteral("delete %1\n").arg(zk_delete_line(lines - 1)));
    const int edited = zk_rows(0);
    Print(QStringLiteral("rows %1\n%2").arg(edited).arg(Result()));
}

using Change = TimingChange;
const auto Show = ShowTimeline;

// The desktop's model with the program's my-commands written beside it.
QList<Change> Model(const TimingProgram& program) {
    QTemporaryDir folder;
    if (!WriteTimingFiles(program, folder.path()))
        return {{-1, -1}};
    return TimingModel(program, folder.path());
}

// The run through the entry points, stepped at the moments it asks for, the input switched and
// the stop given at the table's times: what each step answers, with its time, then the end.
// The output word's changes before the end of the watched time go to seen.
void DumpRun(const Case& c, QList<Change>& seen) {
    for (const auto& [name, bytes] : c.files) {
        const std::u16string n = name.toStdU16String();
        zk_run_file(n.data(), n.size(), bytes.constData(), size_t(bytes.size()));
    }
    const auto pressed = [&c](int ms) {
        for (int at : c.pressesMs)
            if (ms >= at && ms < at + TimingPressMs)
                return true;
        return false;
    };
    const auto answered = [&seen, &c](int ms) {
        const QString changes = Result();
        for (const QString& line : changes.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            Print(QStringLiteral("%1 %2\n").arg(ms).arg(line));
            if (line.startsWith(QStringLiteral("outputs ")) && ms < c.runMs)
                seen.append({ms, line.mid(8).toInt()});
        }
    };
    int now = 0;
    int next = zk_run_start(0);
    answered(now);
    bool stopped = false;
    while (next >= 0 && now < c.runMs + 60000) {
        // The next moment: the run's own, the input switching, or the stop.
        int at = now + next;
        for (int press : c.pressesMs)
            for (int edge : {press, press + TimingPressMs})
                if (edge > now && edge < at)
                    at = edge;
        if (!stopped && c.runMs < at)
            at = c.runMs;
        now = at;
        if (!stopped && now >= c.runMs) {
            zk_run_stop();
            stopped = true;
        }
        next = zk_run_step(quint32(now), pressed(now) ? 1 : 0);
        answered(now);
    }
    Print(QStringLiteral("end %1 %2\n").arg(now).arg(next));
}

} // namespace

// The check's verdict on the lights of one run: what its outputs did, the button, the model.
struct Watch {
    QString name;
    LightsRecord writes;
    QList<int> pressesMs;
    std::optional<LightsRecord> model;
    int limitMs = 0;
    std::optional<CheckReport> native; // the native check's own report of a program's run
};

// Words of the crossing's lights: 1 A red, 2 A yellow, 4 A green, 8 B red, 16 B yellow,
// 32 B green, 64 pedestrians red, 128 pedestrians green.
QList<Watch> Watches(const QString& folder) {
    const LightsRecord safe{{0, 4 | 8 | 64},     {3000, 2 | 8 | 64},  {4000, 1 | 8 | 64},
                            {5000, 1 | 32 | 64}, {8000, 1 | 16 | 64}, {9000, 1 | 8 | 128},
                            {12000, 1 | 8 | 64}};
    QList<Watch> watches{
        {QStringLiteral("a safe cycle"), safe, {}, {}, 15000, {}},
        {QStringLiteral("both roads going, lasting, then again"),
         {{0, 4 | 32}, {500, 4 | 32 | 64}, {1000, 1 | 8}, {1500, 2 | 16}},
         {},
         {},
         3000,
         {}},
        {QStringLiteral("walk on a car's green with two colours on two heads"),
         {{0, 1 | 4 | 64 | 128}, {700, 1 | 8 | 64}},
         {},
         {},
         1000,
         {}},
        {QStringLiteral("writes that change nothing and a write at the time"),
         {{0, 1}, {0, 1}, {100, 1}, {2000, 4 | 32}},
         {},
         {},
         2000,
         {}},
        {QStringLiteral("the model's own lights"), safe, {}, safe, 15000, {}},
        {QStringLiteral("an instant off counts as its last change"),
         {{0, 1}, {500, 0}, {500, 1}, {1000, 0}},
         {},
         LightsRecord{{0, 1}, {1000, 0}},
         5000,
         {}},
        {QStringLiteral("a model that changes later"),
         safe,
         {},
         LightsRecord{{0, 4 | 8 | 64}, {3500, 2 | 8 | 64}},
         15000,
         {}},
        {QStringLiteral("presses that overlap, and one after the time"),
         {{0, 1}},
         {1000, 1200, 1700, 5000},
         {},
         3000,
         {}},
        {QStringLiteral("nothing written, against a model that is dark"),
         {},
         {},
         LightsRecord{},
         1000,
         {}},
    };
    // Programs the native check runs: the class's hand-ins against the model, and the timing
    // table's programs with their presses.
    const auto check = [&folder](const QString& name, const QStringList& lines, QList<int> presses,
                                 int ms, const LightsRecord* model) -> std::optional<CheckReport> {
        CheckRequest request;
        request.ms = ms;
        request.file = folder + QStringLiteral("/%1.zkw").arg(name);
        for (int at : presses)
            request.pressesMs.append(at);
        if (!WriteNewProgramText(request.file, ProgramText(lines)))
            return std::nullopt;
        CheckReport report = CheckProgram(request, model);
        if (!report.ran())
            return std::nullopt;
        return report;
    };
    const std::optional<CheckReport> modelRun =
        check(QStringLiteral("model"), GradingModel(), {}, 120000, nullptr);
    if (!modelRun) {
        std::fputs("the model crossing does not run natively\n", stderr);
        std::exit(1);
    }
    const LightsRecord model = modelRun->lights();
    int n = 0;
    for (const GradingProgram& p : GradingPrograms())
        if (std::optional<CheckReport> report =
                check(QString::number(++n), p.lines, {}, 120000, &model))
            watches.append(
                {QString::fromUtf8(p.kind), report->lights(), {}, model, 120000, report});
    for (const TimingProgram& p : TimingPrograms())
        if (p.myCommands.isEmpty())
            if (std::optional<CheckReport> report =
                    check(QString::number(++n), p.lines, p.pressesMs, p.runMs, nullptr))
                watches.append({QString::fromUtf8(p.name),
                                report->lights(),
                                p.pressesMs,
                                {},
                                p.runMs,
                                report});
    return watches;
}

QJsonArray Numbers(const LightsRecord& lights) {
    QJsonArray numbers;
    for (const auto& [ms, word] : lights)
        numbers << qint64(ms) << int(word);
    return numbers;
}

std::vector<std::int32_t> Pairs(const LightsRecord& lights) {
    std::vector<std::int32_t> numbers;
    for (const auto& [ms, word] : lights)
        numbers.insert(numbers.end(), {std::int32_t(ms), std::int32_t(word)});
    return numbers;
}

// The module's answer as the native check would give it: the same changes and conflicts with
// their times, the same count and the same first difference. (The button's row is not compared:
// the run takes a press in when it next lets events in, the verdict at the time it is given.)
QString CheckLines(const CheckReport& report) {
    QStringList lines;
    for (const CrossingMonitor::Event& e : report.events)
        lines << (e.isConflict ? QStringLiteral("conflict %1 %2 %3")
                                     .arg(e.ms)
                                     .arg(int(e.conflict))
                                     .arg(FromCore(core::ConflictText(e.conflict)))
                               : QStringLiteral("light %1 %2")
                                     .arg(e.ms)
                                     .arg(FromCore(core::LightBits(e.word))));
    lines << QStringLiteral("differs %1").arg(report.differsMs);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

int DumpWatches(const QList<Watch>& watches) {
    for (const Watch& w : watches) {
        const std::vector<std::int32_t> writes = Pairs(w.writes);
        const std::vector<std::int32_t> presses(w.pressesMs.begin(), w.pressesMs.end());
        const std::vector<std::int32_t> model = Pairs(w.model.value_or(LightsRecord{}));
        const int conflicts = zk_watch_lights(writes.data(), int(w.writes.size()), presses.data(),
                                              int(presses.size()), model.data(),
                                              w.model ? int(w.model->size()) : -1, w.limitMs);
        Print(QStringLiteral("== %1\nwatch %2\n%3").arg(w.name).arg(conflicts).arg(Result()));
        if (w.native &&
            (conflicts != w.native->conflicts || !Result().startsWith(CheckLines(*w.native)))) {
            std::fprintf(stderr, "%s: the verdict on the lights is not the check's own:\n%s",
                         qPrintable(w.name), qPrintable(CheckLines(*w.native)));
            return 1;
        }
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc > 1 &&
        (QByteArray(argv[1]) == "--watches" || QByteArray(argv[1]) == "--watch-answers")) {
        QTemporaryDir folder;
        const QList<Watch> watches = Watches(folder.path());
        if (QByteArray(argv[1]) == "--watch-answers")
            return DumpWatches(watches);
        QJsonArray table;
        for (const Watch& w : watches) {
            QJsonArray presses;
            for (int ms : w.pressesMs)
                presses.append(ms);
            table.append(
                QJsonObject{{"name", w.name},
                            {"writes", Numbers(w.writes)},
                            {"presses", presses},
                            {"model", w.model ? QJsonValue(Numbers(*w.model)) : QJsonValue()},
                            {"limitMs", w.limitMs}});
        }
        std::fputs(QJsonDocument(table).toJson(QJsonDocument::Compact).constData(), stdout);
        return 0;
    }
    const QList<Case> cases = Cases();
    if (argc > 1 && QByteArray(argv[1]) == "--programs") {
        QJsonArray table;
        for (const Case& c : cases) {
            QJsonArray presses;
            for (int ms : c.pressesMs)
                presses.append(ms);
            QJsonArray files;
            for (const auto& [name, bytes] : c.files)
                files.append(
                    QJsonObject{{"name", name}, {"bytes", QString::fromLatin1(bytes.toHex())}});
            table.append(QJsonObject{{"name", c.name},
                                     {"bytes", QString::fromLatin1(c.bytes.toHex())},
                                     {"presses", presses},
                                     {"runMs", c.runMs},
                                     {"files", files},
                                     {"pressMs", TimingPressMs}});
        }
        std::fputs(QJsonDocument(table).toJson(QJsonDocument::Compact).constData(), stdout);
        return 0;
    }
    int failed = 0;
    for (const Case& c : cases) {
        Dump(c);
        if (zk_load_file(c.bytes.constData(), size_t(c.bytes.size())) < 0)
            continue;
        QList<Change> seen;
        DumpRun(c, seen);
        if (!c.timing)
            continue;
        // The interpreter's words, and where the table has them, the ones worked out by hand.
        const QList<Change> model = Model(*c.timing);
        const QString expected = QString::fromUtf8(c.timing->expected);
        if (Show(seen) != Show(model) || (!expected.isEmpty() && Show(seen) != expected)) {
            std::fprintf(
                stderr,
                "%s: the run through the entry points differs from the "
                "interpreter or the table\n  entry points: %s\n  interpreter:  %s\n  table:        "
                "%s\n",
                c.timing->name, qPrintable(Show(seen)), qPrintable(Show(model)),
                c.timing->expected ? c.timing->expected : "-");
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
