#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// A class's roster: one login per pupil, by 出席番号. The class server makes a login and a
// password for every pupil on it; only the hashes of the passwords are kept, so the roster
// itself (出席番号, 名前, login) holds no secret.
struct RosterPupil {
    int number = 0; // 出席番号, 1 to MaxNumber
    QString name;
    QString login;
    bool operator==(const RosterPupil&) const = default;
};

class Roster {
public:
    static constexpr int MaxNumber = 99;
    static constexpr int PasswordLength = 8;

    // An empty roster of the class, for one typed in.
    explicit Roster(int classNumber) : classNumber_(classNumber) {}

    // "c03n07": class 3, 出席番号 7. Letters and digits only, so that it is a topic level, a
    // file name and a client id as it stands.
    static QString Login(int classNumber, int number);
    // The class and 出席番号 of a pupil's login; false for any other text.
    static bool ParseLogin(const QString& login, int* classNumber, int* number);
    // A password a pupil can type from a card: lower-case letters and digits without the
    // ones that look alike (0/o, 1/l/i), from the system's cryptographic random source.
    static QByteArray NewPassword();

    // A roster from a school system's CSV: a head line naming the columns 出席番号 and 名前
    // (others are ignored; without a head line the first two columns are taken), UTF-8 with
    // or without a byte-order mark, or code page 932. Nothing when any line is wrong, with
    // *error naming the line and what is wrong with it.
    static std::optional<Roster> FromCsv(const QByteArray& bytes, int classNumber, QString* error);
    // The roster kept by the class server: UTF-8 with a byte-order mark, CR LF, the columns
    // 出席番号,名前,ログイン. Nothing when it cannot be read.
    static std::optional<Roster> Load(const QString& path, int classNumber);
    // Written private to the account (0600), replacing the file at once.
    bool save(const QString& path, QString* error) const;

    int classNumber() const { return classNumber_; }
    const QList<RosterPupil>& pupils() const { return pupils_; }
    bool isEmpty() const { return pupils_.isEmpty(); }
    const RosterPupil* byLogin(const QString& login) const;
    const RosterPupil* byNumber(int number) const;
    // Adds a pupil (its login made here); false with *error when the 出席番号 or name is wrong
    // or the number is taken.
    bool add(int number, const QString& name, QString* error);
    bool remove(const QString& login);

    // The cards' list for the terminal form: 出席番号,名前,ログイン,パスワード for every
    // pupil whose password is given, in the roster's order, UTF-8 with a byte-order mark.
    QByteArray cardsCsv(const QHash<QString, QByteArray>& passwords) const;

private:
    static QString CheckName(const QString& name, QString* error);

    int classNumber_ = 0;
    QList<RosterPupil> pupils_; // by 出席番号
};

// A CSV row as a spreadsheet writes it: quoted when a field holds a comma, a quote or a line
// end, never taken for a formula; ends in CR LF.
QByteArray CsvRow(const QStringList& fields);
