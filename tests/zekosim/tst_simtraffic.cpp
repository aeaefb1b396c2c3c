// The traffic on the crossing: cars go on their green, slow down on yellow and wait at the stop
// line on red or a dark head; pedestrians wait for their green and then cross.
#include "tools/zekosim/Crossing.h"
#include "tools/zekosim/Traffic.h"
#include <QtTest>
#include <array>

namespace {

quint8 Word(std::initializer_list<Light> lights) {
    quint8 word = 0;
    for (Light l : lights)
        word |= quint8(1 << int(l));
    return word;
}

// The furthest front of the cars on one way.
double Furthest(const Traffic& t, int way) {
    double most = -1.0;
    for (const Traffic::Car& c : t.cars())
        if (c.way == way)
            most = std::max(most, c.front);
    return most;
}

// Runs the traffic in steps of the window's timer; returns how far the cars of each way got
// at most on the way (cars that leave the scene are gone afterwards).
std::array<double, 4> Run(Traffic& t, quint8 word, double seconds) {
    std::array<double, 4> most{-1.0, -1.0, -1.0, -1.0};
    for (double s = 0.0; s < seconds; s += 0.03) {
        t.advance(0.03, word);
        for (int way = 0; way < 4; ++way)
            most[size_t(way)] = std::max(most[size_t(way)], Furthest(t, way));
    }
    return most;
}

} // namespace

class tst_simtraffic : public QObject {
    Q_OBJECT

private slots:
    // The first car of each way after ten seconds: past the crossing on green, held at the
    // line otherwise.
    void carsObeyTheirHead_data() {
        QTest::addColumn<int>("word");
        QTest::addColumn<bool>("aPasses");
        QTest::addColumn<bool>("bPasses");
        QTest::newRow("A green, B red") << int(Word({Light::AGreen, Light::BRed})) << true << false;
        QTest::newRow("A red, B green") << int(Word({Light::ARed, Light::BGreen})) << false << true;
        QTest::newRow("both red") << int(Word({Light::ARed, Light::BRed})) << false << false;
        QTest::newRow("all dark") << 0 << false << false;
        QTest::newRow("both yellow: slowly through")
            << int(Word({Light::AYellow, Light::BYellow})) << true << true;
    }
    void carsObeyTheirHead() {
        QFETCH(int, word);
        QFETCH(bool, aPasses);
        QFETCH(bool, bPasses);
        Traffic t;
        const std::array<double, 4> most = Run(t, quint8(word), 20.0);
        for (int way = 0; way < 4; ++way) {
            const bool passes = way < 2 ? aPasses : bPasses;
            const double front = most[size_t(way)];
            QVERIFY2(front >= 0.0, "no car came");
            if (passes)
                QVERIFY2(front > Traffic::StopLine + 100, qPrintable(QString::number(front)));
            else
                QCOMPARE(front, Traffic::StopLine);
        }
    }

    // Yellow is slower than green; a car past the line on red drives on out of the crossing.
    void yellowSlowsAndRedLetsTheCrossingClear() {
        Traffic green, yellow;
        // The first car comes after 0.8 s, on the southbound way.
        Run(green, Word({Light::AGreen, Light::BRed}), 2.0);
        Run(yellow, Word({Light::AYellow, Light::BRed}), 2.0);
        QVERIFY(Furthest(yellow, 0) < Furthest(green, 0));

        Traffic t;
        Run(t, Word({Light::AGreen, Light::BRed}), 2.4); // the first car is in the crossing
        const double inside = Furthest(t, 0);
        QVERIFY2(inside > Traffic::StopLine, qPrintable(QString::number(inside)));
        Run(t, Word({Light::ARed, Light::BRed}), 1.0);
        QVERIFY(Furthest(t, 0) > inside + 50);
    }

    // Pedestrians wait at the corner until their green, then cross; on red again, those on
    // the way go on and the others wait.
    void pedestriansCrossOnTheirGreen() {
        Traffic t;
        const quint8 walkRed = Word({Light::ARed, Light::BRed, Light::WalkRed});
        Run(t, walkRed, 5.0);
        QVERIFY(!t.walkers().isEmpty());
        for (const Traffic::Walker& w : t.walkers())
            QCOMPARE(w.s, 0.0);
        Run(t, Word({Light::ARed, Light::BRed, Light::WalkGreen}), 1.0);
        int onTheWay = 0;
        for (const Traffic::Walker& w : t.walkers())
            onTheWay += w.s > 0.0 ? 1 : 0;
        QCOMPARE(onTheWay, 4);
        Run(t, walkRed, 5.0);
        for (const Traffic::Walker& w : t.walkers())
            QCOMPARE(w.s, 0.0); // the crossers have arrived and left; newcomers wait
    }
};

QTEST_GUILESS_MAIN(tst_simtraffic)
#include "tst_simtraffic.moc"
