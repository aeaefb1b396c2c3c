#pragma once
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
    struct Pupil {
        QString name;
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

    // A hand-in: a new version of that pupil's program, checked at once.
    void add(const QDateTime& when, const QString& name, const QStringList& lines,
             const QString& path);
    // Forgets everything and takes the programs kept in a received folder, as the console
    // names them ("yyyyMMdd-HHmmss_name.zkw"), at most the newest 1,000.
    void loadFolder(const QString& folder);

    const Pupil* pupil(const QString& name) const;
    // The pupils, whose newest hand-in came last first.
    QStringList names() const;
    int checking() const { return checking_; }
    // Waits until every check has come back, at most ms; false when some have not.
    bool waitForChecks(int ms);

    // The list for a grade book: UTF-8 with a byte-order mark and CR LF, a head line, one row
    // per pupil by name (present pupils without a hand-in too, with an empty result).
    QByteArray csv(const QString& className, const QStringList& present) const;
    // The lines that follow the list: an empty line, then what the results were checked
    // against (the assignment, its seconds and the push button's times, the model's file).
    QByteArray assignmentCsv() const;

signals:
    // A new version came, or a check came back.
    void pupilChanged(const QString& name);

private:
    void check(Pupil& pupil);

    QThreadPool pool_;
    Assignment assignment_;
    std::shared_ptr<const ModelRun> model_;
    QHash<QString, Pupil> pupils_;
    QStringList order_;  // names, the newest hand-in first
    int generation_ = 0; // results of an older assignment or list are dropped
    int checking_ = 0;
};
