#pragma once
#include <QString>
#include <QStringList>

// Colour values as the system writes them: red + 256 * green + 65536 * blue.
namespace Colour {
constexpr int LampOn = 65280;
constexpr int LampOff = 16384;
constexpr int HighlightRun = 255;
constexpr int HighlightMyCommand = 32768;
constexpr int HighlightIdle = 16711680;
constexpr int ButtonIdleCyan = 16777152;
constexpr int ButtonIdleYellow = 12648447;
constexpr int ButtonBusy = 8421631;
} // namespace Colour

// What the system relies on of the list that shows the program.
class ProgramView {
public:
    virtual ~ProgramView() = default;
    virtual void selectRow(int index) = 0;   // -1 clears the selection
    virtual QString currentText() const = 0; // empty when no row is selected
    virtual int currentIndex() const = 0;    // -1 when no row is selected
    virtual int rowCount() const = 0;
    virtual QString rowText(int index) const = 0;
    virtual void setRowText(int index, const QString& text) = 0;
    virtual void setDisplayProperty(bool) {}
    virtual void setHighlight(int colour) = 0;
    virtual int highlight() const = 0;
    virtual void addRow(const QString& text) = 0;
    virtual void removeRow(int index) = 0;
    virtual void clear() = 0;
};

// The plain in-memory view used by headless code and tests.
class MemoryView : public ProgramView {
public:
    void selectRow(int index) override { current_ = index; }
    QString currentText() const override {
        return current_ >= 0 && current_ < rows_.size() ? rows_[current_] : QString();
    }
    int currentIndex() const override { return current_ < rows_.size() ? current_ : -1; }
    int rowCount() const override { return rows_.size(); }
    QString rowText(int index) const override { return rows_.value(index); }
    void setRowText(int index, const QString& text) override {
        if (index >= 0 && index < rows_.size())
            rows_[index] = text;
    }
    void setHighlight(int colour) override { highlight_ = colour; }
    int highlight() const override { return highlight_; }
    void addRow(const QString& text) override { rows_.append(text); }
    void removeRow(int index) override {
        if (index < 0 || index >= rows_.size())
            return;
        rows_.removeAt(index);
        if (current_ == index)
            current_ = -1;
        else if (current_ > index)
            --current_;
    }
    void clear() override {
        rows_.clear();
        current_ = -1;
    }
    const QStringList& rows() const { return rows_; }

private:
    QStringList rows_;
    int current_ = -1;
    int highlight_ = Colour::HighlightIdle;
};
