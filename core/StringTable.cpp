/*
 * Builds a fixed map from numeric ids to UTF-16 strings on first use and answers lookups from it:
 * one id, a run of consecutive ids, or every id. The ids fall in groups by hundreds: 101–110 and
 * 201–210 the two pages, 301–316 the output lines, 401–420 the time lines, 501–520 the count
 * lines, 801–802 the input lines, and 601–620, 701–720, 901–920 and 1001–1020 the line-number
 * phrases.
 */
#include "core/StringTable.h"

#include "core/Text.h"

#include <map>

namespace core {

namespace {

// A number written in a two-character field, left-justified: "1 " or "12".
std::u16string TwoWide(int n) {
    std::u16string s = Number(n);
    // This only pads, never cuts: 1 gives "1 ", 12 stays "12", and 123 would stay three wide.
    if (s.size() < 2)
        s.append(2 - s.size(), u' ');
    return s;
}

// The table is built once, on first use; it never changes afterwards.
std::map<int, std::u16string> BuildTable() {
    std::map<int, std::u16string> t;
    const char16_t* page1[] = {u"出力", u"時間", u"ｶｳﾝﾀ", u"飛べ", u"入力",
                               u"消去", u"実行", u"修正", u"呼出", u"保存"};
    const char16_t* page2[] = {u"マイ", u"転送", u"ﾈｯﾄﾜｰｸ",  u"ﾏｼｰﾝ", u" ",
                               u"削除", u"挿入", u"ｸﾘｯﾌﾟBD", u"ｼｭﾐﾚ", u"DEL"};
    for (int i = 0; i < 10; ++i) {
        t[101 + i] = page1[i];
        t[201 + i] = page2[i];
    }
    // Each output n takes two ids, ON at 300 + n and OFF at 308 + n: n = 3 gives 303 and 311, so
    // 301–308 are ON and 309–316 OFF.
    for (int n = 1; n <= 8; ++n) {
        t[300 + n] = Concat({u"出力  ", Number(n), u"  ON"});
        t[308 + n] = Concat({u"出力  ", Number(n), u"  OFF"});
    }
    t[401] = u"時間  0.5  秒";
    // Ids 402–416 hold 1 to 15 seconds, between 401 and the fixed 417–420.
    for (int n = 1; n <= 15; ++n)
        t[401 + n] = Concat({u"時間  ", TwoWide(n), u" 秒"});
    t[417] = u"時間  20 秒";
    t[418] = u"時間  30 秒";
    t[419] = u"時間  40 秒";
    t[420] = u"時間  自由";
    for (int n = 1; n <= 15; ++n)
        t[500 + n] = Concat({u"ｶｳﾝﾀ ", TwoWide(n), u"回"});
    // Ids 516–520 go on from the 15 counts at 501–515.
    const int bigCounts[] = {20, 30, 40, 50, 99};
    for (int i = 0; i < 5; ++i)
        t[516 + i] = Concat({u"ｶｳﾝﾀ ", Number(bigCounts[i]), u"回"});
    for (int n = 1; n <= 20; ++n) {
        t[600 + n] = Concat({u"飛べ  ", TwoWide(n), u"行へ"});
        t[700 + n] = Concat({u" ", TwoWide(n), u" 行目を修正する"});
        t[900 + n] = Concat({u" ", TwoWide(n), u" 行目を削除する"});
        t[1000 + n] = Concat({u" ", TwoWide(n), u" 行目の前に挿入"});
    }
    t[801] = u"入力 ON";
    t[802] = u"入力 OFF";
    return t;
}

const std::map<int, std::u16string>& Table() {
    // The local static is built once, even when first calls race, so every reference handed out
    // stays valid.
    static const std::map<int, std::u16string> table = BuildTable();
    return table;
}

} // namespace

const std::u16string& LoadResString(int id) {
    static const std::u16string none;
    const auto it = Table().find(id);
    // A missing id gets the one static empty string, so the returned reference never dangles.
    return it == Table().end() ? none : it->second;
}

std::vector<std::u16string> LoadResStrings(int firstId, int lastOffset) {
    std::vector<std::u16string> out;
    // A negative offset gives an empty list; missing ids inside the range come out as "", so entry
    // i still belongs to firstId + i.
    if (lastOffset < 0)
        return out;
    out.reserve(size_t(lastOffset) + 1);
    for (int i = 0; i <= lastOffset; ++i)
        out.push_back(LoadResString(firstId + i));
    return out;
}

std::vector<int> StringTableIds() {
    std::vector<int> ids;
    // std::map iterates in key order, which makes the ids ascending.
    for (const auto& [id, text] : Table())
        ids.push_back(id);
    return ids;
}

} // namespace core
