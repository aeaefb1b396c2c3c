#pragma once
// A table of hand-ins for the check of a class: a model crossing, the same program, the model
// with its first wait shorter, another safe crossing, one with two conflicts and one with a
// line that is no command; what each must get under "交差点信号機" and under "時間で比べる"
// with the model, both watched for 120 seconds.
#include "tests/TimingPrograms.h"

struct GradingProgram {
    const char* kind;
    QStringList lines;
    QString crossing; // the result against the crossing
    QString compare;  // the result against the model
};

// A safe crossing that goes round for ever: A green, yellow, red while B is red, then B green.
inline QStringList GradingModel(int firstWait = 5) {
    using namespace TimingLine;
    return {on(3), on(4),  on(7), listedTime(firstWait), off(3), on(2), listedTime(2), off(2),
            on(1), off(4), on(6), listedTime(5),         off(6), on(4), off(1),        jump(1)};
}

inline QList<GradingProgram> GradingPrograms() {
    using namespace TimingLine;
    // Every line 120 ms apart; a wait of 3 s lasts 3,140 ms to the next line, so the shorter
    // first wait switches A's green off at 0.36 + 3.14 s, where the model's is still on.
    return {
        {"same as the model", GradingModel(), QStringLiteral("問題なし"),
         QStringLiteral("お手本と同じ")},
        {"the model with a shorter first wait", GradingModel(3), QStringLiteral("問題なし"),
         QStringLiteral("お手本と違う (3.5 秒)")},
        {"another safe crossing",
         {on(1), on(6), on(7), listedTime(5), off(6), on(5), listedTime(2), off(5), on(4)},
         QStringLiteral("問題なし"),
         QStringLiteral("お手本と違う (0.0 秒)")},
        {"both roads green twice",
         {on(3), on(6), listedTime(1), off(6), listedTime(1), on(6), listedTime(1), off(3), off(6)},
         QStringLiteral("危ない！ 2 回"),
         QStringLiteral("お手本と違う (0.1 秒)")},
        {"a line that is no command",
         {on(1), QStringLiteral("こんにちは")},
         QStringLiteral("読めません（2 行目「こんにちは」"),
         QStringLiteral("読めません（2 行目「こんにちは」")},
    };
}
