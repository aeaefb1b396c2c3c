#pragma once
#include "network/net/Roster.h"
#include <QDialog>
#include <QHash>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// "名簿...": the class's roster in the class server window. Typed in or read from a school
// system's CSV; each pupil gets a login and a password; a password can be made again, a pupil
// added or removed; "ログインカードを印刷" writes the cards of the passwords made while the
// dialog is open (only their hashes are kept, so they cannot be read back later). Every change
// is written to the class server's folder at once.
class RosterDialog : public QDialog {
    Q_OBJECT
public:
    RosterDialog(const QString& brokerFolder, int classNumber, QWidget* parent = nullptr);
    ~RosterDialog() override;

    // What the buttons do, without the file dialogs; false (and said why) when not done.
    bool importCsv(const QString& path);
    bool addPupil(int number, const QString& name);
    bool removePupil(const QString& login);
    bool resetPassword(const QString& login);
    bool printCards(const QString& path);

    const std::optional<Roster>& roster() const { return roster_; }
    // The passwords made since the dialog opened, by login; for the cards.
    const QHash<QString, QByteArray>& passwords() const { return passwords_; }

    QTableWidget* lstRoster = nullptr;
    QSpinBox* spnNumber = nullptr;
    QLineEdit* txtName = nullptr;
    QPushButton* cmdImport = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdRemove = nullptr;
    QPushButton* cmdReset = nullptr;
    QPushButton* cmdPrint = nullptr;
    QLabel* lblStatus = nullptr;

signals:
    // The roster in the class server's folder has changed.
    void rosterChanged();

private:
    bool apply(const Roster& roster, const QStringList& fresh, const QString& done);
    bool fail(const QString& text);
    void fill();
    QString selectedLogin() const;

    QString folder_;
    int classNumber_ = 0;
    std::optional<Roster> roster_;
    QHash<QString, QByteArray> passwords_;
};
