/*
 * Describes the crossing's three signal heads through an eight-bit output word. It covers which
 * lights belong to each head, their colour and head names, the conflicts a word shows, and the
 * lines the check prints. CrossingMonitor keeps the last word and the conflicts active under it,
 * so observe reports each change once and counts a conflict only where it begins. reset clears the
 * word, the count and the active conflicts.
 */
#include "core/Crossing.h"
#include "core/Text.h"
#include <algorithm>
#include <cstdio>

namespace core {

// Any head other than A or B, Walk included, gets the two walk lights. Each switch here falls
// through to a final return, so every value gives a result.
std::vector<Light> LightsOf(Head head) {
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

std::u16string ColourName(Light light) {
    switch (light) {
    case Light::ARed:
    case Light::BRed:
    case Light::WalkRed:
        return u"赤";
    case Light::AYellow:
    case Light::BYellow:
        return u"黄";
    case Light::AGreen:
    case Light::BGreen:
    case Light::WalkGreen:
        break;
    }
    return u"青";
}

std::u16string HeadName(Head head) {
    switch (head) {
    case Head::A:
        return u"A";
    case Head::B:
        return u"B";
    case Head::Walk:
        break;
    }
    return u"歩";
}

namespace {
int LitCount(std::uint8_t word, Head head) {
    int n = 0;
    for (Light light : LightsOf(head))
        n += IsLit(word, light) ? 1 : 0;
    return n;
}

// Seconds with one decimal place, at least width characters wide.
std::u16string Seconds(std::int64_t ms, int width) {
    char digits[32];
    // %*.1f pads to width and rounds to one decimal, so 1234 ms with width 6 gives "   1.2". A
    // failed snprintf yields an empty string.
    const int n = std::snprintf(digits, sizeof digits, "%*.1f", width, double(ms) / 1000.0);
    return std::u16string(digits, digits + (n > 0 ? n : 0));
}
} // namespace

bool HeadDark(std::uint8_t word, Head head) {
    return LitCount(word, head) == 0;
}

std::vector<Conflict> ConflictsOf(std::uint8_t word) {
    const auto lit = [word](Light light) { return IsLit(word, light); };
    std::vector<Conflict> found;
    // Yellow still lets cars into the crossing, so it counts as "going" here.
    if ((lit(Light::AGreen) || lit(Light::AYellow)) && (lit(Light::BGreen) || lit(Light::BYellow)))
        found.push_back(Conflict::BothDirections);
    // Only the car greens count against the walk green; a yellow does not, unlike the rule above.
    if ((lit(Light::AGreen) || lit(Light::BGreen)) && lit(Light::WalkGreen))
        found.push_back(Conflict::WalkOnCarGreen);
    // More than one lit light on a head is a separate conflict, so one word can give several,
    // always in this order.
    if (LitCount(word, Head::A) > 1)
        found.push_back(Conflict::TwoColoursA);
    if (LitCount(word, Head::B) > 1)
        found.push_back(Conflict::TwoColoursB);
    if (LitCount(word, Head::Walk) > 1)
        found.push_back(Conflict::TwoColoursWalk);
    return found;
}

std::u16string ConflictText(Conflict conflict) {
    switch (conflict) {
    case Conflict::BothDirections:
        return u"南北(A)と東西(B)が同時に青か黄";
    case Conflict::WalkOnCarGreen:
        return u"車の青と歩行者の青が同時";
    case Conflict::TwoColoursA:
        return u"信号Aに二つの色";
    case Conflict::TwoColoursB:
        return u"信号Bに二つの色";
    case Conflict::TwoColoursWalk:
        break;
    }
    return u"歩行者信号に二つの色";
}

std::vector<Head> HeadsOf(Conflict conflict) {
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

std::u16string LightBits(std::uint8_t word) {
    std::u16string bits;
    // Bit 0 comes first, so word 5 gives "10100000".
    for (int b = 0; b < 8; ++b)
        bits += (word & (1 << b)) ? u'1' : u'0';
    return bits;
}

std::u16string LightsText(std::uint8_t word) {
    std::u16string text;
    for (Head head : {Head::A, Head::B, Head::Walk}) {
        std::u16string colours;
        for (Light light : LightsOf(head))
            if (IsLit(word, light))
                colours += ColourName(light);
        // Heads appear as A, B, then walk, separated by one space. Each is followed by its lit
        // colours in LightsOf order, or 消 when dark.
        text += Concat(
            {text.empty() ? u"" : u" ", HeadName(head), u"=", colours.empty() ? u"消" : colours});
    }
    return text;
}

void CrossingMonitor::reset() {
    word_ = 0;
    count_ = 0;
    active_.clear();
}

void CrossingMonitor::observe(std::int64_t ms, std::uint8_t word) {
    // Repeated writes of the same word produce no events and no counts.
    if (word == word_)
        return;
    word_ = word;
    if (onEvent)
        onEvent({ms, false, word, Conflict::BothDirections});
    std::vector<Conflict> now = ConflictsOf(word);
    // A conflict already active under the previous word is not counted again, so one lasting
    // across several changes counts once. One that stops and returns later counts again.
    for (Conflict conflict : now) {
        if (std::find(active_.begin(), active_.end(), conflict) != active_.end())
            continue;
        ++count_;
        if (onEvent)
            onEvent({ms, true, word, conflict});
    }
    // Replacing the list ends any conflict the new word no longer shows.
    active_ = std::move(now);
}

std::u16string TimeColumn(std::int64_t ms) {
    return Seconds(ms, 6);
}

std::u16string EventLine(const CrossingMonitor::Event& event) {
    if (event.isConflict)
        return Concat({TimeColumn(event.ms), u" 危ない！ ", ConflictText(event.conflict)});
    return Concat(
        {TimeColumn(event.ms), u" 信号 ", LightBits(event.word), u" ", LightsText(event.word)});
}

std::u16string SummaryLine(int conflicts, std::int64_t ms) {
    // Two conflicts at 12345 ms give "結果 危ない！ 2 回 (12.3 秒)".
    const std::u16string seconds = Concat({u" (", Seconds(ms, 0), u" 秒)"});
    if (conflicts == 0)
        return Concat({u"結果 問題なし", seconds});
    return Concat({u"結果 危ない！ ", Number(conflicts), u" 回", seconds});
}

} // namespace core
