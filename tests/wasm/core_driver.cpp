// Drives the core's entry points natively, exactly as tests/wasm/core_module.mjs drives the
// WebAssembly module under node, and prints what they answer in the same form; the test
// compares the two prints. With --programs it prints the table it walks, as JSON, for node.
#include "core/wasm/Module.h"
#include "model/Cp932.h"
#include "model/ProgramFile.h"
#include "tests/TimingPrograms.h"
#include "tests/classroom/GradingPrograms.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

struct Case {
    QString name;
    QByteArray bytes; // the program file
    QList<int> pressesMs;
    int runMs = 0;
};

// The shared timing table, the check's hand-ins and files a hand may have damaged.
QList<Case> Cases() {
    QList<Case> cases;
    for (const TimingProgram& p : TimingPrograms())
        cases.append(
            {QString::fromUtf8(p.name), *EncodeCp932(ProgramText(p.lines)), p.pressesMs, p.runMs});
    for (const GradingProgram& p : GradingPrograms())
        cases.append({QString::fromUtf8(p.kind), *EncodeCp932(ProgramText(p.lines)), {}, 120000});
    cases.append({QStringLiteral("damaged bytes"),
                  QByteArray("A\x81\r\n\x80\xa0\xfd\xff\r\nx\x85\x40y\r\na\x1a\x1c\x7f\\~\r\n") +
                      *EncodeCp932(QStringLiteral("ｶｳﾝﾀ 3 回 飛べ  1 行へ\r\n")),
                  {},
                  1000});
    cases.append({QStringLiteral("comment lines and a jump beyond the end"),
                  *EncodeCp932(QStringLiteral("出力  1  ON\r\n; a note\r\n飛べ  9 行へ\r\n")),
                  {},
                  1000});
    cases.append({QStringLiteral("binary file"), QByteArray("\x89PNG\r\n\0\0", 8), {}, 1000});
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

} // namespace

int main(int argc, char** argv) {
    const QList<Case> cases = Cases();
    if (argc > 1 && QByteArray(argv[1]) == "--programs") {
        QJsonArray table;
        for (const Case& c : cases) {
            QJsonArray presses;
            for (int ms : c.pressesMs)
                presses.append(ms);
            table.append(QJsonObject{{"name", c.name},
                                     {"bytes", QString::fromLatin1(c.bytes.toHex())},
                                     {"presses", presses},
                                     {"runMs", c.runMs}});
        }
        std::fputs(QJsonDocument(table).toJson(QJsonDocument::Compact).constData(), stdout);
        return 0;
    }
    for (const Case& c : cases)
        Dump(c);
    return 0;
}
