/*
 * Serves the terminal form's grading commands. GradingTable formats each pupil's newest version in
 * the order names() gives. RunGradingCommand splits a typed line into a lowercase command word and
 * an unquoted rest, and handles "help", "check" and "list". For any other line it returns false,
 * so the caller can pass the line on to the console. "check" and "list" each wait up to a minute
 * for checks still running before they read any results.
 */
#include "tools/grading/GradingCommands.h"
#include "network/net/ClassroomConsole.h"
#include "tools/grading/ClassGrades.h"
#include <QFileInfo>
#include <QSaveFile>

namespace {

// How long "check" waits for the checks still running.
constexpr int CheckWaitMs = 60000;

// Trims the text, then removes one pair of double quotes only when both ends carry one. For
// example, "my list.csv" with its quotes becomes my list.csv, while a lone quote stays as it is.
QString Unquoted(QString text) {
    text = text.trimmed();
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    return text;
}

} // namespace

QString GradingTable(const ClassGrades& grades) {
    const QStringList keys = grades.names();
    if (keys.isEmpty())
        return QStringLiteral("受信したプログラムはまだありません。");
    // Starts at 2 so the column is at least as wide as the two-character 名前 heading; longer names
    // widen it, and the negative field width pads on the right.
    qsizetype width = 2;
    for (const QString& key : keys)
        width = std::max(width, grades.pupil(key)->name.size());
    QStringList rows{QStringLiteral("時刻      %1  行数  版  結果  ファイル")
                         .arg(QStringLiteral("名前"), -int(width))};
    for (const QString& key : keys) {
        // pupil() is dereferenced unchecked, relying on every key from names() having an entry.
        const ClassGrades::Pupil& p = *grades.pupil(key);
        const ClassGrades::Version& v = p.newest();
        // The line count is padded to 4 characters and the version count to 2; the final
        // two-string arg fills %5 and %6 together, with "-" where the result has no text (no
        // assignment).
        rows.append(QStringLiteral("%1  %2  %3  %4  %5  %6")
                        .arg(v.when.toString(QStringLiteral("HH:mm:ss")))
                        .arg(p.name, -int(width))
                        .arg(v.lines.size(), 4)
                        .arg(p.versions.size(), 2)
                        .arg(p.result.text().isEmpty() ? QStringLiteral("-") : p.result.text(),
                             QFileInfo(v.path).fileName()));
    }
    return rows.join(QLatin1Char('\n'));
}

bool RunGradingCommand(const QString& line, ClassGrades& grades, ClassroomConsole& console,
                       int classNumber, const std::function<void(const QString&)>& print) {
    const QString typed = line.trimmed();
    const qsizetype space = typed.indexOf(QLatin1Char(' '));
    const QString command = (space < 0 ? typed : typed.left(space)).toLower();
    const QString rest = space < 0 ? QString() : Unquoted(typed.mid(space + 1));
    // The console's own help is printed first and these two lines after it; returning true keeps
    // the caller from running the console's help a second time.
    if (command == u"help" || command == u"?") {
        console.execute(typed);
        print(
            QStringLiteral("  check                    受信したプログラムを生徒ごとに確かめた結果を"
                           "表示する\n"
                           "  list ファイル.csv        一覧を CSV に書く（成績表用）"));
        return true;
    }
    if (command == u"check") {
        // Even after a timeout the table is printed, with "確認中" or older results for the checks
        // still out.
        if (!grades.waitForChecks(CheckWaitMs))
            print(QStringLiteral("まだ確かめ終わっていないプログラムがあります。"));
        if (!grades.modelProblem().isEmpty())
            print(QStringLiteral("お手本のプログラムを使えません: ") + grades.modelProblem());
        print(GradingTable(grades));
        return true;
    }
    if (command == u"list") {
        if (rest.isEmpty()) {
            print(QStringLiteral("ファイルを指定してください: list ファイル.csv"));
            return true;
        }
        // The wait's result is ignored here: the file is written with whatever results have come
        // back.
        grades.waitForChecks(CheckWaitMs);
        const QByteArray bytes =
            grades.csv(ClassroomConsole::ClassName(classNumber), console.presentByKey()) +
            grades.assignmentCsv();
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves an existing file untouched.
        QSaveFile file(rest);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            print(QStringLiteral("%1 に書き込めません。").arg(rest));
        else
            print(QStringLiteral("一覧を %1 に保存しました。").arg(rest));
        return true;
    }
    return false;
}
