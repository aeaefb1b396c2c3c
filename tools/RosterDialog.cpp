/*
 * Edits one class's roster kept in a class server folder. Each action (import, add, remove, reset)
 * builds a candidate Roster and goes through apply. apply has BrokerSetup store it with passwords
 * made for the given logins, then updates roster_, keeps passwords_ to pupils still on the roster,
 * refills the table and emits rosterChanged. passwords_ holds only passwords made while the dialog
 * is open, and the cards are printed from them. A failure puts its text in lblStatus and leaves
 * the roster as it was.
 */
#include "tools/RosterDialog.h"
#include "network/net/ClassroomConsole.h"
#include "tools/BrokerSetup.h"
#include "tools/LoginCards.h"
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

// The stored roster is read once here; it may be absent, and then adding starts from a new Roster.
RosterDialog::RosterDialog(const QString& brokerFolder, int classNumber, QWidget* parent)
    : QDialog(parent), folder_(brokerFolder), classNumber_(classNumber),
      roster_(BrokerSetup(brokerFolder).roster(classNumber)) {
    setWindowTitle(QStringLiteral("名簿 - %1").arg(ClassroomConsole::ClassName(classNumber)));
    // Four columns; fill and selectedLogin rely on the login being in column 2.
    lstRoster = new QTableWidget(0, 4);
    lstRoster->setHorizontalHeaderLabels({QStringLiteral("出席番号"), QStringLiteral("名前"),
                                          QStringLiteral("ログイン"), QStringLiteral("カード")});
    lstRoster->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstRoster->setSelectionMode(QAbstractItemView::SingleSelection);
    lstRoster->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstRoster->verticalHeader()->hide();
    lstRoster->horizontalHeader()->setStretchLastSection(true);
    spnNumber = new QSpinBox;
    // Attendance numbers run from 1 up to Roster::MaxNumber.
    spnNumber->setRange(1, Roster::MaxNumber);
    txtName = new QLineEdit;
    txtName->setPlaceholderText(QStringLiteral("名前"));
    cmdImport = new QPushButton(QStringLiteral("CSV を読み込む..."));
    cmdAdd = new QPushButton(QStringLiteral("追加"));
    cmdRemove = new QPushButton(QStringLiteral("削除"));
    cmdReset = new QPushButton(QStringLiteral("パスワードを作り直す"));
    cmdPrint = new QPushButton(QStringLiteral("ログインカードを印刷"));
    lblStatus = new QLabel;
    lblStatus->setWordWrap(true);
    auto* note = new QLabel(QStringLiteral(
        "名簿の生徒は、出席番号とパスワードでログインします。パスワードは作ったときにだけ"
        "カードにできます（サーバにはハッシュしか残りません）。カードの QR コードの場所は、"
        "ブラウザのページができるまで空けてあります。"));
    note->setWordWrap(true);

    auto* addRow = new QHBoxLayout;
    addRow->addWidget(new QLabel(QStringLiteral("出席番号")));
    addRow->addWidget(spnNumber);
    addRow->addWidget(txtName, 1);
    addRow->addWidget(cmdAdd);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdImport);
    buttons->addWidget(cmdRemove);
    buttons->addWidget(cmdReset);
    buttons->addStretch(1);
    buttons->addWidget(cmdPrint);
    auto* all = new QVBoxLayout(this);
    all->addWidget(note);
    all->addWidget(lstRoster, 1);
    all->addLayout(addRow);
    all->addLayout(buttons);
    all->addWidget(lblStatus);
    resize(640, 560);

    connect(cmdImport, &QPushButton::clicked, this, [this] {
        const QString path =
            QFileDialog::getOpenFileName(this, QStringLiteral("名簿の CSV"), QDir::homePath(),
                                         QStringLiteral("CSV (*.csv *.txt)"));
        if (!path.isEmpty())
            importCsv(path);
    });
    connect(cmdAdd, &QPushButton::clicked, this,
            [this] { addPupil(spnNumber->value(), txtName->text()); });
    // Return in the name field clicks Add, so both lead to the same addPupil call.
    connect(txtName, &QLineEdit::returnPressed, cmdAdd, &QPushButton::click);
    connect(cmdRemove, &QPushButton::clicked, this, [this] { removePupil(selectedLogin()); });
    connect(cmdReset, &QPushButton::clicked, this, [this] { resetPassword(selectedLogin()); });
    // The suggested file is in the home folder and carries the class name.
    connect(cmdPrint, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("ログインカード"),
            QDir::home().filePath(QStringLiteral("%1_ログインカード.pdf")
                                      .arg(ClassroomConsole::ClassName(classNumber_))),
            QStringLiteral("PDF (*.pdf)"));
        if (!path.isEmpty())
            printCards(path);
    });
    fill();
}

// The passwords live only as long as the dialog.
RosterDialog::~RosterDialog() {
    // Each kept password's bytes are overwritten with zeros before the hash is destroyed.
    for (QByteArray& password : passwords_)
        password.fill('\0');
}

QString RosterDialog::selectedLogin() const {
    const int row = lstRoster->currentRow();
    // An empty string when nothing is selected or the row has no login cell.
    return row < 0 || !lstRoster->item(row, 2) ? QString() : lstRoster->item(row, 2)->text();
}

void RosterDialog::fill() {
    // The selected login is read before the table is emptied, so the same pupil is selected again
    // after refilling if still present.
    const QString selected = selectedLogin();
    lstRoster->setRowCount(0);
    if (roster_) {
        for (const RosterPupil& p : roster_->pupils()) {
            const int row = lstRoster->rowCount();
            lstRoster->insertRow(row);
            lstRoster->setItem(row, 0, new QTableWidgetItem(QString::number(p.number)));
            lstRoster->setItem(row, 1, new QTableWidgetItem(p.name));
            lstRoster->setItem(row, 2, new QTableWidgetItem(p.login));
            // The card column is marked only for pupils whose password is held in passwords_.
            lstRoster->setItem(row, 3,
                               new QTableWidgetItem(passwords_.contains(p.login)
                                                        ? QStringLiteral("印刷できます")
                                                        : QString()));
            if (p.login == selected)
                lstRoster->selectRow(row);
        }
    }
    // Printing is possible only once some password has been made in this dialog.
    cmdPrint->setEnabled(!passwords_.isEmpty());
}

bool RosterDialog::fail(const QString& text) {
    lblStatus->setText(text);
    return false;
}

bool RosterDialog::apply(const Roster& roster, const QStringList& fresh, const QString& done) {
    QString error;
    QHash<QString, QByteArray> made;
    // The roster is stored before anything in the dialog changes; on failure roster_, passwords_
    // and the table stay as they were.
    if (!BrokerSetup(folder_).setRoster(roster, fresh, &made, &error))
        return fail(error);
    roster_ = roster;
    // Passwords of pupils no longer on the roster are no use on a card.
    for (auto it = passwords_.begin(); it != passwords_.end();)
        it = roster.byLogin(it.key()) ? std::next(it) : passwords_.erase(it);
    // New passwords replace older ones for the same login, so after a reset the card shows the new
    // password.
    passwords_.insert(made);
    fill();
    lblStatus->setText(done);
    emit rosterChanged();
    return true;
}

// Pupils already on the roster keep their passwords; new ones get theirs.
bool RosterDialog::importCsv(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1 を読めません。").arg(path));
    QString error;
    const std::optional<Roster> read = Roster::FromCsv(file.readAll(), classNumber_, &error);
    if (!read)
        return fail(QStringLiteral("%1 を名簿にできません: %2。名簿は変わっていません。")
                        .arg(QDir::toNativeSeparators(path), error));
    // A login that is already stored keeps its password; only logins new to the class are passed
    // as fresh.
    QStringList fresh;
    for (const RosterPupil& p : read->pupils())
        if (!roster_ || !roster_->byLogin(p.login))
            fresh.append(p.login);
    // If 30 pupils are read and 4 of them are new, the status reports 30 and 4.
    return apply(*read, fresh,
                 QStringLiteral("%1 人の名簿にしました（新しいパスワード %2 人分）。")
                     .arg(read->pupils().size())
                     .arg(fresh.size()));
}

bool RosterDialog::addPupil(int number, const QString& name) {
    // With no roster yet, the first pupil starts a new one for this class.
    Roster roster = roster_.value_or(Roster(classNumber_));
    QString error;
    if (!roster.add(number, name, &error))
        return fail(error + QStringLiteral("。"));
    // The login is read from the roster after add; the new pupil is the only fresh login.
    const QString login = roster.byNumber(number)->login;
    if (!apply(roster, {login}, QStringLiteral("%1 番を加えました。").arg(number)))
        return false;
    // The name field is cleared only on success, so after a failed add the typed name stays there
    // to correct.
    txtName->clear();
    return true;
}

bool RosterDialog::removePupil(const QString& login) {
    if (!roster_ || !roster_->byLogin(login))
        return fail(QStringLiteral("削除する生徒を選んでください。"));
    Roster roster = *roster_;
    roster.remove(login);
    if (roster.isEmpty())
        return fail(QStringLiteral("最後の一人は削除できません（名簿には一人以上いります）。"));
    // No fresh logins: the remaining pupils keep their passwords, and apply drops the removed
    // pupil's password from passwords_.
    return apply(roster, {}, QStringLiteral("%1 を名簿から削除しました。").arg(login));
}

bool RosterDialog::resetPassword(const QString& login) {
    if (!roster_ || !roster_->byLogin(login))
        return fail(QStringLiteral("パスワードを作り直す生徒を選んでください。"));
    // The same roster is stored again with this login marked fresh, which gives it a new password
    // that replaces the old one in passwords_.
    return apply(*roster_, {login},
                 QStringLiteral("%1 のパスワードを作り直しました。前のパスワードはもう使えません。")
                     .arg(login));
}

bool RosterDialog::printCards(const QString& path) {
    QString error;
    // WriteLoginCards fills error when it fails, so an empty error here means there was no roster.
    if (!roster_ || !WriteLoginCards(path, ClassroomConsole::ClassName(classNumber_), *roster_,
                                     passwords_, &error))
        return fail(error.isEmpty() ? QStringLiteral("名簿がありません。") : error);
    // The count is of all passwords held, which apply keeps limited to pupils on the roster.
    lblStatus->setText(
        QStringLiteral("%1 人分のカードを %2 に書きました。パスワードが書いてあるので、"
                       "印刷したら消してください。")
            .arg(passwords_.size())
            .arg(QDir::toNativeSeparators(path)));
    return true;
}
