#pragma once
#include <QString>
#include <QWidget>

class QTextBrowser;

// The help window: shows the help file (HTML or plain text) with its contents at the top and
// says so inside the window when the file cannot be read.
class HelpViewer : public QWidget {
    Q_OBJECT
public:
    explicit HelpViewer(QWidget* owner = nullptr);
    void open(const QString& path);
    QTextBrowser* browser() const { return browser_; }
    QString path() const { return path_; }

private:
    QTextBrowser* browser_;
    QString path_;
};

// Opens the help viewer on the file, owned by owner (one viewer per owner, reused), and returns
// at once.
HelpViewer* ShowHelp(const QString& path, QWidget* owner = nullptr);
