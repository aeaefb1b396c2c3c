/*
 * A help window built around a QTextBrowser. open reads the file as UTF-8 and shows it as HTML or
 * plain text, depending on what the text looks like, with relative references resolved against the
 * file's folder. ShowHelp keeps one viewer per owner as a direct child, reuses it on later calls
 * and brings it to the front.
 */
#include "shell/HelpViewer.h"
#include <QFile>
#include <QFileInfo>
#include <QShortcut>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

HelpViewer::HelpViewer(QWidget* owner) : QWidget(owner, Qt::Window) {
    setWindowTitle(QStringLiteral("ゼコ君 ヘルプ"));
    browser_ = new QTextBrowser(this);
    // Links inside the help only; the viewer never starts another program.
    browser_->setOpenExternalLinks(false);
    // Links inside the help are followed within the browser itself.
    browser_->setOpenLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(640, 520);
    // Esc closes the help, wherever the focus is inside it.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &QWidget::close);
}

void HelpViewer::open(const QString& path) {
    path_ = path;
    QFile file(path);
    // A missing or unreadable file leaves a page that names the path instead; the path is
    // HTML-escaped so characters such as < or & show as written. path_ still records the path that
    // was tried.
    if (!file.open(QIODevice::ReadOnly)) {
        browser_->setHtml(QStringLiteral("<h2>ヘルプが開けません</h2><p>ヘルプファイル "
                                         "<b>%1</b> が見つかりません。</p>"
                                         "<p>ゼコ君のフォルダに zeko.hlp があるか、"
                                         "先生に確かめてもらってください。</p>")
                              .arg(path.toHtmlEscaped()));
        return;
    }
    const QString text = QString::fromUtf8(file.readAll());
    // Images and links given relative to the help file are looked up in its folder.
    browser_->setSearchPaths({QFileInfo(path).absolutePath()});
    // mightBeRichText only guesses from the start of the text, so an HTML file without tags near
    // its top is shown as plain text.
    if (Qt::mightBeRichText(text))
        browser_->setHtml(text);
    else
        browser_->setPlainText(text);
    // Returns to the top, so a reused viewer does not stay at the previous file's scroll position.
    browser_->moveCursor(QTextCursor::Start);
}

HelpViewer* ShowHelp(const QString& path, QWidget* owner) {
    HelpViewer* viewer =
        owner ? owner->findChild<HelpViewer*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!viewer) {
        viewer = new HelpViewer(owner);
        // An ownerless viewer has no parent to delete it, so it deletes itself on close; an owned
        // viewer is only hidden and is reused next time.
        if (!owner)
            viewer->setAttribute(Qt::WA_DeleteOnClose);
    }
    viewer->open(path);
    // A help that is not up yet opens centred over the window it belongs to.
    if (owner && !viewer->isVisible())
        viewer->move(owner->frameGeometry().center() - viewer->rect().center());
    viewer->show();
    viewer->raise();
    // raise and activateWindow bring an already open viewer in front of the owner.
    viewer->activateWindow();
    return viewer;
}
