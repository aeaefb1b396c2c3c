#pragma once
#include "network/net/Roster.h"
#include "tools/grading/HandInCheck.h"
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <memory>

// The hand-ins of one class, one entry per pupil with every version kept, and the check of each
// pupil's newest version against the assignment. Checks run in a pool of threads of their own;
// their results come back in this object's thread, so a window stays free while forty
// hand-ins are checked.
class ClassGrades : public QObject {
    Q_OBJECT
public:
    struct Version {
        QDateTime when;
        QString path; // "" when it could not be kept
        QStringList lines;
    };
    // One pupil: the row's key is the pupil's login with a roster, else the name as a file
    // name holds it (ProgramArchive::PupilKey); the same live and after a reload.
    struct Pupil {
        QString key;
        QString name;   // as shown: the roster's name, else the name sent (after a reload, the key)
        int number = 0; // 出席番号 on the roster; 0 without one
        QList<Version> versions; // the oldest first
        HandInResult result;
        bool checking = false; // the newest version's run is still to come
        const Version& newest() const { return versions.constLast(); }
    };

    explicit ClassGrades(QObject* parent = nullptr);
    ~ClassGrades() override;

    // Every pupil's newest version is checked again against the new assignment. The model
    // program runs here, once. With no assignment each version still runs once, for its
    // pictures, and its result says nothing.
    void setAssignment(const Assignment& assignment);
    const Assignment& assignment() const { return assignment_; }
    // Why the model program could not run; "" when it ran or there is none.
    QString modelProblem() const { return model_->problem; }
    // The model program's run under this assignment (empty without a model).
    std::shared_ptr<const ModelRun> model() const { return model_; }

    // The class's roster: its pupils are named and numbered by it, and listed without a
    // hand-in too.
    void setRoster(const std::optional<Roster>& roster);
    const std::optional<Roster>& roster() const { return roster_; }

    // A hand-in: a new version of that pupil's program, checked at once.
    void add(const QDateTime& when, const QString& key, const QString& name,
             const QStringList& lines, const QString& path);
    void add(const QDateTime& when, const QString& name, const QStringList& lines,
             const QString& path) {
        add(when, name, name, lines, path);
    }
    // Forgets every hand-in and takes the programs kept in a received folder, as the console
    // names them (ProgramArchive), at most the newest 1,000.
    void loadFolder(const QString& folder);

    const Pupil* pupil(const QString& key) const;
    // The pupils' keys, whose newest hand-in came last first.
    QStringList names() const;
    int checking() const { return checking_; }
    // Waits until every check has come back, at most ms; false when some have not.
    bool waitForChecks(int ms);

    // The list for a grade book: UTF-8 with a byte-order mark and CR LF, a head line, one row
    // per pupil by 出席番号 and then by name; the roster's pupils and the present ones (key,
    // shown name) without a hand-in too, with empty fields.
    QByteArray csv(const QString& className, const QHash<QString, QString>& present) const;
    // The lines that follow the list: an empty line, then what the results were checked
    // against (the assignment, its seconds and the push button's times, the model's file).
    QByteArray assignmentCsv() const;

signals:
    // A new version came, or a check came back.
    void pupilChanged(const QString& key);

private:
    void check(Pupil& pupil);

    QThreadPool pool_;
    Assignment assignment_;
    std::shared_ptr<const ModelRun> model_;
    // The roster's name and number for a key, when it is on the roster.
    const RosterPupil* onRoster(const QString& key) const;

    std::optional<Roster> roster_;
    QHash<QString, Pupil> pupils_;
    QStringList order_;  // keys, the newest hand-in first
    int generation_ = 0; // results of an older assignment or list are dropped
    int checking_ = 0;
};
