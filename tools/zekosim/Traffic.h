#pragma once
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QtGlobal>

// The cars and the pedestrians of the crossing, in the scene's units (400 x 400). Road A runs
// north-south, road B east-west. Cars keep to the left, drive on their green, slow down on
// yellow and wait at the stop line on red or a dark head; pedestrians cross on their green,
// and whoever has started goes on to the other side.
class Traffic {
public:
    struct Car {
        int way; // 0 southbound, 1 northbound, 2 eastbound, 3 westbound
        double front;
        int colour;
    };
    struct Walker {
        int crosswalk; // 0 north, 1 south, 2 west, 3 east
        double s;
    };

    // Moves everyone on by this much of the program's time, under these lights.
    void advance(double seconds, quint8 lights);

    const QList<Car>& cars() const { return cars_; }
    const QList<Walker>& walkers() const { return walkers_; }
    static QRectF carRect(const Car& car);
    static QPointF walkerPoint(const Walker& walker);

    static constexpr double Scene = 400.0;
    static constexpr double StopLine = 130.0; // how far a car's front gets before the crossing

private:
    void moveCars(double seconds, quint8 lights);
    void moveWalkers(double seconds, quint8 lights);

    QList<Car> cars_;
    QList<Walker> walkers_;
    double spawnClock_ = 0.0;
    int nextWay_ = 0;
};
