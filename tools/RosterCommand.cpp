/*
 * Sets a class's roster from the command line. It parses the class number, the roster CSV and an
 * optional --cards file, and builds the Roster. It then finds the logins that are new against the
 * roster BrokerSetup already holds, and has BrokerSetup store the roster and make passwords for
 * those logins. The login and password CSV goes to the cards file or to standard output, and a
 * summary goes to the error stream; every failure returns 2 through Fail.
 */
#include "tools/RosterCommand.h"
#include "network/net/ClassProtocol.h"
#include "network/net/ClassroomConsole.h"
#include "tools/BrokerSetup.h"
#include <QFile>
#include <cstdio>

namespace {

// Every failure exits with code 2, with its message on the error stream.
int Fail(const QString& text) {
    std::fprintf(stderr, "zeko-classroom: %s\n", text.toUtf8().constData());
    return 2;
}

// A file of passwords: made private before anything is written into it, never through a link.
bool WriteSecret(const QString& path, const QByteArray& bytes, QString* error) {
    // After the remove, NewOnly can create the file; if something appears at path again, the open
    // fails instead of writing into it.
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        *error = QStringLiteral("%1 に書き込めません").arg(path);
        return false;
    }
    return true;
}

} // namespace

int RunRosterCommand(const QStringList& arguments) {
    QStringList rest = arguments;
    QString cards;
    // --cards and its value are taken out wherever they stand, leaving the class number and the
    // roster file: "3 --cards c.csv r.csv" leaves "3 r.csv".
    if (const qsizetype at = rest.indexOf(QStringLiteral("--cards")); at >= 0) {
        if (at + 1 >= rest.size())
            return Fail(QStringLiteral("--cards のあとにファイル名を書いてください"));
        cards = rest.at(at + 1);
        rest.remove(at, 2);
    }
    bool ok = false;
    const int classNumber = rest.value(0).toInt(&ok);
    // ok rejects text that is not a number, which toInt would otherwise turn into 0.
    if (rest.size() != 2 || !ok || !ClassProtocol::IsClassNumber(classNumber))
        return Fail(
            QStringLiteral("使い方: --roster クラス番号(0〜15) 名簿.csv [--cards カード.csv]"));
    QFile file(rest.at(1));
    if (!file.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("%1 を読めません").arg(rest.at(1)));
    QString error;
    const std::optional<Roster> roster = Roster::FromCsv(file.readAll(), classNumber, &error);
    if (!roster)
        return Fail(QStringLiteral("%1 を名簿にできません: %2").arg(rest.at(1), error));

    BrokerSetup setup;
    const std::optional<Roster> before = setup.roster(classNumber);
    // Logins missing from the stored roster, or all of them when the class has none yet, are the
    // ones that get new passwords.
    QStringList fresh;
    for (const RosterPupil& p : roster->pupils())
        if (!before || !before->byLogin(p.login))
            fresh.append(p.login);
    // The file of passwords is made first: a roster whose passwords nobody has is no use.
    QHash<QString, QByteArray> passwords;
    // An empty private file is made before the roster changes, so a path that cannot be written
    // stops the command while the old roster still stands.
    if (!cards.isEmpty() && !WriteSecret(cards, {}, &error))
        return Fail(error);
    if (!setup.setRoster(*roster, fresh, &passwords, &error)) {
        // The empty placeholder is removed when storing the roster fails.
        if (!cards.isEmpty())
            QFile::remove(cards);
        return Fail(error);
    }
    const QByteArray list = roster->cardsCsv(passwords);
    if (cards.isEmpty())
        std::fwrite(list.constData(), 1, size_t(list.size()), stdout);
    else if (!WriteSecret(cards, list, &error))
        return Fail(error);
    std::fprintf(
        stderr, "zeko-classroom: %s: %lld 人の名簿、新しいパスワード %lld 人分%s\n",
        ClassProtocol::ClassLogin(classNumber).toUtf8().constData(),
        qlonglong(roster->pupils().size()), qlonglong(passwords.size()),
        cards.isEmpty()
            ? ""
            : QStringLiteral("（%1、あなただけが読めます）").arg(cards).toUtf8().constData());
    return 0;
}
