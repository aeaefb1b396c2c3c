// A class's roster from a school system's CSV in the encodings schools use, the files it
// refuses whole, the logins and passwords it makes, and the kept hand-ins' file names that
// carry a pupil's key.
#include "model/Cp932.h"
#include "network/net/ProgramArchive.h"
#include "network/net/Roster.h"
#include <QSet>
#include <QTest>

class tst_roster : public QObject {
    Q_OBJECT
private slots:
    void importsEveryEncoding_data();
    void importsEveryEncoding();
    void refusesBadFiles_data();
    void refusesBadFiles();
    void loginsAndPasswords();
    void keptFileNames_data();
    void keptFileNames();
};

namespace {

const QString Text = QStringLiteral("番号,出席番号,名前,ふりがな\r\n"
                                    "x,2,\"山田, 花子\",やまだ\r\n"
                                    "x,１,髙橋 一郎,たかはし\r\n"
                                    "\r\n"
                                    "x, 10 ,ｱｲｳ ②,\r\n");

} // namespace

void tst_roster::importsEveryEncoding_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("UTF-8 with its mark") << "\xEF\xBB\xBF" + Text.toUtf8();
    QTest::newRow("UTF-8 without") << Text.toUtf8();
    QTest::newRow("code page 932") << *EncodeCp932(Text);
    QTest::newRow("code page 932, LF only")
        << *EncodeCp932(QString(Text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// The columns by their heads, full-width digits and spaces around a number, a quoted comma,
// an empty line, and characters only code page 932 has a single byte or pair for (髙, ②).
void tst_roster::importsEveryEncoding() {
    QFETCH(QByteArray, bytes);
    QString error;
    const std::optional<Roster> roster = Roster::FromCsv(bytes, 3, &error);
    QVERIFY2(roster, qPrintable(error));
    const QList<RosterPupil> expected{{1, QStringLiteral("髙橋 一郎"), QStringLiteral("c03n01")},
                                      {2, QStringLiteral("山田, 花子"), QStringLiteral("c03n02")},
                                      {10, QStringLiteral("ｱｲｳ ②"), QStringLiteral("c03n10")}};
    QCOMPARE(roster->pupils(), expected);
}

void tst_roster::refusesBadFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a number twice") << QByteArray("出席番号,名前\n1,あ\n2,い\n1,う\n")
                                    << QStringLiteral("4 行目: 出席番号 1 はもうあります");
    QTest::newRow("no such columns")
        << QByteArray("番号,氏名\n1,あ\n")
        << QStringLiteral("1 行目に「出席番号」と「名前」の列がありません");
    QTest::newRow("a number that is none")
        << QByteArray("出席番号,名前\n1,あ\nにー,い\n")
        << QStringLiteral("3 行目: 出席番号「にー」が数ではありません");
    QTest::newRow("a number out of range")
        << QByteArray("出席番号,名前\n100,あ\n")
        << QStringLiteral("2 行目: 出席番号は 1 から 99 までです");
    QTest::newRow("an empty name")
        << QByteArray("出席番号,名前\n1,あ\n2, \n") << QStringLiteral("3 行目: 名前が空です");
    QTest::newRow("an open quote") << QByteArray("出席番号,名前\n1,\"あ\n2,い\n")
                                   << QStringLiteral("2 行目の \" が閉じていません");
    QTest::newRow("neither UTF-8 nor code page 932")
        << QByteArray("\x8F\x20\xFF,\x81\n") << QStringLiteral("文字コードが読めません");
    QTest::newRow("no pupils") << QByteArray("出席番号,名前\r\n")
                               << QStringLiteral("生徒が一人もいません");
}

// Nothing half-made: one wrong line refuses the whole file, and says where.
void tst_roster::refusesBadFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QString error;
    QVERIFY(!Roster::FromCsv(bytes, 3, &error));
    QVERIFY2(error.startsWith(reason), qPrintable(error));
}

void tst_roster::loginsAndPasswords() {
    int c = 0;
    int n = 0;
    QVERIFY(Roster::ParseLogin(Roster::Login(15, 99), &c, &n));
    QCOMPARE(std::pair(c, n), std::pair(15, 99));
    for (const char* other : {"class03", "c03n00", "c16n01", "c03n7", "c03n07 ", "C03N07"})
        QVERIFY2(!Roster::ParseLogin(QString::fromLatin1(other), &c, &n), other);
    // Typed from a card: eight characters, none that looks like another.
    QSet<QByteArray> seen;
    for (int i = 0; i < 500; ++i) {
        const QByteArray password = Roster::NewPassword();
        QCOMPARE(password.size(), Roster::PasswordLength);
        for (const char ch : password)
            QVERIFY2(QByteArray("abcdefghjkmnpqrstuvwxyz23456789").contains(ch), password);
        seen.insert(password);
    }
    QCOMPARE(seen.size(), 500);
}

void tst_roster::keptFileNames_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("key");
    QTest::newRow("a login") << QStringLiteral("20261214-091500_c03n07.zkw")
                             << QStringLiteral("c03n07");
    QTest::newRow("a login, second of its second")
        << QStringLiteral("20261214-091500_c03n07-2.zkw") << QStringLiteral("c03n07");
    QTest::newRow("a name") << QStringLiteral("20261214-091500_山田_太郎.zkw")
                            << QStringLiteral("山田_太郎");
    QTest::newRow("no stamp") << QStringLiteral("notes.zkw") << QString();
    QTest::newRow("no key") << QStringLiteral("20261214-091500_.zkw") << QString();
}

// The key a file's name carries is the one its row had live.
void tst_roster::keptFileNames() {
    QFETCH(QString, file);
    QFETCH(QString, key);
    const auto kept = ProgramArchive::ParseFileName(file);
    QCOMPARE(kept ? kept->key : QString(), key);
    if (kept)
        QCOMPARE(kept->when, QDateTime(QDate(2026, 12, 14), QTime(9, 15)));
    QCOMPARE(ProgramArchive::PupilKey(QString(), QStringLiteral("山田 太郎")),
             QStringLiteral("山田_太郎"));
    QCOMPARE(ProgramArchive::PupilKey(QStringLiteral("c03n07"), QStringLiteral("山田 太郎")),
             QStringLiteral("c03n07"));
}

QTEST_GUILESS_MAIN(tst_roster)
#include "tst_roster.moc"
