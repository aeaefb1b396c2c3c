/*
 * Keeps each submitting pupil's hand-in versions and checks the newest one against the current
 * assignment on a thread pool. add, loadFolder and setAssignment all lead to check. check marks
 * the pupil as checking and starts a job that runs CheckHandIn with copies of the assignment and
 * the model run, then posts the result back to this object's thread. generation_ and the version
 * count let a late result be dropped when the assignment or folder changed or a newer version
 * arrived. checking_ counts the outstanding jobs for waitForChecks, and csv and assignmentCsv turn
 * the state into rows for export.
 */
#include "tools/grading/ClassGrades.h"
#include "network/net/ProgramArchive.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <sys/resource.h>
#include <tuple>
#include <unistd.h>

// A check gives way to the window: it runs at a lower priority, and one core is left over
// where there are several.
static void LowerThisThread() {
#ifdef Q_OS_LINUX
    // thread_local, so each pool thread lowers its own priority, by its thread id, only once.
    thread_local bool lowered = false;
    if (!lowered)
        ::setpriority(PRIO_PROCESS, ::gettid(), 10);
    lowered = true;
#endif
}

ClassGrades::ClassGrades(QObject* parent) : QObject(parent), model_(std::make_shared<ModelRun>()) {
    // One core is left for the window: 8 ideal threads give 7 workers, and a single core still
    // gets 1.
    pool_.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
}

ClassGrades::~ClassGrades() {
    // Queued jobs are dropped and running ones awaited before the members go, since each job holds
    // this.
    pool_.clear();
    pool_.waitForDone();
}

void ClassGrades::setAssignment(const Assignment& assignment) {
    // Jobs not yet started are dropped; running ones finish, but the new generation makes their
    // results be ignored.
    pool_.clear();
    assignment_ = assignment;
    // Each new job captures this model_ pointer; jobs already running keep the one they captured.
    model_ = RunModel(assignment);
    ++generation_;
    // checking_ restarts at zero, and because a stale result returns before decrementing it, it
    // counts only the new generation's jobs.
    checking_ = 0;
    for (Pupil& p : pupils_)
        check(p);
}

const RosterPupil* ClassGrades::onRoster(const QString& key) const {
    return roster_ ? roster_->byLogin(key) : nullptr;
}

void ClassGrades::setRoster(const std::optional<Roster>& roster) {
    roster_ = roster;
    for (Pupil& p : pupils_) {
        const RosterPupil* r = onRoster(p.key);
        // A pupil who is off the roster loses its number but keeps the last name it had.
        p.number = r ? r->number : 0;
        if (r)
            p.name = r->name;
    }
}

void ClassGrades::add(const QDateTime& when, const QString& key, const QString& name,
                      const QStringList& lines, const QString& path) {
    // operator[] creates the pupil on its first hand-in.
    Pupil& p = pupils_[key];
    const RosterPupil* r = onRoster(key);
    p.key = key;
    p.name = r ? r->name : name;
    p.number = r ? r->number : 0;
    p.versions.append({when, path, lines});
    order_.removeOne(key);
    // order_ lists the most recent submitter first, with no duplicates.
    order_.prepend(key);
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
    // Only the last 1000 files by name are read: of 1200 files, the 201st onward are kept.
    constexpr int Kept = 1000;
    if (files.size() > Kept)
        files = files.mid(files.size() - Kept);
    for (const QString& file : std::as_const(files)) {
        const std::optional<ProgramArchive::Kept> kept = ProgramArchive::ParseFileName(file);
        QStringList lines;
        QString error;
        // Files whose names do not parse or whose lines cannot be read are skipped without a
        // message.
        if (!kept || !ReadProgramLines(dir.filePath(file), &lines, &error))
            continue;
        // The key serves as the display name unless the roster gives one.
        add(kept->when, kept->key, kept->key, lines, dir.filePath(file));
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
    const QString name = pupil.key;
    const QString path = pupil.newest().path;
    const int generation = generation_;
    // The version count at start identifies this run. If another version arrives first, the count
    // differs and this result is discarded in favour of the newer check.
    const qsizetype version = pupil.versions.size();
    // The assignment and model are captured by value, so a later setAssignment cannot change them
    // under a running job.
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
                // A pupil who is gone or has a newer version keeps the state its newer check set;
                // checking_ has already dropped by one for this finished job.
                if (p == pupils_.end() || p->versions.size() != version)
                    return;
                p->result = result;
                p->checking = false;
                emit pupilChanged(name);
            },
            Qt::QueuedConnection);
    });
    // Emitted at once, so the row shows its checking state before the result arrives.
    emit pupilChanged(pupil.key);
}

const ClassGrades::Pupil* ClassGrades::pupil(const QString& key) const {
    const auto p = pupils_.constFind(key);
    return p == pupils_.constEnd() ? nullptr : &*p;
}

QStringList ClassGrades::names() const {
    return order_;
}

bool ClassGrades::waitForChecks(int ms) {
    const QDeadlineTimer deadline(ms);
    while (checking_ > 0 && !deadline.hasExpired()) {
        // Results arrive as queued calls, so they are delivered here by hand between waits of at
        // most 50 ms; without an event loop, waiting alone would never lower checking_.
        pool_.waitForDone(int(std::min<qint64>(deadline.remainingTime(), 50)));
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
    return checking_ == 0;
}

QByteArray ClassGrades::csv(const QString& className,
                            const QHash<QString, QString>& present) const {
    struct Row {
        int number = 0;
        QString name;
        QString key;
    };
    // Rows are keyed by login: roster pupils first, then present pupils not on it, then pupils
    // with hand-ins, whose number and name override the earlier entries.
    QHash<QString, Row> rows;
    if (roster_)
        for (const RosterPupil& r : roster_->pupils())
            rows.insert(r.login, {r.number, r.name, r.login});
    for (auto it = present.cbegin(); it != present.cend(); ++it)
        if (!rows.contains(it.key()))
            rows.insert(it.key(), {0, it.value(), it.key()});
    for (const Pupil& p : pupils_)
        rows.insert(p.key, {p.number, p.name, p.key});
    QList<Row> sorted = rows.values();
    // By 出席番号; pupils without one after them, by name.
    std::sort(sorted.begin(), sorted.end(), [](const Row& a, const Row& b) {
        // Numbered rows come first, since false sorts before true, then rows go by number, name
        // and key; numbers 2, 0, 1 sort as 1, 2, then the unnumbered row.
        return std::tuple(a.number == 0, a.number, a.name, a.key) <
               std::tuple(b.number == 0, b.number, b.name, b.key);
    });
    QByteArray out = "\xEF\xBB\xBF";
    out += CsvRow({QStringLiteral("クラス"), QStringLiteral("出席番号"), QStringLiteral("名前"),
                   QStringLiteral("提出時刻"), QStringLiteral("版"), QStringLiteral("行数"),
                   QStringLiteral("結果"), QStringLiteral("ファイル")});
    for (const Row& row : std::as_const(sorted)) {
        const QString number = row.number ? QString::number(row.number) : QString();
        const Pupil* p = pupil(row.key);
        if (!p) {
            // A pupil with no hand-in gets only class, number and name, with the other cells
            // empty.
            out += CsvRow({className, number, row.name, {}, {}, {}, {}, {}});
            continue;
        }
        const Version& v = p->newest();
        out += CsvRow({className, number, row.name,
                       v.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                       QString::number(p->versions.size()), QString::number(v.lines.size()),
                       p->result.text(), QFileInfo(v.path).fileName()});
    }
    return out;
}

QByteArray ClassGrades::assignmentCsv() const {
    const Assignment& a = assignment_;
    // Begins with a line break, leaving a blank line before the assignment rows.
    QByteArray out = "\r\n";
    switch (a.kind) {
    case Assignment::Kind::None:
        // With no assignment there is one row only, without seconds or presses.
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
