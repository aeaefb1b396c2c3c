#include "tools/grading/ClassGrades.h"
#include "network/net/ProgramArchive.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A field as a spreadsheet reads it: quoted when it holds a comma, a quote or a line end, and
// never taken for a formula (a name of "=…" stays text).
QByteArray CsvField(QString text) {
    static const QString formula = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && formula.contains(text.front()))
        text.prepend(QLatin1Char('\''));
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
        text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        text = QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
               QLatin1Char('"');
    return text.toUtf8();
}

QByteArray CsvRow(const QStringList& fields) {
    QByteArrayList row;
    for (const QString& f : fields)
        row.append(CsvField(f));
    return row.join(',') + "\r\n";
}

} // namespace

// A check gives way to the window: it runs at a lower priority, and one core is left over
// where there are several.
static void LowerThisThread() {
#ifdef Q_OS_LINUX
    thread_local bool lowered = false;
    if (!lowered)
        ::setpriority(PRIO_PROCESS, ::gettid(), 10);
    lowered = true;
#endif
}

ClassGrades::ClassGrades(QObject* parent) : QObject(parent), model_(std::make_shared<ModelRun>()) {
    pool_.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
}

ClassGrades::~ClassGrades() {
    pool_.clear();
    pool_.waitForDone();
}

void ClassGrades::setAssignment(const Assignment& assignment) {
    pool_.clear();
    assignment_ = assignment;
    model_ = RunModel(assignment);
    ++generation_;
    checking_ = 0;
    for (Pupil& p : pupils_)
        check(p);
}

void ClassGrades::add(const QDateTime& when, const QString& name, const QStringList& lines,
                      const QString& path) {
    Pupil& p = pupils_[name];
    p.name = name;
    p.versions.append({when, path, lines});
    order_.removeOne(name);
    order_.prepend(name);
    check(p);
}

void ClassGrades::loadFolder(const QString& folder) {
    pool_.clear();
    ++generation_;
    checking_ = 0;
    pupils_.clear();
    order_.clear();
    const QDir dir(folder);
    QStringList files = dir.entryList({QStringLiteral("*.zkw")}, QDir::Files, QDir::Name);
    constexpr int Kept = 1000;
    if (files.size() > Kept)
        files = files.mid(files.size() - Kept);
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{8}-[0-9]{6})_(.*?)(-[0-9]+)?\\.zkw$"));
    for (const QString& file : std::as_const(files)) {
        const auto m = pattern.match(file);
        QStringList lines;
        QString error;
        if (!m.hasMatch() || !ReadProgramLines(dir.filePath(file), &lines, &error))
            continue;
        add(QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd-HHmmss")), m.captured(2),
            lines, dir.filePath(file));
    }
}

// The newest version goes to the pool; its result is taken only if it is still the newest
// under the same assignment when it comes back.
void ClassGrades::check(Pupil& pupil) {
    pupil.result = {};
    // With no assignment the row only loses its old result; the run is for the pictures.
    if (assignment_.kind != Assignment::Kind::None)
        pupil.result.kind = HandInResult::Kind::Checking;
    pupil.checking = true;
    ++checking_;
    const QString name = pupil.name;
    const QString path = pupil.newest().path;
    const int generation = generation_;
    const qsizetype version = pupil.versions.size();
    pool_.start([this, name, path, generation, version, assignment = assignment_, model = model_] {
        LowerThisThread();
        const HandInResult result = CheckHandIn(assignment, model.get(), path);
        QMetaObject::invokeMethod(
            this,
            [this, name, generation, version, result] {
                if (generation != generation_)
                    return;
                --checking_;
                const auto p = pupils_.find(name);
                if (p == pupils_.end() || p->versions.size() != version)
                    return;
                p->result = result;
                p->checking = false;
                emit pupilChanged(name);
            },
            Qt::QueuedConnection);
    });
    emit pupilChanged(pupil.name);
}

const ClassGrades::Pupil* ClassGrades::pupil(const QString& name) const {
    const auto p = pupils_.constFind(name);
    return p == pupils_.constEnd() ? nullptr : &*p;
}

QStringList ClassGrades::names() const {
    return order_;
}

bool ClassGrades::waitForChecks(int ms) {
    const QDeadlineTimer deadline(ms);
    while (checking_ > 0 && !deadline.hasExpired()) {
        pool_.waitForDone(int(std::min<qint64>(deadline.remainingTime(), 50)));
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
    return checking_ == 0;
}

QByteArray ClassGrades::csv(const QString& className, const QStringList& present) const {
    QStringList everyone = pupils_.keys() + present;
    everyone.removeDuplicates();
    everyone.sort();
    QByteArray out = "\xEF\xBB\xBF";
    out += CsvRow({QStringLiteral("クラス"), QStringLiteral("名前"), QStringLiteral("提出時刻"),
                   QStringLiteral("版"), QStringLiteral("行数"), QStringLiteral("結果"),
                   QStringLiteral("ファイル")});
    for (const QString& name : std::as_const(everyone)) {
        const Pupil* p = pupil(name);
        if (!p) {
            out += CsvRow({className, name, {}, {}, {}, {}, {}});
            continue;
        }
        const Version& v = p->newest();
        out += CsvRow({className, name, v.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                       QString::number(p->versions.size()), QString::number(v.lines.size()),
                       p->result.text(), QFileInfo(v.path).fileName()});
    }
    return out;
}

QByteArray ClassGrades::assignmentCsv() const {
    const Assignment& a = assignment_;
    QByteArray out = "\r\n";
    switch (a.kind) {
    case Assignment::Kind::None:
        return out + CsvRow({QStringLiteral("課題"), QStringLiteral("課題なし")});
    case Assignment::Kind::Crossing:
        out += CsvRow({QStringLiteral("課題"), QStringLiteral("交差点信号機")});
        break;
    case Assignment::Kind::Compare:
        out += CsvRow({QStringLiteral("課題"), QStringLiteral("時間で比べる")});
        out += CsvRow({QStringLiteral("お手本"), QFileInfo(a.model).fileName()});
        break;
    }
    QStringList presses;
    for (qint64 ms : a.pressesMs)
        presses.append(QString::number(double(ms) / 1000.0));
    out += CsvRow({QStringLiteral("秒数"), QString::number(double(a.ms) / 1000.0)});
    out += CsvRow({QStringLiteral("押しボタン（秒）"), presses.join(QLatin1Char(','))});
    return out;
}
