#include "model/StringTable.h"

#include <QHash>

#include <algorithm>

namespace {

// A number written in a two-character field, left-justified: "1 " or "12".
QString TwoWide(int n) {
    return QString::number(n).leftJustified(2, QLatin1Char(' '));
}

// The table is built once, on first use; it never changes afterwards.
QHash<int, QString> BuildTable() {
    QHash<int, QString> t;
    const char16_t* page1[] = {u"出力", u"時間", u"ｶｳﾝﾀ", u"飛べ", u"入力",
                               u"消去", u"実行", u"修正", u"呼出", u"保存"};
    const char16_t* page2[] = {u"マイ", u"転送", u"ﾈｯﾄﾜｰｸ",  u"ﾏｼｰﾝ", u" ",
                               u"削除", u"挿入", u"ｸﾘｯﾌﾟBD", u"ｼｭﾐﾚ", u"DEL"};
    for (int i = 0; i < 10; ++i) {
        t.insert(101 + i, QString::fromUtf16(page1[i]));
        t.insert(201 + i, QString::fromUtf16(page2[i]));
    }
    for (int n = 1; n <= 8; ++n) {
        t.insert(300 + n, QStringLiteral("出力  %1  ON").arg(n));
        t.insert(308 + n, QStringLiteral("出力  %1  OFF").arg(n));
    }
    t.insert(401, QStringLiteral("時間  0.5  秒"));
    for (int n = 1; n <= 15; ++n)
        t.insert(401 + n, QStringLiteral("時間  ") + TwoWide(n) + QStringLiteral(" 秒"));
    t.insert(417, QStringLiteral("時間  20 秒"));
    t.insert(418, QStringLiteral("時間  30 秒"));
    t.insert(419, QStringLiteral("時間  40 秒"));
    t.insert(420, QStringLiteral("時間  自由"));
    for (int n = 1; n <= 15; ++n)
        t.insert(500 + n, QStringLiteral("ｶｳﾝﾀ ") + TwoWide(n) + QStringLiteral("回"));
    const int bigCounts[] = {20, 30, 40, 50, 99};
    for (int i = 0; i < 5; ++i)
        t.insert(516 + i, QStringLiteral("ｶｳﾝﾀ %1回").arg(bigCounts[i]));
    for (int n = 1; n <= 20; ++n) {
        t.insert(600 + n, QStringLiteral("飛べ  ") + TwoWide(n) + QStringLiteral("行へ"));
        t.insert(700 + n, QStringLiteral(" ") + TwoWide(n) + QStringLiteral(" 行目を修正する"));
        t.insert(900 + n, QStringLiteral(" ") + TwoWide(n) + QStringLiteral(" 行目を削除する"));
        t.insert(1000 + n, QStringLiteral(" ") + TwoWide(n) + QStringLiteral(" 行目の前に挿入"));
    }
    t.insert(801, QStringLiteral("入力 ON"));
    t.insert(802, QStringLiteral("入力 OFF"));
    return t;
}

const QHash<int, QString>& Table() {
    static const QHash<int, QString> table = BuildTable();
    return table;
}

} // namespace

QString LoadResString(int id) {
    return Table().value(id);
}

QStringList LoadResStrings(int firstId, int lastOffset) {
    QStringList out;
    if (lastOffset < 0)
        return out;
    out.reserve(lastOffset + 1);
    for (int i = 0; i <= lastOffset; ++i)
        out.append(LoadResString(firstId + i));
    return out;
}

QList<int> StringTableIds() {
    QList<int> ids = Table().keys();
    std::sort(ids.begin(), ids.end());
    return ids;
}
