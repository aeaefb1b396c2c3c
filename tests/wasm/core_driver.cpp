// Drives the core's entry points natively, exactly as tests/wasm/core_module.mjs drives the
// WebAssembly module under node, and prints what they answer in the same form; the test
// compares the two prints. With --programs it prints the table it walks, as JSON, for node.
//
// Each program is also run through the entry points in virtual time, as the page's timers
// drive it; the runs of the shared timing table must give the output words of the desktop's
// interpreter in virtual time at the same times, or the driver fails.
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
#include "tests/TimingPrograms.h"
#include "tests/classroom/GradingPrograms.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>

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

struct Change {
    int ms;
    int word;
};

QString Show(const QList<Change>& changes) {
    QStringList parts;
    for (const Change& c : changes)
        parts.append(QStringLiteral("%1:%2").arg(c.ms).arg(c.word));
    return parts.join(QLatin1Char(' '));
}

// The desktop's interpreter in virtual time, with the polling pump of the check: the output
// word's changes before the end of the watched time.
QList<Change> Model(const TimingProgram& program) {
    QTemporaryDir folder;
    Session session;
    session.DataFolder = folder.path();
    if (!WriteTimingFiles(program, folder.path()))
        return {{-1, -1}};
    ProgramStore store;
    MemoryView view;
    PlainPanel panel(session);
    SimulatedBoard board;
    VirtualClock clock;
    ScriptedPump pump(clock);
    RecordingMessages messages;
    Interpreter interp(session, store, view, panel, board, clock, pump, messages);
    store.setEntries(program.lines);
    interp.ChangListBox();
    for (int at : program.pressesMs) {
        pump.at(at, [&board] { board.setInput(true); });
        pump.at(at + TimingPressMs, [&board] { board.setInput(false); });
    }
    pump.at(program.runMs, [&panel] { panel.resetPanel(true); });
    QList<Change> out;
    board.onOutput = [&](quint16, quint16 value) {
        if (out.isEmpty() ? value != 0 : value != out.last().word)
            out.append({pump.elapsed(), value});
    };
    interp.StartRun();
    while (!out.isEmpty() && out.last().ms >= program.runMs)
        out.removeLast();
    return out;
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

int main(int argc, char** argv) {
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
