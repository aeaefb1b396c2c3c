#include "platform/ConnectorDelegate.h"
#include <QApplication>
#include <QPainter>
#include <utility>

namespace {
// The connector characters the program view puts in front of its rows, with what each joins:
// up, down, right (heavy lines for forward jumps, light ones for backward jumps).
struct Stroke {
    QChar ch;
    bool up, down, right, heavy;
};
constexpr Stroke Strokes[] = {
    {u'┏', false, true, true, true},  {u'┃', true, true, false, true},
    {u'┗', true, false, true, true},  {u'┌', false, true, true, false},
    {u'│', true, true, false, false}, {u'└', true, false, true, false},
};

const Stroke* StrokeOf(QChar c) {
    for (const Stroke& s : Strokes)
        if (s.ch == c)
            return &s;
    return nullptr;
}

constexpr QChar Self = u'◆';
// A full-width blank stands in for a line character: the text keeps its place in a fixed-pitch
// Japanese font, and the line is drawn into the gap.
constexpr QChar WideBlank = u'\u3000';

// The length of the connector columns at the start of a row text: each column is one
// box-drawing character or the two blanks of a column with nothing in this row.
int ConnectorPrefix(const QString& text) {
    int i = 0;
    while (i < text.size()) {
        if (StrokeOf(text.at(i)) || text.at(i) == Self)
            i += 1;
        else if (text.mid(i, 2) == QStringLiteral("  "))
            i += 2;
        else
            break;
    }
    return i;
}
} // namespace

void ConnectorDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const int prefix = ConnectorPrefix(opt.text);
    bool anyStroke = false;
    QString shown = opt.text;
    for (int i = 0; i < prefix; ++i)
        if (StrokeOf(shown.at(i))) {
            shown[i] = WideBlank;
            anyStroke = true;
        }
    if (!anyStroke) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QString text = std::exchange(opt.text, shown);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    // Where the style put the text, as it lays out an item's text.
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QFontMetrics metrics(opt.font);
    const bool selected = opt.state & QStyle::State_Selected;
    const QColor ink = opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QRect row = opt.rect;
    const int heavy = qMax(2, metrics.height() / 8);
    const int light = qMax(1, metrics.height() / 16);

    painter->save();
    for (int i = 0; i < prefix; ++i) {
        const Stroke* s = StrokeOf(text.at(i));
        if (!s)
            continue;
        const int x0 = textRect.left() + margin + metrics.horizontalAdvance(shown.left(i));
        const int x1 = textRect.left() + margin + metrics.horizontalAdvance(shown.left(i + 1));
        const int w = s->heavy ? heavy : light;
        const int cx = (x0 + x1) / 2 - w / 2;
        const int cy = row.top() + (row.height() - w) / 2;
        const int top = s->up ? row.top() : cy;
        const int bottom = s->down ? row.top() + row.height() : cy + w;
        painter->fillRect(QRect(cx, top, w, bottom - top), ink);
        if (s->right)
            painter->fillRect(QRect(cx, cy, x1 - cx, w), ink);
    }
    painter->restore();
}
