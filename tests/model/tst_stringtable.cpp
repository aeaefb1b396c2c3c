/*
 * Checks the string table that editor lines are built from: the exact set of ids, the text of
 * sample ids, and the empty text just outside each family. It also checks that half-width katakana
 * stay half-width and that no full-width space or digit appears anywhere. It checks that
 * LoadResStrings reads a first id plus a count of further ids. Finally, it checks that
 * LineGrammar's Classify and field readers recognise every line the table can yield, alone or
 * joined into count and input lines.
 */
#include "model/LineGrammar.h"
#include "model/StringTable.h"

#include <QTest>

class tst_stringtable : public QObject {
    Q_OBJECT
private slots:
    void idsAreExactlyTheFamilies();
    void texts_data();
    void texts();
    void halfWidthStaysHalfWidth();
    void ranges();
    void vocabularyClassifies();
};

void tst_stringtable::idsAreExactlyTheFamilies() {
    QList<int> expected;
    auto range = [&](int first, int last) {
        for (int id = first; id <= last; ++id)
            expected.append(id);
    };
    // Each family lives in its own hundred: 10+10+16+20+20+20+20+2+20+20 gives the 158 ids counted
    // below.
    range(101, 110);
    range(201, 210);
    range(301, 316);
    range(401, 420);
    range(501, 520);
    range(601, 620);
    range(701, 720);
    range(801, 802);
    range(901, 920);
    range(1001, 1020);
    QCOMPARE(expected.size(), 158);
    // StringTableIds must give exactly these ids in ascending order, with no gap and no extra id.
    QCOMPARE(StringTableIds(), expected);
}

void tst_stringtable::texts_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    auto row = [](int id, const char* text) {
        QTest::addRow("%d", id) << id << QString::fromUtf8(text);
    };
    row(101, "出力");
    row(103, "ｶｳﾝﾀ");
    row(110, "保存");
    row(201, "マイ");
    row(203, "ﾈｯﾄﾜｰｸ");
    row(205, " ");
    row(208, "ｸﾘｯﾌﾟBD");
    row(209, "ｼｭﾐﾚ");
    row(210, "DEL");
    row(301, "出力  1  ON");
    row(308, "出力  8  ON");
    row(309, "出力  1  OFF");
    row(316, "出力  8  OFF");
    row(401, "時間  0.5  秒");
    row(402, "時間  1  秒");
    row(410, "時間  9  秒");
    // From ten up the number takes one of the two spaces after it, so "時間  1  秒" and "時間  10 秒"
    // have the same length.
    row(411, "時間  10 秒");
    row(416, "時間  15 秒");
    row(417, "時間  20 秒");
    row(419, "時間  40 秒");
    row(420, "時間  自由");
    row(501, "ｶｳﾝﾀ 1 回");
    row(509, "ｶｳﾝﾀ 9 回");
    row(510, "ｶｳﾝﾀ 10回");
    row(515, "ｶｳﾝﾀ 15回");
    row(516, "ｶｳﾝﾀ 20回");
    row(520, "ｶｳﾝﾀ 99回");
    row(601, "飛べ  1 行へ");
    row(609, "飛べ  9 行へ");
    row(610, "飛べ  10行へ");
    row(620, "飛べ  20行へ");
    row(701, " 1  行目を修正する");
    row(720, " 20 行目を修正する");
    row(801, "入力 ON");
    row(802, "入力 OFF");
    row(901, " 1  行目を削除する");
    row(910, " 10 行目を削除する");
    row(1001, " 1  行目の前に挿入");
    row(1020, " 20 行目の前に挿入");
    // Ids just before or after a family, such as 100, 421 and 1021, load as an empty string rather
    // than failing.
    row(100, "");
    row(421, "");
    row(1021, "");
}

void tst_stringtable::texts() {
    QFETCH(int, id);
    QFETCH(QString, text);
    QCOMPARE(LoadResString(id), text);
}

// The stored files depend on these being the one-byte forms, not full-width look-alikes.
void tst_stringtable::halfWidthStaysHalfWidth() {
    const QString count = LoadResString(103);
    // Id 103 is four characters, and the first and last checked code points lie in the half-width
    // katakana block.
    QCOMPARE(count.size(), 4);
    QCOMPARE(count.at(0).unicode(), 0xFF76);
    QCOMPARE(count.at(3).unicode(), 0xFF80);
    for (int id : StringTableIds())
        for (QChar c : LoadResString(id))
            QVERIFY2(c.unicode() != 0x3000 && !(c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19),
                     qPrintable(QStringLiteral("full-width space or digit in %1").arg(id)));
}

void tst_stringtable::ranges() {
    // LoadResStrings(first, n) yields n+1 strings from first to first+n: 301 with 7 gives ids 301
    // to 308, 0 gives one string, and -1 gives none.
    const QStringList out = LoadResStrings(301, 7);
    QCOMPARE(out.size(), 8);
    QCOMPARE(out.first(), QStringLiteral("出力  1  ON"));
    QCOMPARE(out.last(), QStringLiteral("出力  8  ON"));
    QCOMPARE(LoadResStrings(601, 19).size(), 20);
    QCOMPARE(LoadResStrings(601, 0), QStringList{QStringLiteral("飛べ  1 行へ")});
    QVERIFY(LoadResStrings(601, -1).isEmpty());
}

// Every line the editor can make from the table is recognised as its kind, with its numbers.
void tst_stringtable::vocabularyClassifies() {
    for (int n = 1; n <= 8; ++n) {
        QCOMPARE(Classify(LoadResString(300 + n)), LineKind::OutputOn);
        QCOMPARE(Classify(LoadResString(308 + n)), LineKind::OutputOff);
        QCOMPARE(NumberInText(LoadResString(300 + n)), float(n));
        QCOMPARE(NumberInText(LoadResString(308 + n)), float(n));
    }
    // The seconds for ids 401 to 419 in order; id 420 has no number and classifies as End.
    const float seconds[] = {0.5f, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 20, 30, 40};
    for (int i = 0; i < 19; ++i) {
        QCOMPARE(Classify(LoadResString(401 + i)), LineKind::Time);
        QCOMPARE(NumberInText(LoadResString(401 + i)), seconds[i]);
    }
    QCOMPARE(Classify(LoadResString(420)), LineKind::End);
    // The counts for ids 501 to 520; after 15 the steps jump, so id 516 is 20 and id 520 is 99.
    const int counts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 20, 30, 40, 50, 99};
    for (int target = 1; target <= 20; ++target) {
        const QString jump = LoadResString(600 + target);
        QCOMPARE(Classify(jump), LineKind::Jump);
        QCOMPARE(TargetField(jump).value_or(-1), target);
        QCOMPARE(NumberInText(jump), float(target));
        for (int c = 0; c < 20; ++c) {
            // A count line is a counter text, a space and a jump text; the loops check all 20
            // counts against all 20 targets, 400 lines.
            const QString count = LoadResString(501 + c) + QLatin1Char(' ') + jump;
            QCOMPARE(Classify(count), LineKind::Count);
            QCOMPARE(CountField(count).value_or(-1), counts[c]);
            QCOMPARE(TargetField(count).value_or(-1), target);
        }
        for (int way = 801; way <= 802; ++way) {
            // An input line is ON or OFF input followed by a jump, so its only number is the
            // jump's target.
            const QString input = LoadResString(way) + QLatin1Char(' ') + jump;
            QCOMPARE(Classify(input), LineKind::Input);
            QVERIFY(IsJumpBearing(input));
            QCOMPARE(TargetField(input).value_or(-1), target);
            QCOMPARE(NumberInText(input), float(target));
        }
    }
}

QTEST_APPLESS_MAIN(tst_stringtable)
#include "tst_stringtable.moc"
