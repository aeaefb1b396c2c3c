/*
 * Reads a class list from CSV into a Roster, and writes it back out as a roster file or as
 * password cards. FromCsv decodes the bytes with CsvText, splits them into rows with CsvRows, and
 * finds the columns from a head line or takes the first two. It then feeds each row to add, which
 * checks the 出席番号 range, rejects duplicates, cleans the name with CheckName and derives the login
 * with Login. The first bad row stops the whole import. Writing goes through CsvRow, and
 * ParseLogin reads a login made by Login back into its class and number.
 */
#include "network/net/Roster.h"
#include "model/Cp932.h"
#include "network/net/ClassProtocol.h"
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>

namespace {

// These heads are matched when a file is read and written when it is saved, so changing one
// changes which files FromCsv accepts.
const QString NumberHead = QStringLiteral("出席番号");
const QString NameHead = QStringLiteral("名前");
const QString LoginHead = QStringLiteral("ログイン");

// The text of a CSV file: UTF-8 when it has the mark or reads as UTF-8 without a fault,
// else code page 932; nothing when neither reads it cleanly.
std::optional<QString> CsvText(QByteArray bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // With Stateless, a sequence cut off at the end is not held back for a later call, so hasError
    // covers the whole file.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString asUtf8 = utf8.decode(bytes);
    if (!utf8.hasError())
        return asUtf8;
    // Anything that is not clean UTF-8 falls back to code page 932, where a U+FFFD marks bytes
    // that are not 932 either.
    const QString asCp932 = DecodeCp932(bytes);
    if (asCp932.contains(QChar::ReplacementCharacter))
        return std::nullopt;
    return asCp932;
}

// The rows of a CSV text: fields split at commas, quoted fields with doubled quotes, commas
// and line ends inside; each row with the line it begins on. False on an unclosed quote.
bool CsvRows(const QString& text, QList<std::pair<int, QStringList>>* rows, int* badLine) {
    QStringList row;
    QString field;
    bool quoted = false;
    bool wasQuoted = false;
    int line = 1;
    int rowLine = 1;
    // A row holding one blank, unquoted field is a blank line and is dropped. A line of just "" is
    // kept as one empty field.
    const auto endRow = [&] {
        row.append(field);
        if (!(row.size() == 1 && row.front().trimmed().isEmpty() && !wasQuoted))
            rows->append({rowLine, row});
        row.clear();
        field.clear();
        wasQuoted = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // A doubled quote inside a quoted field is one literal quote: "a""b" gives a"b.
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field.append(c);
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                // Line ends inside quotes still advance the count, so the next row's line number
                // matches the file, while this row keeps the line it began on.
                if (c == u'\n')
                    ++line;
                field.append(c);
            }
        } else if (c == u'"' && field.trimmed().isEmpty()) {
            field.clear();
            quoted = wasQuoted = true;
        } else if (c == u',') {
            row.append(field);
            field.clear();
        } else if (c == u'\r' || c == u'\n') {
            // CR LF counts as one line end, and a lone CR also ends a row.
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            endRow();
            rowLine = ++line;
        } else {
            field.append(c);
        }
    }
    if (quoted) {
        *badLine = rowLine;
        return false;
    }
    // Adds a last row that has no line end. A text ending in a line end leaves both empty here, so
    // no extra row is added.
    if (!field.isEmpty() || !row.isEmpty())
        endRow();
    return true;
}

// 出席番号 as school systems write it: half- or full-width digits, spaces around.
int NumberOf(const QString& text) {
    bool ok = false;
    // NFKC turns full-width digits into ASCII, so " １２ " reads as 12. Text that is not a number,
    // and "0" itself, both give 0, which callers treat as no number.
    const int n = text.normalized(QString::NormalizationForm_KC).trimmed().toInt(&ok);
    return ok ? n : 0;
}

} // namespace

QByteArray CsvRow(const QStringList& fields) {
    // A field starting with one of these gets a leading apostrophe, so that a spreadsheet shows it
    // as text rather than running it as a formula. Quoting for commas, quotes and line ends
    // follows.
    static const QString formula = QStringLiteral("=+-@\t\r");
    QByteArrayList row;
    for (QString text : fields) {
        if (!text.isEmpty() && formula.contains(text.front()))
            text.prepend(QLatin1Char('\''));
        if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
            text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
            text = QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                   QLatin1Char('"');
        row.append(text.toUtf8());
    }
    return row.join(',') + "\r\n";
}

QString Roster::Login(int classNumber, int number) {
    // Class 3, number 7 gives "c03n07".
    return QStringLiteral("c%1n%2")
        .arg(classNumber, 2, 10, QLatin1Char('0'))
        .arg(number, 2, 10, QLatin1Char('0'));
}

bool Roster::ParseLogin(const QString& login, int* classNumber, int* number) {
    static const QRegularExpression pattern(QStringLiteral("^c([0-9]{2})n([0-9]{2})$"));
    const auto m = pattern.match(login);
    if (!m.hasMatch())
        return false;
    const int c = m.captured(1).toInt();
    const int n = m.captured(2).toInt();
    // Holds a parsed login to the same class check and the same 1..MaxNumber range that add uses.
    if (!ClassProtocol::IsClassNumber(c) || n < 1 || n > MaxNumber)
        return false;
    *classNumber = c;
    *number = n;
    return true;
}

QByteArray Roster::NewPassword() {
    // The alphabet leaves out i, l, o, 0 and 1, which leaves 31 letters. size drops the
    // terminating NUL, so bounded(size) picks an index from 0 to 30.
    static const char alphabet[] = "abcdefghjkmnpqrstuvwxyz23456789";
    constexpr quint32 size = sizeof(alphabet) - 1;
    QByteArray password;
    for (int i = 0; i < PasswordLength; ++i)
        password.append(alphabet[QRandomGenerator::system()->bounded(size)]);
    return password;
}

// The name as the lists show it: the protocol's one rule for names; never empty.
QString Roster::CheckName(const QString& name, QString* error) {
    // The fallback given is "", so a name that cleans to nothing comes back empty. Callers test
    // for emptiness, not for the error.
    const QString clean = ClassProtocol::CleanName(name, QString());
    if (clean.isEmpty())
        *error = QStringLiteral("名前が空です");
    return clean;
}

bool Roster::add(int number, const QString& name, QString* error) {
    if (number < 1 || number > MaxNumber) {
        *error = QStringLiteral("出席番号は 1 から %1 までです").arg(MaxNumber);
        return false;
    }
    if (byNumber(number)) {
        *error = QStringLiteral("出席番号 %1 はもうあります").arg(number);
        return false;
    }
    const QString clean = CheckName(name, error);
    if (clean.isEmpty())
        return false;
    const RosterPupil pupil{number, clean, Login(classNumber_, number)};
    // Inserting at lower_bound keeps pupils_ sorted by number. Duplicates are already refused
    // above, so the order is strict.
    pupils_.insert(std::lower_bound(pupils_.begin(), pupils_.end(), pupil,
                                    [](const RosterPupil& a, const RosterPupil& b) {
                                        return a.number < b.number;
                                    }),
                   pupil);
    return true;
}

bool Roster::remove(const QString& login) {
    return pupils_.removeIf([&](const RosterPupil& p) { return p.login == login; }) > 0;
}

const RosterPupil* Roster::byLogin(const QString& login) const {
    for (const RosterPupil& p : pupils_)
        if (p.login == login)
            return &p;
    return nullptr;
}

const RosterPupil* Roster::byNumber(int number) const {
    for (const RosterPupil& p : pupils_)
        if (p.number == number)
            return &p;
    return nullptr;
}

std::optional<Roster> Roster::FromCsv(const QByteArray& bytes, int classNumber, QString* error) {
    const std::optional<QString> text = CsvText(bytes);
    if (!text) {
        *error =
            QStringLiteral("文字コードが読めません（UTF-8 かシフトJIS の CSV にしてください）");
        return std::nullopt;
    }
    QList<std::pair<int, QStringList>> rows;
    int badLine = 0;
    if (!CsvRows(*text, &rows, &badLine)) {
        *error = QStringLiteral("%1 行目の \" が閉じていません").arg(badLine);
        return std::nullopt;
    }
    if (rows.isEmpty()) {
        *error = QStringLiteral("生徒が一人もいません");
        return std::nullopt;
    }
    // The head line names the columns; a file that starts with a pupil has none.
    qsizetype numberColumn = 0;
    qsizetype nameColumn = 1;
    const QStringList& head = rows.front().second;
    // If the first cell is a number, the file has no head line and columns 0 and 1 are used.
    // Otherwise each head must match exactly after trimming: a column named 番号 fails.
    if (NumberOf(head.value(0)) == 0) {
        const auto column = [&](const QString& name) {
            for (qsizetype i = 0; i < head.size(); ++i)
                if (head.at(i).trimmed() == name)
                    return i;
            return qsizetype(-1);
        };
        numberColumn = column(NumberHead);
        nameColumn = column(NameHead);
        if (numberColumn < 0 || nameColumn < 0) {
            *error = QStringLiteral("1 行目に「出席番号」と「名前」の列がありません");
            return std::nullopt;
        }
        rows.removeFirst();
    }
    Roster roster(classNumber);
    for (const auto& [line, fields] : std::as_const(rows)) {
        // value() gives "" for a column the row lacks, so a short row reads as one without a
        // number.
        const QString numberText = fields.value(numberColumn).trimmed();
        const int number = NumberOf(numberText);
        QString why;
        if (number == 0 && !numberText.isEmpty())
            why = QStringLiteral("出席番号「%1」が数ではありません").arg(numberText);
        else if (number == 0)
            why = QStringLiteral("出席番号がありません");
        if (!why.isEmpty() || !roster.add(number, fields.value(nameColumn), &why)) {
            *error = QStringLiteral("%1 行目: %2").arg(line).arg(why);
            return std::nullopt;
        }
    }
    // A file holding only the head line ends up here with no pupils.
    if (roster.isEmpty()) {
        *error = QStringLiteral("生徒が一人もいません");
        return std::nullopt;
    }
    return roster;
}

std::optional<Roster> Roster::Load(const QString& path, int classNumber) {
    QFile file(path);
    QString error;
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The logins follow from the class and 出席番号; the file's column is for people.
    return FromCsv(file.readAll(), classNumber, &error);
}

bool Roster::save(const QString& path, QString* error) const {
    // The UTF-8 mark lets spreadsheets read the file as UTF-8, and CsvText strips it again on
    // reading.
    QByteArray bytes = "\xEF\xBB\xBF" + CsvRow({NumberHead, NameHead, LoginHead});
    for (const RosterPupil& p : pupils_)
        bytes += CsvRow({QString::number(p.number), p.name, p.login});
    // QSaveFile writes to a temporary file and replaces the old one only on commit, so a failed
    // save leaves the old roster whole. Owner-only permissions are set after the commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("%1 に書き込めません。").arg(path);
        return false;
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

QByteArray Roster::cardsCsv(const QHash<QString, QByteArray>& passwords) const {
    QByteArray out =
        "\xEF\xBB\xBF" + CsvRow({NumberHead, NameHead, LoginHead, QStringLiteral("パスワード")});
    for (const RosterPupil& p : pupils_)
        if (passwords.contains(p.login))
            out += CsvRow({QString::number(p.number), p.name, p.login,
                           QString::fromUtf8(passwords.value(p.login))});
    return out;
}
