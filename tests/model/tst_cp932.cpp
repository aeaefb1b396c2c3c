// Code page 932 against the C library's own converter for it, a second reading of the same
// code page made apart from the character map the table is built from.
#include "model/Cp932.h"

#include <QTest>

#include <iconv.h>

namespace {

// The converter's text for bytes, or none when it refuses them.
std::optional<QString> Converted(const char* from, const char* to, QByteArray in) {
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return std::nullopt;
    QByteArray out(in.size() * 4 + 8, '\0');
    char* inPtr = in.data();
    size_t inLeft = size_t(in.size());
    char* outPtr = out.data();
    size_t outLeft = size_t(out.size());
    const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (done == size_t(-1) || inLeft != 0 || outLeft == size_t(out.size()))
        return std::nullopt;
    out.truncate(out.size() - qsizetype(outLeft));
    return QString::fromLatin1(out.toHex());
}

} // namespace

class tst_cp932 : public QObject {
    Q_OBJECT
private slots:
    void everyCharacterReadsAsTheConverterReadsIt();
    void everyCharacterWritesAsTheConverterWritesIt();
};

// Every single byte from A1 to DF and every lead and trail pair: the character the converter
// reads, or U+FFFD where it has none.
void tst_cp932::everyCharacterReadsAsTheConverterReadsIt() {
    if (!Converted("WINDOWS-31J", "UTF-16BE", "a"))
        QSKIP("the C library has no WINDOWS-31J converter here");
    QList<QByteArray> codes;
    for (int b = 0xA1; b <= 0xDF; ++b)
        codes.append(QByteArray(1, char(b)));
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead >= 0xA0 && lead < 0xE0)
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail)
            if (trail != 0x7F)
                codes.append(QByteArray(1, char(lead)) + char(trail));
    }
    int characters = 0;
    for (const QByteArray& code : codes) {
        const QString text = DecodeCp932(code);
        const std::optional<QString> expected = Converted("WINDOWS-31J", "UTF-16BE", code);
        QVERIFY2(text.size() == 1, code.toHex().constData());
        if (expected) {
            ++characters;
            // The converter writes big-endian; the text is compared character by character.
            QCOMPARE(text.at(0).unicode(), char16_t(expected->left(4).toUShort(nullptr, 16)));
        } else {
            QVERIFY2(text.at(0) == QChar(0xFFFD), code.toHex().constData());
        }
    }
    QVERIFY(characters > 9000); // the code page's whole repertoire took part
}

// Every character of the basic plane beyond 7F (U+FFFD aside): written with the converter's
// code, or refused where the converter has none or only a near character's.
void tst_cp932::everyCharacterWritesAsTheConverterWritesIt() {
    if (!Converted("UTF-16BE", "WINDOWS-31J", QByteArray("\0a", 2)))
        QSKIP("the C library has no WINDOWS-31J converter here");
    int written = 0;
    for (int u = 0x80; u <= 0xFFFF; ++u) {
        if ((u >= 0xD800 && u <= 0xDFFF) || u == 0xFFFD)
            continue;
        QByteArray utf16be;
        utf16be.append(char(u >> 8)).append(char(u & 0xFF));
        const std::optional<QString> expected = Converted("UTF-16BE", "WINDOWS-31J", utf16be);
        const std::optional<QByteArray> got = EncodeCp932(QString(QChar(char16_t(u))));
        // The converter also writes a few characters as a near one (U+00A5 as "\\", U+00A2 as
        // "￠", U+2014 as "―"), which would read back as another character; a file is never
        // written so: such a character has no form here.
        if (expected && !got) {
            const QString readBack = DecodeCp932(QByteArray::fromHex(expected->toLatin1()));
            QVERIFY2(readBack != QString(QChar(char16_t(u))), qPrintable(QString::number(u, 16)));
            continue;
        }
        QVERIFY2(bool(got) == bool(expected), qPrintable(QString::number(u, 16)));
        if (got) {
            QCOMPARE(QString::fromLatin1(got->toHex()), *expected);
            ++written;
        }
    }
    QVERIFY(written > 7000);
}

QTEST_APPLESS_MAIN(tst_cp932)
#include "tst_cp932.moc"
