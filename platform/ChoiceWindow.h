#pragma once
#include <QFrame>

class QLabel;
class QListWidget;
class QToolButton;

// A titled sub-window that holds one choice list. Its one event, notification, is raised by the
// close mark in its title bar.
class ChoiceWindow : public QFrame {
    Q_OBJECT
public:
    ChoiceWindow(int index, QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    QListWidget* list() const { return list_; }
    void setFontSize(int points);

signals:
    void notification(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int index_;
    QLabel* title_;
    QToolButton* close_;
    QListWidget* list_;
};
