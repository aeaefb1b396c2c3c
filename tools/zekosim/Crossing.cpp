/*
 * Maps the crossing's eight-bit light word to heads, colours and names, finds which conflicts a
 * word shows, and renders words and events as text. CrossingMonitor receives every written word.
 * It ignores repeats, reports each change, and counts a conflict only when it newly appears. The
 * monitor keeps the last word and the conflicts active in it between calls, so reset must come
 * before each run.
 */
#include "tools/zekosim/Crossing.h"
#include <QStringList>

// Head::A and Head::B list their lamps red, yellow, green. The switch breaks for the last case and
// returns after it, so Walk and any other value get the pedestrian pair.
QList<Light> LightsOf(Head head) {
    switch (head) {
    case Head::A:
        return {Light::ARed, Light::AYellow, Light::AGreen};
    case Head::B:
        return {Light::BRed, Light::BYellow, Light::BGreen};
    case Head::Walk:
        break;
    }
    return {Light::WalkRed, Light::WalkGreen};
}

QString ColourName(Light light) {
    switch (light) {
    case Light::ARed:
    case Light::BRed:
    case Light::WalkRed:
        return QStringLiteral("赤");
    case Light::AYellow:
    case Light::BYellow:
        return QStringLiteral("黄");
    case Light::AGreen:
    case Light::BGreen:
    case Light::WalkGreen:
        break;
    }
    return QStringLiteral("青");
}

QString HeadName(Head head) {
    switch (head) {
    case Head::A:
        return QStringLiteral("A");
    case Head::B:
        return QStringLiteral("B");
    case Head::Walk:
        break;
    }
    return QStringLiteral("歩");
}

namespace {
// Counts how many lamps of one head are lit in the word. It feeds both HeadDark (none lit) and the
// two-colour conflicts (more than one lit).
int LitCount(quint8 word, Head head) {
    int n = 0;
    for (Light light : LightsOf(head))
        n += IsLit(word, light) ? 1 : 0;
    return n;
}
} // namespace

bool HeadDark(quint8 word, Head head) {
    return LitCount(word, head) == 0;
}

// One word can show several conflicts at once. They are appended in a fixed order, which is the
// order the monitor reports them.
QList<Conflict> ConflictsOf(quint8 word) {
    const auto lit = [word](Light light) { return IsLit(word, light); };
    QList<Conflict> found;
    // Yellow still lets cars into the crossing, so it counts as "going" here.
    if ((lit(Light::AGreen) || lit(Light::AYellow)) && (lit(Light::BGreen) || lit(Light::BYellow)))
        found.append(Conflict::BothDirections);
    // Only car green counts here, so car yellow with walk green is not this conflict.
    if ((lit(Light::AGreen) || lit(Light::BGreen)) && lit(Light::WalkGreen))
        found.append(Conflict::WalkOnCarGreen);
    if (LitCount(word, Head::A) > 1)
        found.append(Conflict::TwoColoursA);
    if (LitCount(word, Head::B) > 1)
        found.append(Conflict::TwoColoursB);
    if (LitCount(word, Head::Walk) > 1)
        found.append(Conflict::TwoColoursWalk);
    return found;
}

QString ConflictText(Conflict conflict) {
    switch (conflict) {
    case Conflict::BothDirections:
        return QStringLiteral("南北(A)と東西(B)が同時に青か黄");
    case Conflict::WalkOnCarGreen:
        return QStringLiteral("車の青と歩行者の青が同時");
    case Conflict::TwoColoursA:
        return QStringLiteral("信号Aに二つの色");
    case Conflict::TwoColoursB:
        return QStringLiteral("信号Bに二つの色");
    case Conflict::TwoColoursWalk:
        break;
    }
    return QStringLiteral("歩行者信号に二つの色");
}

// Gives the heads a conflict concerns, so a view can frame each of them.
QList<Head> HeadsOf(Conflict conflict) {
    switch (conflict) {
    case Conflict::BothDirections:
        return {Head::A, Head::B};
    case Conflict::WalkOnCarGreen:
        return {Head::A, Head::B, Head::Walk};
    case Conflict::TwoColoursA:
        return {Head::A};
    case Conflict::TwoColoursB:
        return {Head::B};
    case Conflict::TwoColoursWalk:
        break;
    }
    return {Head::Walk};
}

// Bit 0 comes first. A word with bits 0 and 2 set gives "10100000".
QString LightBits(quint8 word) {
    QString bits;
    for (int b = 0; b < 8; ++b)
        bits += (word & (1 << b)) ? QLatin1Char('1') : QLatin1Char('0');
    return bits;
}

// Heads appear in the order A, B, walk, each followed by its lit colours in LightsOf order. A head
// with two lamps lit shows both colours, and a head with none shows 消.
QString LightsText(quint8 word) {
    QStringList heads;
    for (Head head : {Head::A, Head::B, Head::Walk}) {
        QString colours;
        for (Light light : LightsOf(head))
            if (IsLit(word, light))
                colours += ColourName(light);
        heads.append(HeadName(head) + QLatin1Char('=') +
                     (colours.isEmpty() ? QStringLiteral("消") : colours));
    }
    return heads.join(QLatin1Char(' '));
}

// word_ returns to 0, so a first write of 0 after reset produces no event.
void CrossingMonitor::reset() {
    word_ = 0;
    count_ = 0;
    active_.clear();
}

void CrossingMonitor::observe(qint64 ms, quint8 word) {
    // Writing the same word again produces neither a change event nor a conflict.
    if (word == word_)
        return;
    word_ = word;
    if (onEvent)
        onEvent({ms, false, word, Conflict::BothDirections});
    const QList<Conflict> now = ConflictsOf(word);
    // Only conflicts absent from the previous word are counted. If BothDirections persists while
    // TwoColoursA appears, only TwoColoursA adds one. A conflict that ends and later returns
    // counts again.
    for (Conflict conflict : now) {
        if (active_.contains(conflict))
            continue;
        ++count_;
        if (onEvent)
            onEvent({ms, true, word, conflict});
    }
    active_ = now;
}

QString TimeColumn(qint64 ms) {
    // 1234 ms gives "   1.2": one decimal place, right-aligned in six characters.
    return QStringLiteral("%1").arg(double(ms) / 1000.0, 6, 'f', 1);
}

QString EventLine(const CrossingMonitor::Event& event) {
    if (event.isConflict)
        return TimeColumn(event.ms) + QStringLiteral(" 危ない！ ") + ConflictText(event.conflict);
    return TimeColumn(event.ms) + QStringLiteral(" 信号 ") + LightBits(event.word) +
           QLatin1Char(' ') + LightsText(event.word);
}

QString SummaryLine(int conflicts, qint64 ms) {
    const QString seconds = QStringLiteral(" (") + QString::number(double(ms) / 1000.0, 'f', 1) +
                            QStringLiteral(" 秒)");
    if (conflicts == 0)
        return QStringLiteral("結果 問題なし") + seconds;
    return QStringLiteral("結果 危ない！ ") + QString::number(conflicts) + QStringLiteral(" 回") +
           seconds;
}
