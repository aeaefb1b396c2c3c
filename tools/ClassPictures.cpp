/*
 * Turns each pupil's hand-in into a flowchart file and a timing chart file, one pupil after
 * another on a single pool thread. RunForPictures reuses the run the list already has, or runs the
 * check itself. WritePupilPictures saves the flowchart first and then draws the chart from that
 * run's record. ClassPicturesWriter loops over the pupils and posts progress and a final tally
 * back to its own thread. A shared atomic flag is read between pupils and inside each run's
 * giveUp, so cancel() can stop the loop.
 */
#include "tools/ClassPictures.h"
#include "network/net/ProgramArchive.h"
#include "pictures/Flowchart.h"
#include "pictures/draw/PictureFiles.h"
#include "tools/zekosim/Check.h"
#include "tools/zekosim/CrossingChart.h"
#include <QDir>
#include <QFileInfo>

std::shared_ptr<const CheckReport> RunForPictures(const PupilPictures& pupil,
                                                  const Assignment& assignment,
                                                  const std::function<bool()>& giveUp) {
    // A run that has already come back is reused as it is. With neither a run nor a file there is
    // nothing to run, so the null run is returned and no chart follows.
    if (pupil.run || pupil.path.isEmpty())
        return pupil.run;
    CheckRequest request;
    request.ms = assignment.ms;
    request.file = pupil.path;
    request.pressesMs = assignment.pressesMs;
    request.giveUp = giveUp;
    return std::make_shared<const CheckReport>(CheckProgram(request));
}

PictureOutcome WritePupilPictures(const PupilPictures& pupil, const QString& folder,
                                  const QString& className, const Assignment& assignment,
                                  const std::function<bool()>& giveUp) {
    PictureOutcome outcome;
    const QString base = QDir(folder).filePath(
        ProgramArchive::SafeName(pupil.key.isEmpty() ? pupil.name : pupil.key));
    const FlowchartLayout layout = layoutFlowchart(pupil.lines);
    outcome.flowchartPdf = !FlowchartFitsPng(layout);
    const PageHead head{pupil.name + QStringLiteral(" さん"), className};
    QString error;
    outcome.flowchart =
        SaveFlowchart(layout, head,
                      base + (outcome.flowchartPdf ? QStringLiteral("_フローチャート.pdf")
                                                   : QStringLiteral("_フローチャート.png")),
                      &error);
    const std::shared_ptr<const CheckReport> run = RunForPictures(pupil, assignment, giveUp);
    if (!run)
        return outcome;
    // This is set before the ran() test, so a run that was given up is reported as left out even
    // when no chart is written. The flowchart above is already on disk by then.
    outcome.chartTooLong = run->gaveUp;
    if (!run->ran())
        return outcome;
    outcome.chart =
        SaveTimingChart(CrossingChart(run->record, run->endedMs), QFileInfo(pupil.path).fileName(),
                        base + QStringLiteral("_タイムチャート.png"), &error);
    return outcome;
}

ClassPicturesWriter::ClassPicturesWriter(QObject* parent) : QObject(parent) {
    // With one thread and the running_ guard, the writer never has two passes at once.
    pool_.setMaxThreadCount(1);
}

ClassPicturesWriter::~ClassPicturesWriter() {
    // The worker lambda uses this. Cancelling first means waitForDone does not wait for the rest
    // of the class.
    cancel();
    pool_.waitForDone();
}

void ClassPicturesWriter::cancel() {
    if (cancel_)
        cancel_->store(true);
}

bool ClassPicturesWriter::start(QList<PupilPictures> pupils, const QString& folder,
                                const QString& className, const Assignment& assignment) {
    if (running_)
        return false;
    running_ = true;
    // Each pass gets a fresh flag, and the worker keeps its own shared copy of it, so a later pass
    // replacing cancel_ does not touch it.
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    pool_.start(
        [this, pupils = std::move(pupils), folder, className, assignment, cancel = cancel_] {
            int saved = 0;
            QStringList notes;
            QStringList failed;
            const int total = int(pupils.size());
            for (int i = 0; i < total && !cancel->load(); ++i) {
                const PupilPictures& pupil = pupils.at(i);
                QMetaObject::invokeMethod(
                    this, [this, i, total, name = pupil.name] { emit progress(i, total, name); });
                QElapsedTimer clock;
                clock.start();
                const PictureOutcome outcome =
                    WritePupilPictures(pupil, folder, className, assignment, [&] {
                        return cancel->load() || clock.elapsed() > PictureRunBudgetMs;
                    });
                if (cancel->load())
                    break;
                if (outcome.flowchartPdf && outcome.flowchart)
                    notes.append(QStringLiteral("%1さんの図は大きすぎるので、PDF で保存しました")
                                     .arg(pupil.name));
                if (outcome.chartTooLong)
                    notes.append(QStringLiteral("%1さんのタイムチャートは作るのに %2 秒より長く"
                                                "かかるので省きました")
                                     .arg(pupil.name)
                                     .arg(PictureRunBudgetMs / 1000));
                // A missing flowchart hides a missing chart. A chart left out for time is noted
                // above, not listed as failed. Example: no file and no run gives a flowchart but
                // no chart and no give-up, so the pupil is listed with （タイムチャート）.
                if (!outcome.flowchart)
                    failed.append(pupil.name + QStringLiteral("（フローチャート）"));
                else if (!outcome.chart && !outcome.chartTooLong)
                    failed.append(pupil.name + QStringLiteral("（タイムチャート）"));
                // Only pupils with both pictures count. A pupil whose chart was left out for time
                // is not counted.
                saved += outcome.flowchart && outcome.chart;
            }
            // This is queued to the writer's own thread, so running_ is cleared there and start()
            // succeeds again only once finished has been emitted.
            QMetaObject::invokeMethod(this, [this, saved, notes, failed, cancel] {
                running_ = false;
                emit finished(saved, notes, failed, cancel->load());
            });
        });
    return true;
}
