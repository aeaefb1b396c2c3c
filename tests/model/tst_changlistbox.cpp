#include "model/ChangListBox.h"
#include "model/ProgramStore.h"
#include "model/ProgramView.h"

#include <QTest>

class tst_changlistbox : public QObject {
    Q_OBJECT
private slots:
    void rows_data();
    void rows();
    void blankRowAndSelection_data();
    void blankRowAndSelection();
    void rebuildStartsFromTheStore();
    void manyJumpLinesWriteEachRowOnce();
};

namespace {

const QString Out1On = QStringLiteral("出力  1  ON");
const QString Out1Off = QStringLiteral("出力  1  OFF");
const QString Jump1 = QStringLiteral("飛べ  1 行へ");
const QString Jump2 = QStringLiteral("飛べ  2 行へ");
const QString Jump3 = QStringLiteral("飛べ  3 行へ");
const QString Jump5 = QStringLiteral("飛べ  5 行へ");
const QString InputOffJump2 = QStringLiteral("入力 OFF 飛べ  2 行へ");

ProgramStore Store(const QStringList& entries) {
    ProgramStore store;
    store.setEntries(entries);
    return store;
}

// Counts the writes a rebuild makes, so that a row written more than once shows.
class CountingView : public MemoryView {
public:
    void addRow(const QString& text) override {
        ++writes;
        MemoryView::addRow(text);
    }
    void setRowText(int index, const QString& text) override {
        ++writes;
        MemoryView::setRowText(index, text);
    }
    int writes = 0;
};

} // namespace

void tst_changlistbox::rows_data() {
    QTest::addColumn<QStringList>("store");
    QTest::addColumn<QStringList>("rows"); // the rows of the entries, without the blank row

    QTest::newRow("empty store") << QStringList() << QStringList();
    QTest::newRow("no jumps") << QStringList{Out1On, Out1Off} << QStringList{Out1On, Out1Off};
    QTest::newRow("self and back")
        << QStringList{Out1On, InputOffJump2, Jump1}
        << QStringList{"┌  " + Out1On, "│◆" + InputOffJump2, "└  " + Jump1};
    QTest::newRow("forward") << QStringList{Jump3, Out1On, Out1Off}
                             << QStringList{"┏" + Jump3, "┃" + Out1On, "┗" + Out1Off};
    QTest::newRow("forward onto a self jump")
        << QStringList{Jump2, InputOffJump2} << QStringList{"  ┏" + Jump2, "◆┗" + InputOffJump2};
    QTest::newRow("target beyond the end")
        << QStringList{Jump5, Out1On} << QStringList{"┏" + Jump5, "┃" + Out1On};
    QTest::newRow("target 0 has no start") << QStringList{Out1On, QStringLiteral("飛べ  0 行へ")}
                                           << QStringList{"│" + Out1On, "└飛べ  0 行へ"};
    QTest::newRow("two jumps, blank where one does not span")
        << QStringList{Out1On, Jump1, Out1Off, Jump3}
        << QStringList{"  ┌" + Out1On, "  └" + Jump1, "┌  " + Out1Off, "└  " + Jump3};
    QTest::newRow("empty entry keeps its columns")
        << QStringList{Out1On, QString(), Jump1} << QStringList{"┌" + Out1On, "│", "└" + Jump1};
    QTest::newRow("count and input lines draw too")
        << QStringList{Out1On, QStringLiteral("ｶｳﾝﾀ 3 回 飛べ  1 行へ"),
                       QStringLiteral("入力 ON 飛べ  1 行へ")}
        << QStringList{QStringLiteral("┌┌") + Out1On, QStringLiteral("│└ｶｳﾝﾀ 3 回 飛べ  1 行へ"),
                       QStringLiteral("└  入力 ON 飛べ  1 行へ")};
    // A target field that is not a number names no line: no column, the others still line up.
    QTest::newRow("unreadable target draws no column")
        << QStringList{Out1On, QStringLiteral("飛べ  xx行へ"), Jump1}
        << QStringList{"┌" + Out1On, QStringLiteral("│飛べ  xx行へ"), "└" + Jump1};
}

void tst_changlistbox::rows() {
    QFETCH(QStringList, store);
    QFETCH(QStringList, rows);
    MemoryView view;
    const ProgramStore s = Store(store);
    QCOMPARE(ChangListBox(s, view, false), store.size());
    QCOMPARE(view.rows(), rows + QStringList{QString()});
    QCOMPARE(view.currentIndex(), store.size());
    QCOMPARE(view.currentText(), QString());
    QCOMPARE(s.entries(), store); // the store is not changed
}

void tst_changlistbox::blankRowAndSelection_data() {
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("myCommandMode");
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<int>("selected");
    QTest::newRow("0 entries") << 0 << false << 1 << 0;
    QTest::newRow("19 entries") << 19 << false << 20 << 19;
    QTest::newRow("20 entries") << 20 << false << 20 << -1;
    QTest::newRow("25 entries") << 25 << false << 25 << -1;
    QTest::newRow("my-command of 5") << 5 << true << 5 << -1;
    QTest::newRow("empty my-command") << 0 << true << 0 << -1;
}

void tst_changlistbox::blankRowAndSelection() {
    QFETCH(int, entries);
    QFETCH(bool, myCommandMode);
    QFETCH(int, rowCount);
    QFETCH(int, selected);
    MemoryView view;
    view.addRow(QStringLiteral("old"));
    view.selectRow(0);
    const ProgramStore store = Store(QStringList(entries, Out1On));
    QCOMPARE(ChangListBox(store, view, myCommandMode), entries);
    QCOMPARE(view.rowCount(), rowCount);
    QCOMPARE(view.currentIndex(), selected);
    QVERIFY(!view.rows().contains(QStringLiteral("old")));
}

// Marks left in the view by a run vanish; the rows come from the store alone.
void tst_changlistbox::rebuildStartsFromTheStore() {
    MemoryView view;
    const ProgramStore store = Store({Jump3, Out1On, Out1Off});
    ChangListBox(store, view, false);
    view.setRowText(1, QStringLiteral(" -- 終了 --"));
    view.setHighlight(Colour::HighlightRun);
    ChangListBox(store, view, false);
    QCOMPARE(view.rows(), (QStringList{"┏" + Jump3, "┃" + Out1On, "┗" + Out1Off, QString()}));
    QCOMPARE(view.highlight(), Colour::HighlightRun); // the highlight belongs to the run control
}

// A hand-written file of thousands of jump lines: every row is written once, each with one
// column per jump line.
void tst_changlistbox::manyJumpLinesWriteEachRowOnce() {
    const int n = 1000;
    QStringList entries;
    for (int i = 0; i < n; ++i)
        entries.append(i % 2 ? Jump1 : QStringLiteral("飛べ  99行へ"));
    CountingView view;
    QCOMPARE(ChangListBox(Store(entries), view, false), n);
    QCOMPARE(view.writes, n);
    QCOMPARE(view.rowCount(), n);
    // Row 0, from the left: line 1000 starts its jump back here, line 999 (a jump back from
    // beyond line 99) does not reach it, and so on down to line 1, which starts a forward jump.
    QString row0;
    for (int k = 0; k < 499; ++k)
        row0 += QStringLiteral("┌  ");
    row0 += QStringLiteral("┌┏飛べ  99行へ");
    QCOMPARE(view.rowText(0), row0);
}

QTEST_APPLESS_MAIN(tst_changlistbox)
#include "tst_changlistbox.moc"
