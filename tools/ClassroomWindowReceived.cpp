#include "model/ChangListBox.h"
#include "model/ProgramStore.h"
#include "network/net/ProgramArchive.h"
#include "platform/ListBoxEx.h"
#include "tools/ClassroomWindow.h"
#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>

void ClassroomWindow::refreshPupils() {
    lstPupils->clear();
    if (!console_)
        return;
    QList<std::pair<QString, ClassProtocol::Presence>> pupils;
    for (auto it = console_->pupils().begin(); it != console_->pupils().end(); ++it)
        pupils.append({it.key(), it.value()});
    std::sort(pupils.begin(), pupils.end(), [](const auto& a, const auto& b) {
        return std::pair(a.second.since, a.first) < std::pair(b.second.since, b.first);
    });
    QHash<QString, QString> now;
    for (const auto& [id, presence] : pupils) {
        auto* item = new QTreeWidgetItem(
            {presence.name,
             QDateTime::fromMSecsSinceEpoch(presence.since).toString(QStringLiteral("HH:mm:ss"))});
        item->setData(0, Qt::UserRole, id);
        lstPupils->addTopLevelItem(item);
        now.insert(id, presence.name);
        if (!present_.contains(id))
            log(QTime::currentTime().toString(QStringLiteral("[HH:mm:ss] ")) +
                QStringLiteral("%1 さんがつながりました。").arg(presence.name));
    }
    for (auto it = present_.cbegin(); it != present_.cend(); ++it)
        if (!now.contains(it.key()))
            log(QTime::currentTime().toString(QStringLiteral("[HH:mm:ss] ")) +
                QStringLiteral("%1 さんが抜けました。").arg(it.value()));
    present_ = now;
    showState();
}

// The hand-ins already in the class's folder, newest first, as the console named them:
// "yyyyMMdd-HHmmss_name.zkw".
void ClassroomWindow::loadReceived() {
    lstReceived->clear();
    QDir folder(receivedFolder());
    QStringList names = folder.entryList({QStringLiteral("*.zkw")}, QDir::Files, QDir::Name);
    constexpr int Shown = 1000;
    if (names.size() > Shown)
        names = names.mid(names.size() - Shown);
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{8}-[0-9]{6})_(.*?)(-[0-9]+)?\\.zkw$"));
    for (const QString& name : std::as_const(names)) {
        const auto m = pattern.match(name);
        QStringList lines;
        QString error;
        if (!m.hasMatch() || !ReadProgramLines(folder.filePath(name), &lines, &error))
            continue;
        const QDateTime when =
            QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
        addReceived(when, m.captured(2), lines, folder.filePath(name), QString());
    }
}

void ClassroomWindow::addReceived(const QDateTime& when, const QString& name,
                                  const QStringList& lines, const QString& path,
                                  const QString& clientId) {
    const bool today = when.date() == QDate::currentDate();
    auto* item = new QTreeWidgetItem(
        {when.toString(today ? QStringLiteral("HH:mm:ss") : QStringLiteral("MM/dd HH:mm")), name,
         QString::number(lines.size())});
    item->setData(0, Qt::UserRole, lines);
    item->setData(0, Qt::UserRole + 1, clientId);
    item->setToolTip(0, path);
    lstReceived->insertTopLevelItem(0, item);
    // The newest hand-in is the one the teacher wants to see.
    lstReceived->setCurrentItem(item);
}

// The same view the pupils have, connectors and all, from its first line.
void ClassroomWindow::showPreview() {
    ProgramStore store;
    if (QTreeWidgetItem* item = lstReceived->currentItem())
        store.setEntries(item->data(0, Qt::UserRole).toStringList());
    ChangListBox(store, *lstPreview, false);
    lstPreview->scrollToTop();
    if (lstPreview->rowCount() > 0)
        lstPreview->selectRow(0);
    showState();
}

void ClassroomWindow::sendBack() {
    QTreeWidgetItem* item = lstReceived->currentItem();
    if (!console_ || !item)
        return;
    console_->sendProgramTo(item->data(0, Qt::UserRole + 1).toString(),
                            item->data(0, Qt::UserRole).toStringList(), txtComment->text(),
                            item->text(1) + QStringLiteral(" さんのプログラム"));
}

// The desktop's own opener; without one (no file manager), the teacher is told where the
// folder is instead of nothing happening.
void ClassroomWindow::openFolder() {
    const QString folder = receivedFolder();
    QDir().mkpath(folder);
    const QString cannot =
        QStringLiteral("受信フォルダを開けません（フォルダを見るプログラムが見つかりません）。"
                       "フォルダは %1 です。")
            .arg(folder);
    auto* opener = new QProcess(this);
    connect(opener, &QProcess::errorOccurred, this,
            [this, opener, cannot](QProcess::ProcessError e) {
                if (e == QProcess::FailedToStart) {
                    complain(cannot);
                    opener->deleteLater();
                }
            });
    connect(opener, &QProcess::finished, this,
            [this, opener, cannot](int code, QProcess::ExitStatus status) {
                if (status != QProcess::NormalExit || code != 0)
                    complain(cannot);
                opener->deleteLater();
            });
    opener->start(QStringLiteral("xdg-open"), {folder});
}
