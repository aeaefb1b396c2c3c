// The main window's pictures: the flowchart follows the program and the run, the timing chart
// keeps the last run; both open from their keys, also during a run.
#include "editor/Dispatcher.h"
#include "editor/Workbench.h"
#include "editor_helper.h"
#include "interpreter/VirtualClock.h"
#include "model/ProgramView.h"
#include "panel/Program.h"
#include "shell/FlowchartWindow.h"
#include "shell/PictureCanvas.h"
#include "shell/PictureWindows.h"
#include "shell/PictureZoom.h"
#include "shell/TimingChartWindow.h"
#include "tests/TimingPrograms.h"
#include <QCheckBox>
#include <QListWidget>
#include <QScrollArea>
#include <QtTest>

namespace {

QString Kinds(const FlowchartLayout& layout) {
    QString out;
    for (const FlowBox& box : layout.boxes)
        out += QLatin1Char("TPDMCSE"[int(box.kind)]);
    return out;
}

QString Show(const QList<TimingRecord::Change>& changes) {
    QStringList parts;
    for (const TimingRecord::Change& c : changes)
        parts << QStringLiteral("%1:%2").arg(c.ms).arg(c.level);
    return parts.join(QLatin1Char(' '));
}

} // namespace

class tst_pictures : public QObject {
    Q_OBJECT
    RecordingMessages messages;
    SimulatedBoard board;
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<ScriptedPump> pump;
    std::unique_ptr<frmMain> w;

    FlowchartWindow* flowchart() { return w->pictures().flowchart(); }
    void setProgram(const QStringList& lines) { w->workbench().program().reset(lines); }

private slots:
    void init() {
        clock = std::make_unique<VirtualClock>();
        pump = std::make_unique<ScriptedPump>(*clock);
        w = std::make_unique<frmMain>(&messages, &board);
        w->workbench().setTimeSeams(clock.get(), pump.get());
        QVERIFY(ShowActive(*w));
    }
    void cleanup() {
        w.reset();
        pump.reset();
        clock.reset();
    }

    // A pick, an undo, a redo and a new program each show at once.
    void flowchartFollowsTheProgram() {
        using namespace TimingLine;
        setProgram({on(1), count(2, 1)});
        Tap(*w, Qt::Key_F11);
        QVERIFY(flowchart() && flowchart()->isVisible());
        QCOMPARE(Kinds(flowchart()->layout()), QStringLiteral("TPDT"));

        w->workbench().editor().DoFunction(0); // 出力: the choice list of outputs
        QListWidget* outputs = w->findChild<QListWidget*>(QStringLiteral("lstOder0"));
        QVERIFY(outputs);
        outputs->setCurrentRow(2);
        w->workbench().editor().PickChoice(0);
        QCOMPARE(w->workbench().store().count(), 3);
        QCOMPARE(flowchart()->layout().boxes.at(3).text, QStringLiteral("出力 3 ON"));
        QCOMPARE(Kinds(flowchart()->layout()), QStringLiteral("TPDPT"));
        w->workbench().editor().Undo();
        QCOMPARE(Kinds(flowchart()->layout()), QStringLiteral("TPDT"));
        w->workbench().editor().Redo();
        QCOMPARE(Kinds(flowchart()->layout()), QStringLiteral("TPDPT"));
        setProgram({my("a.zkw")});
        QCOMPARE(Kinds(flowchart()->layout()), QStringLiteral("TMT"));
    }

    // During a run the running line's box is filled with the list's highlight; after it, no
    // box. The timing chart, opened during the run by its key, keeps the run afterwards.
    void runningBoxAndTimingChart() {
        using namespace TimingLine;
        setProgram({on(1), inputOff(2), off(1)});
        Tap(*w, Qt::Key_F11);
        QVERIFY(flowchart());
        int running = -2;
        QColor filled;
        bool chartOpen = false;
        pump->at(600, [&] {
            running = flowchart()->runningBox();
            const QRectF r = flowchart()->layout().boxes.at(running).rect;
            const QImage image = flowchart()->findChild<PictureCanvas*>()->grab().toImage();
            filled = image.pixelColor(QPointF(r.center().x(), r.top() + r.height() / 4).toPoint() *
                                      flowchart()->scale());
            Tap(*w, Qt::Key_F12); // the menu is hidden during a run; the key still works
            chartOpen = w->pictures().timingChart() && w->pictures().timingChart()->isVisible();
        });
        pump->at(1000, [this] { board.setInput(true); });
        w->workbench().startRun();
        QVERIFY(!w->workbench().session().RunActive);
        QCOMPARE(running, flowchart()->layout().boxOfLine(2));
        QCOMPARE(filled, QColor(255, 0, 0)); // the run's highlight, red
        QCOMPARE(flowchart()->runningBox(), -1);
        QVERIFY(chartOpen);

        const TimingRecord& record = w->pictures().record();
        QVERIFY(!record.running());
        QCOMPARE(Show(record.row(0)).section(QLatin1Char(' '), 0, 1), QStringLiteral("0:0 0:1"));
        QCOMPARE(record.row(0).size(), 3);  // on at the start, off at line 3
        QCOMPARE(record.input().size(), 2); // off, then on as the program read it
        QVERIFY(record.input().last().ms >= 1000);
        auto* canvas = w->pictures().timingChart()->findChild<PictureCanvas*>(
            QStringLiteral("picTimingChart"));
        w->pictures().timingChart()->follow();
        QVERIFY(canvas->width() >= record.lengthMs() * TimingChartWindow::PxPerSecond / 1000);
    }

    void zoomAndLoops();
};

// Both pictures zoom by Ctrl++, Ctrl+−, Ctrl+0 and Ctrl+wheel, within their bounds; the timing
// chart's row names stay outside the part that scrolls; "ループ記号" draws count loops as the
// loop-limit pair.
void tst_pictures::zoomAndLoops() {
    using namespace TimingLine;
    setProgram({on(1), off(1), count(3, 1)});
    Tap(*w, Qt::Key_F11);
    Tap(*w, Qt::Key_F12);
    FlowchartWindow* flow = flowchart();
    TimingChartWindow* chart = w->pictures().timingChart();
    QVERIFY(flow && chart);
    for (QWidget* window : {static_cast<QWidget*>(flow), static_cast<QWidget*>(chart)}) {
        QApplication::setActiveWindow(window); // the keys go to the window in front
        QTRY_COMPARE(QApplication::activeWindow(), window);
        auto* canvas =
            window->findChild<PictureCanvas*>(window == flow ? "picFlowchart" : "picTimingChart");
        const QSize normal = canvas->size();
        QTest::keyClick(window, Qt::Key_Plus, Qt::ControlModifier);
        QTRY_COMPARE(canvas->width(), qRound(normal.width() * 1.25));
        QTest::keyClick(window, Qt::Key_Minus, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Minus, Qt::ControlModifier);
        QTRY_VERIFY(canvas->width() < normal.width());
        QTest::keyClick(window, Qt::Key_0, Qt::ControlModifier);
        QTRY_COMPARE(canvas->size(), normal);
        auto* viewport = canvas->parentWidget();
        const QPoint middle = viewport->rect().center();
        QWheelEvent wheel(middle, viewport->mapToGlobal(middle), {}, {0, 120}, Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
        QCOMPARE(canvas->width(), qRound(normal.width() * 1.25));
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(window, Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(canvas->width(), qRound(normal.width() * PictureZoom::Smallest));
    }
    auto* names = chart->findChild<PictureCanvas*>(QStringLiteral("picTimingChartNames"));
    auto* scroll = chart->findChild<QScrollArea*>();
    QVERIFY(names && scroll && names->isVisible() && !scroll->isAncestorOf(names));
    QVERIFY(names->geometry().right() <= scroll->geometry().left());

    QCOMPARE(Kinds(flow->layout()), QStringLiteral("TPPDT"));
    flow->chkLoops->setChecked(true);
    QCOMPARE(Kinds(flow->layout()), QStringLiteral("TSPPET"));
    flow->chkLoops->setChecked(false);
    QCOMPARE(Kinds(flow->layout()), QStringLiteral("TPPDT"));
}

QTEST_MAIN(tst_pictures)
#include "tst_pictures.moc"
