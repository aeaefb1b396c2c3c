#include "model/ChangListBox.h"

#include "model/LineGrammar.h"
#include "model/ProgramStore.h"
#include "model/ProgramView.h"

#include <QList>

namespace {

// One jump-bearing line: its row and the row of the line it names.
struct Connector {
    int from;
    int to;
};

// The column that one connector puts in front of row i. Rows outside the program are simply
// never asked for, so a target beyond the last line leaves the forward line without its end
// and a target of 0 leaves the backward line without its start.
QStringView Column(const Connector& c, int i) {
    static const QString blank = QStringLiteral("  ");
    static const QString self = QStringLiteral("◆");
    static const QString downStart = QStringLiteral("┏");
    static const QString downMid = QStringLiteral("┃");
    static const QString downEnd = QStringLiteral("┗");
    static const QString upStart = QStringLiteral("┌");
    static const QString upMid = QStringLiteral("│");
    static const QString upEnd = QStringLiteral("└");
    if (c.to == c.from)
        return i == c.from ? self : blank;
    if (c.to > c.from) { // forward: heavy lines
        if (i < c.from || i > c.to)
            return blank;
        return i == c.from ? downStart : i == c.to ? downEnd : downMid;
    }
    if (i < c.to || i > c.from) // backward: light lines
        return blank;
    return i == c.to ? upStart : i == c.from ? upEnd : upMid;
}

} // namespace

// Each row's text is put together in memory and written to the view once: the result is the
// same as putting one column after another in front of every row, but a file with thousands of
// jump lines costs one write per row instead of one per row and jump line.
int ChangListBox(const ProgramStore& store, ProgramView& view, bool myCommandMode) {
    const int n = store.count();

    // A jump-bearing line whose target field is not a number (only a hand-written file brings
    // one) names no line: it gets no connector column and the other columns line up as usual.
    QList<Connector> connectors;
    for (int j = 0; j < n; ++j) {
        const QString& text = store.at(j);
        if (!IsJumpBearing(text))
            continue;
        if (const std::optional<int> target = TargetField(text))
            connectors.append({j, *target - 1});
    }

    view.clear();
    for (int i = 0; i < n; ++i) {
        QString row;
        row.reserve(connectors.size() * 2 + store.at(i).size());
        // A later line's column stands further to the left.
        for (auto c = connectors.crbegin(); c != connectors.crend(); ++c)
            row.append(Column(*c, i));
        row.append(store.at(i));
        view.addRow(row);
    }

    if (!myCommandMode && view.rowCount() < 20) {
        view.addRow(QString());
        view.selectRow(view.rowCount() - 1);
    } else {
        view.selectRow(-1);
    }
    return n;
}
