/*
 * Puts the ProgramView interface on a QListWidget. A row counts as current only while it is both
 * current and selected, so after selectRow(-1) currentText is "" and currentIndex is -1.
 */
#include "platform/ListBoxEx.h"
#include "platform/ColourValue.h"
#include "platform/ConnectorDelegate.h"

ListBoxEx::ListBoxEx(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The pupil never edits the view; it only follows the highlight.
    setFocusPolicy(Qt::NoFocus);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setItemDelegate(new ConnectorDelegate(this));
    setHighlight(Colour::HighlightIdle);
}

void ListBoxEx::selectRow(int index) {
    // Any index outside 0..count()-1, such as -1, clears the current row and the selection rather
    // than keeping the old highlight.
    if (index < 0 || index >= count()) {
        setCurrentRow(-1);
        clearSelection();
        return;
    }
    setCurrentRow(index);
    scrollToItem(item(index));
}

QString ListBoxEx::currentText() const {
    const QListWidgetItem* it = currentItem();
    return it && it->isSelected() ? it->text() : QString();
}

int ListBoxEx::currentIndex() const {
    const QListWidgetItem* it = currentItem();
    return it && it->isSelected() ? currentRow() : -1;
}

int ListBoxEx::rowCount() const {
    return count();
}

QString ListBoxEx::rowText(int index) const {
    const QListWidgetItem* it = item(index);
    return it ? it->text() : QString();
}

void ListBoxEx::setRowText(int index, const QString& text) {
    if (QListWidgetItem* it = item(index))
        it->setText(text);
}

void ListBoxEx::setDisplayProperty(bool on) {
    setAlternatingRowColors(on);
}

void ListBoxEx::setHighlight(int colour) {
    highlight_ = colour;
    QPalette p = palette();
    // The highlight shows whether or not the list has the focus.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Highlight, ColourFromValue(colour));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    setPalette(p);
}

void ListBoxEx::addRow(const QString& text) {
    addItem(text);
}

void ListBoxEx::removeRow(int index) {
    // takeItem gives nullptr for a bad index, and deleting that does nothing.
    delete takeItem(index);
}

void ListBoxEx::clear() {
    // Qualified, since an unqualified clear() here would call this override again.
    QListWidget::clear();
}
