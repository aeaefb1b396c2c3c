#pragma once
#include <QStyledItemDelegate>

// Draws the jump connectors in front of the program rows as lines over the whole row height,
// so that a connector runs on unbroken from row to row in every size; a font's box-drawing
// glyphs end short of the row boundary. The row texts themselves keep their characters.
class ConnectorDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
