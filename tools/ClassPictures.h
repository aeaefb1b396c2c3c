#pragma once
#include "tools/grading/HandInCheck.h"
#include "tools/zekosim/Check.h"
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>

// The budgets every pupil's pictures are made within, so that one hand-in never holds up the
// class: the check's run for a timing chart may take PictureRunBudgetMs of real time (the
// chart is left out past it); the pictures themselves are bounded in size (PngMaxPixels, a
// flowchart too large for a PNG written as PDF, TimingChartMaxWidth) and so in time and
// memory.
inline constexpr qint64 PictureRunBudgetMs = 20000;

// One pupil's newest hand-in, as the pictures need it.
struct PupilPictures {
    QString name;      // as the list shows it
    QStringList lines; // the program's lines
    QString path;      // its file, which the check runs; "" when it could not be kept
    std::shared_ptr<const CheckReport> run; // the check's run the list shows, when it is back
    QString key = {}; // the pupil's key, which names the files as the received ones; "" for name
};

// The one place the pictures take a hand-in's run from: the check's shared run when it is
// there, else the check run here as the assignment says, ended when giveUp says so (none
// without a file).
std::shared_ptr<const CheckReport> RunForPictures(const PupilPictures& pupil,
                                                  const Assignment& assignment,
                                                  const std::function<bool()>& giveUp);

// What became of one pupil's two pictures.
struct PictureOutcome {
    bool flowchart = false;    // written
    bool flowchartPdf = false; // too large for a PNG: written as PDF
    bool chart = false;        // written
    bool chartTooLong = false; // its run went past the budget: left out
};

// Writes NAME_フローチャート.png (or .pdf) and NAME_タイムチャート.png into folder, the name as
// the received files carry it. giveUp ends the run of a chart early.
PictureOutcome WritePupilPictures(const PupilPictures& pupil, const QString& folder,
                                  const QString& className, const Assignment& assignment,
                                  const std::function<bool()>& giveUp);

// Writes the class's pictures one pupil after the other in a thread of its own: the window
// goes on answering, shows how far it is and can stop it ("中止") between two pupils or in
// the middle of a run.
class ClassPicturesWriter : public QObject {
    Q_OBJECT
public:
    explicit ClassPicturesWriter(QObject* parent = nullptr);
    ~ClassPicturesWriter() override;

    // False when a writing already goes on.
    bool start(QList<PupilPictures> pupils, const QString& folder, const QString& className,
               const Assignment& assignment);
    void cancel();
    bool running() const { return running_; }

signals:
    // Before each pupil: how many are done, of how many, and whose pictures come next.
    void progress(int done, int total, const QString& name);
    // saved: the pupils whose two pictures were both written. notes: what the teacher must
    // read ("〇〇さんの図は大きすぎるので、PDF で保存しました"). failed: whose picture is
    // missing and which ("生徒05（タイムチャート）").
    void finished(int saved, const QStringList& notes, const QStringList& failed, bool cancelled);

private:
    QThreadPool pool_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    bool running_ = false;
};
