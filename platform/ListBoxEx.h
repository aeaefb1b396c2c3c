#pragma once
#include "model/ProgramView.h"
#include <QListWidget>

// The list that shows the program: one row per store entry, the selected row drawn in the
// highlight colour and kept in sight.
class ListBoxEx : public QListWidget, public ProgramView {
    Q_OBJECT
public:
    explicit ListBoxEx(QWidget* parent = nullptr);

    void selectRow(int index) override;
    QString currentText() const override;
    int currentIndex() const override;
    int rowCount() const override;
    QString rowText(int index) const override;
    void setRowText(int index, const QString& text) override;
    void setDisplayProperty(bool on) override;
    void setHighlight(int colour) override;
    int highlight() const override { return highlight_; }
    void addRow(const QString& text) override;
    void removeRow(int index) override;
    void clear() override;

private:
    int highlight_ = Colour::HighlightIdle;
};
