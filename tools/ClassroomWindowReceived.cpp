#include "model/ChangListBox.h"
#include "model/ProgramStore.h"
#include "network/net/ProgramArchive.h"
#include "platform/ListBoxEx.h"
#include "tools/ClassroomWindow.h"
#include "tools/HandInPreview.h"
#include <QColor>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <tuple>

// With a roster, each pupil under its 出席番号 and in its order, as the grade book has them;
// without one, in the order they came.
void ClassroomWindow::refreshPupils() {
    lstPupils->clear();
    if (!console_)
        return;
    struct Row {
        QString id;
        ClassProtocol::Presence presence;
        int number = 0; // 出席番号; 0 when not on the roster
    };
    QList<Row> pupils;
    const std::optional<Roster>& roster = console_->roster();
    for (auto it = console_->pupils().begin(); it != console_->pupils().end(); ++it) {
        const RosterPupil* onRoster = roster ? roster->byLogin(it.key()) : nullptr;
        pupils.append({it.key(), it.value(), onRoster ? onRoster->number : 0});
    }
    // Pupils on the roster first, by number; the rest after them, by the time they came.
    std::sort(pupils.begin(), pupils.end(), [](const Row& a, const Row& b) {
        const auto rank = [](const Row& r) {
            return std::tuple(r.number == 0, r.number, r.presence.since, r.id);
        };
        return rank(a) < rank(b);
    });
    QHash<QString, QString> now;
    for (const auto& [id, presence, number] : pupils) {
        auto* item = new QTreeWidgetItem(
            {number ? QStringLiteral("%1 %2").arg(number).arg(presence.name) : presence.name,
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

// The hand-ins already in the class's folder, each pupil's newest first.
void ClassroomWindow::loadReceived() {
    lstReceived->clear();
    items_.clear();
    grades_.setRoster(BrokerSetup(options_.brokerFolder).roster(cboClass->currentIndex()));
    grades_.loadFolder(receivedFolder());
    const QStringList keys = grades_.names();
    for (auto key = keys.crbegin(); key != keys.crend(); ++key)
        listHandIn(*key);
}

// The row is out of the list while the new version changes it: a row in the list is measured
// again with every text it is given, the whole column with it.
void ClassroomWindow::addReceived(const QDateTime& when, const QString& key, const QString& name,
                                  const QStringList& lines, const QString& path) {
    QTreeWidgetItem* item = takeRow(key);
    grades_.add(when, key, name, lines, path);
    putOnTop(item, key);
}

// A pupil's newest version goes to the top of the list and is selected: the newest hand-in
// is the one the teacher wants to see.
void ClassroomWindow::listHandIn(const QString& key) {
    putOnTop(takeRow(key), key);
}

QTreeWidgetItem* ClassroomWindow::takeRow(const QString& key) {
    QTreeWidgetItem* item = items_.value(key);
    if (item)
        lstReceived->takeTopLevelItem(lstReceived->indexOfTopLevelItem(item));
    else
        item = items_[key] = new QTreeWidgetItem;
    return item;
}

void ClassroomWindow::putOnTop(QTreeWidgetItem* item, const QString& key) {
    item->setData(0, Qt::UserRole + 1, key);
    showHandIn(key);
    lstReceived->insertTopLevelItem(0, item);
    lstReceived->setCurrentItem(item);
}

// The row of one pupil: the newest version, how many there are and what its check found.
void ClassroomWindow::showHandIn(const QString& key) {
    QTreeWidgetItem* item = items_.value(key);
    const ClassGrades::Pupil* pupil = grades_.pupil(key);
    if (!item || !pupil)
        return;
    const ClassGrades::Version& newest = pupil->newest();
    const bool today = newest.when.date() == QDate::currentDate();
    item->setText(0, newest.when.toString(today ? QStringLiteral("HH:mm:ss")
                                                : QStringLiteral("MM/dd HH:mm")));
    // A pupil on the roster with its 出席番号, as the teacher's lists have it.
    item->setText(1, pupil->number ? QStringLiteral("%1 %2").arg(pupil->number).arg(pupil->name)
                                   : pupil->name);
    item->setText(2, QString::number(newest.lines.size()));
    item->setText(3, QString::number(pupil->versions.size()));
    item->setText(4, pupil->result.text());
    item->setForeground(4, pupil->result.bad() ? QColor(0xcc, 0, 0) : QColor(0, 0x80, 0));
    item->setData(0, Qt::UserRole, newest.lines);
    item->setData(0, Qt::UserRole + 2, newest.path);
    item->setToolTip(0, newest.path);
    item->setToolTip(4, pupil->result.text());
    // The preview waits for this very run; it does not run the hand-in again.
    if (item == lstReceived->currentItem() && picPreview->running() && !pupil->checking)
        picPreview->setRun(pupil->result.run);
}

// The same view the pupils have, connectors and all, from its first line, and beside it the
// program's flowchart and the timing chart of the check's run.
void ClassroomWindow::showPreview() {
    ProgramStore store;
    if (QTreeWidgetItem* item = lstReceived->currentItem()) {
        store.setEntries(item->data(0, Qt::UserRole).toStringList());
        const ClassGrades::Pupil* pupil = grades_.pupil(item->data(0, Qt::UserRole + 1).toString());
        picPreview->setHandIn(store.entries(), item->data(0, Qt::UserRole + 2).toString(),
                              grades_.assignment(), grades_.model(),
                              pupil ? pupil->result.run : nullptr, pupil && pupil->checking);
    } else {
        picPreview->clear();
    }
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
    const ClassGrades::Pupil* pupil = grades_.pupil(item->data(0, Qt::UserRole + 1).toString());
    console_->sendProgramTo(item->data(0, Qt::UserRole + 1).toString(),
                            item->data(0, Qt::UserRole).toStringList(), txtComment->text(),
                            (pupil ? pupil->name : item->text(1)) +
                                QStringLiteral(" さんのプログラム"));
}

// The desktop's own opener; without one (no file manager), the teacher is told where the
// folder is instead of nothing happening.
void ClassroomWindow::openFolder() {
    const QString folder = receivedFolder();
    ProgramArchive::MakePrivateFolder(folder);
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
