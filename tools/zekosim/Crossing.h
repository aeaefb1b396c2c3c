#pragma once
#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>

// The crossing's eight lights, one per output: output n is bit n - 1 of the output word.
enum class Light { ARed, AYellow, AGreen, BRed, BYellow, BGreen, WalkRed, WalkGreen };

// The three signal heads: cars north-south (A), cars east-west (B), and the pedestrians.
enum class Head { A, B, Walk };

// What makes a crossing dangerous: each one is a lesson of its own.
enum class Conflict { BothDirections, WalkOnCarGreen, TwoColoursA, TwoColoursB, TwoColoursWalk };

inline bool IsLit(quint8 word, Light light) {
    return (word & (1 << int(light))) != 0;
}

// The lights of one head, as the legend names them ("赤", "黄", "青").
QList<Light> LightsOf(Head head);
QString ColourName(Light light);
QString HeadName(Head head);
bool HeadDark(quint8 word, Head head);

// Every conflict the lights show at once, in the order of the enum.
QList<Conflict> ConflictsOf(quint8 word);
QString ConflictText(Conflict conflict);
// The heads a conflict marks with its red frame.
QList<Head> HeadsOf(Conflict conflict);

// "10000110": output 1 first.
QString LightBits(quint8 word);
// "A=赤 B=青 歩=赤"; a dark head "消", two colours joined ("赤黄").
QString LightsText(quint8 word);

// Watches the output word of a run: one event per change of the lights and one per conflict
// that begins. A conflict that lasts is counted once; it counts again when it comes back.
class CrossingMonitor {
public:
    struct Event {
        qint64 ms; // since the run started
        bool isConflict;
        quint8 word;
        Conflict conflict;
    };

    // Forgets the previous run: all lights dark, no conflict counted.
    void reset();
    // The output word at the given time; writes that change nothing are no event.
    void observe(qint64 ms, quint8 word);

    quint8 word() const { return word_; }
    int conflictCount() const { return count_; }
    const QList<Conflict>& activeConflicts() const { return active_; }

    std::function<void(const Event&)> onEvent;

private:
    quint8 word_ = 0;
    int count_ = 0;
    QList<Conflict> active_;
};

// One line of the check's output for an event: "  12.3 信号 10000110 A=赤 B=青 歩=赤" or
// "  12.3 危ない！ 南北(A)と東西(B)が同時に青か黄".
QString EventLine(const CrossingMonitor::Event& event);
// The time column: seconds with one decimal place, right-aligned in six characters.
QString TimeColumn(qint64 ms);
// The last line: "結果 問題なし (120.0 秒)" or "結果 危ない！ 2 回 (120.0 秒)".
QString SummaryLine(int conflicts, qint64 ms);
