#include "tools/zekosim/Traffic.h"
#include "tools/zekosim/Crossing.h"
#include <algorithm>

namespace {
constexpr double CarLength = 26.0;
constexpr double CarWidth = 16.0;
constexpr double CarGap = 8.0;     // between a car and the one ahead
constexpr double CarSpeed = 90.0;  // units per second on green
constexpr double SlowSpeed = 30.0; // on yellow, before the stop line
constexpr double WalkSpeed = 25.0; // a crosswalk is 100 units from corner to corner
constexpr double CrosswalkLength = 100.0;

constexpr double Scene = Traffic::Scene;
constexpr double StopLine = Traffic::StopLine;
} // namespace

QRectF Traffic::carRect(const Car& car) {
    const double back = car.front - CarLength;
    switch (car.way) {
    case 0: // southbound, on the east half of road A
        return {220 - CarWidth / 2, back, CarWidth, CarLength};
    case 1: // northbound, west half
        return {180 - CarWidth / 2, Scene - car.front, CarWidth, CarLength};
    case 2: // eastbound, north half of road B
        return {back, 180 - CarWidth / 2, CarLength, CarWidth};
    default: // westbound, south half
        return {Scene - car.front, 220 - CarWidth / 2, CarLength, CarWidth};
    }
}

QPointF Traffic::walkerPoint(const Walker& w) {
    switch (w.crosswalk) {
    case 0:
        return {150 + w.s, 145};
    case 1:
        return {250 - w.s, 255};
    case 2:
        return {145, 250 - w.s};
    default:
        return {255, 150 + w.s};
    }
}

void Traffic::advance(double seconds, quint8 lights) {
    if (seconds <= 0.0)
        return;
    spawnClock_ += seconds;
    moveCars(seconds, lights);
    moveWalkers(seconds, lights);
}

void Traffic::moveCars(double seconds, quint8 lights) {
    // New cars come in turn on the four ways, when the way's entry is free.
    while (spawnClock_ >= 0.8) {
        spawnClock_ -= 0.8;
        const int way = nextWay_++ % 4;
        double last = 1e9;
        for (const Car& c : cars_)
            if (c.way == way)
                last = std::min(last, c.front);
        if (last > CarLength + 2 * CarGap)
            cars_.append({way, 0.0, int(cars_.size() + nextWay_) % 5});
    }
    for (int way = 0; way < 4; ++way) {
        const Head head = way < 2 ? Head::A : Head::B;
        const Light green = head == Head::A ? Light::AGreen : Light::BGreen;
        const Light yellow = head == Head::A ? Light::AYellow : Light::BYellow;
        const bool go = core::IsLit(lights, green);
        const bool slow = !go && core::IsLit(lights, yellow);
        // Front to back, so each car sees where the one ahead has got to.
        QList<Car*> lane;
        for (Car& c : cars_)
            if (c.way == way)
                lane.append(&c);
        std::sort(lane.begin(), lane.end(),
                  [](const Car* x, const Car* y) { return x->front > y->front; });
        double limit = 1e9;
        for (Car* c : lane) {
            const bool beforeLine = c->front <= StopLine;
            double reach = limit;
            double speed = CarSpeed;
            if (beforeLine && slow)
                speed = SlowSpeed;
            else if (beforeLine && !go && !slow)
                reach = std::min(reach, StopLine); // red, or a dark head: wait at the line
            c->front = std::max(c->front, std::min(c->front + speed * seconds, reach));
            limit = c->front - CarLength - CarGap;
        }
    }
    cars_.erase(std::remove_if(cars_.begin(), cars_.end(),
                               [](const Car& c) { return c.front > Scene + CarLength; }),
                cars_.end());
}

void Traffic::moveWalkers(double seconds, quint8 lights) {
    const bool walk = core::IsLit(lights, Light::WalkGreen);
    // Someone new comes to each crosswalk once the previous one has stepped well away.
    for (int cw = 0; cw < 4; ++cw) {
        const bool corner = std::any_of(walkers_.begin(), walkers_.end(), [cw](const Walker& w) {
            return w.crosswalk == cw && w.s < 30.0;
        });
        if (!corner)
            walkers_.append({cw, 0.0});
    }
    for (Walker& w : walkers_)
        // Whoever has started goes on to the other side.
        if (walk || w.s > 0.0)
            w.s += WalkSpeed * seconds;
    walkers_.erase(std::remove_if(walkers_.begin(), walkers_.end(),
                                  [](const Walker& w) { return w.s >= CrosswalkLength; }),
                   walkers_.end());
}
