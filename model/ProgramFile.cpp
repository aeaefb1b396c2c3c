#include "model/ProgramFile.h"

#include "model/Cp932.h"
#include "model/ProgramStore.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <algorithm>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString CrLf = QStringLiteral("\r\n");

enum class ReadResult { Read, Missing, TooLarge };

// Reads at most one byte more than the bound, so that a file that grows while it is read, or
// a device that never ends, cannot fill memory. Only plain files are read: a folder, a pipe or
// a device picked by mistake counts as missing rather than hanging the window.
ReadResult ReadBounded(const QString& path, QByteArray& bytes) {
    const QFileInfo info(path);
    if (!info.isFile())
        return ReadResult::Missing;
    if (info.size() > MaxProgramFileBytes)
        return ReadResult::TooLarge;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ReadResult::Missing;
    bytes = file.read(MaxProgramFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return ReadResult::Missing;
    if (bytes.size() > MaxProgramFileBytes)
        return ReadResult::TooLarge;
    return ReadResult::Read;
}

// Whole lines: a comma, a quote or spaces in front are part of the entry (a my-command file
// name may hold a comma). CR LF ends a line; so does a lone CR or LF from a hand-made file. A
// last line without its line end still counts.
QStringList SplitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

// Code page 932's kanji, kana and half-width kana are never valid UTF-8 (their bytes stand
// where UTF-8 wants continuation bytes, or alone), so bytes that are valid UTF-8 and hold more
// than ASCII were written in UTF-8.
std::optional<QString> DecodeUtf8Text(const QByteArray& bytes) {
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

QString TooLargeText() {
    return QStringLiteral("ファイルが大きすぎます（プログラムは %1 行、%2KB まで）。停止します。")
        .arg(MaxProgramFileLines)
        .arg(MaxProgramFileBytes / 1024);
}

// Through a new temporary file in the same folder, renamed onto the name: a save that breaks
// off leaves the old file. A save writes only a plain file of its own: a link (whose target
// could be anywhere the user may write), a folder or a device at the name is refused and
// nothing is written. A link swapped in after that look is replaced by the rename, never
// written through, as a rename replaces a name and not what it leads to.
bool WriteBytes(const QString& path, const QByteArray& bytes) {
    const QFileInfo info(path);
    if (info.isSymLink() || (info.exists() && !info.isFile()))
        return false;
    const QByteArray name = QFile::encodeName(info.absoluteFilePath());
    // The file keeps its permissions; a new one gets those of any plain new file.
    struct stat old;
    mode_t mode = 0;
    if (::stat(name.constData(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // Created exclusively, under a name of its own, so nothing planted can stand there.
    QTemporaryFile temp(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!temp.open())
        return false;
    if (temp.write(bytes) != bytes.size() || !temp.flush() || ::fchmod(temp.handle(), mode) != 0 ||
        ::fsync(temp.handle()) != 0)
        return false; // the temporary file is dropped, the old file stays
    if (::rename(QFile::encodeName(temp.fileName()).constData(), name.constData()) != 0)
        return false;
    temp.setAutoRemove(false);
    return true;
}

} // namespace

QString LoadProgramFile(const QString& path, ProgramStore& store, int* skipped, bool* utf8) {
    QByteArray bytes;
    switch (ReadBounded(path, bytes)) {
    case ReadResult::Missing:
        // Missing or unreadable: the store is emptied first, as the load always does.
        store.clear();
        return QStringLiteral("ファイルが見つかりません。停止します。");
    case ReadResult::TooLarge:
        // Refused before anything is changed: the program on screen stays.
        return TooLargeText();
    case ReadResult::Read:
        break;
    }
    // A text file never holds a zero byte; a file that does is a binary file picked by
    // mistake, refused like a file that is too large.
    if (bytes.contains('\0'))
        return QStringLiteral("プログラムファイルではありません。停止します。");
    const std::optional<QString> utf8Text = DecodeUtf8Text(bytes);
    if (utf8)
        *utf8 = utf8Text.has_value();
    const QStringList lines = SplitLines(utf8Text ? *utf8Text : DecodeCp932(bytes));
    if (lines.size() > MaxProgramFileLines)
        return TooLargeText();
    QStringList entries;
    entries.reserve(lines.size());
    for (const QString& line : lines)
        if (!line.contains(QLatin1Char(';')))
            entries.append(line);
    if (skipped)
        *skipped = int(lines.size() - entries.size());
    store.setEntries(entries);
    return QString();
}

// A store holding a character that code page 932 cannot write is not saved at all: the caller
// learns of the failure and the previous file stays as it was.
bool SaveProgramFile(const QString& path, const ProgramStore& store) {
    return WriteProgramText(path, ProgramText(store));
}

bool WriteProgramText(const QString& path, const QString& text) {
    const std::optional<QByteArray> bytes = EncodeCp932(text);
    return bytes && WriteBytes(path, *bytes);
}

// A file that exists but cannot be read (no access, not a plain file, or larger than any
// program) gives the empty text, like a missing one. Damaged bytes read as U+FFFD.
QString ReadWholeFile(const QString& path) {
    QByteArray bytes;
    if (ReadBounded(path, bytes) != ReadResult::Read)
        return QString();
    return DecodeCp932(bytes);
}

// Whatever stands at the name goes (a link itself, never its target); the new file is created
// afresh, so a link planted meanwhile makes the creation fail instead of writing through it.
bool WriteNewProgramText(const QString& path, const QString& text) {
    const std::optional<QByteArray> bytes = EncodeCp932(text);
    if (!bytes)
        return false;
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    if (file.write(*bytes) != bytes->size() || !file.flush()) {
        file.close();
        QFile::remove(path);
        return false;
    }
    return true;
}

// The search goes on behind each inserted replacement, so a replacement that holds the found
// text is not replaced again and the loop always ends.
QString ReplaceText(const QString& text, const QString& find, const QString& replacement) {
    if (find.isEmpty())
        return text;
    QString s = text;
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = s.indexOf(find, start);
        if (at < 0)
            return s;
        s.replace(at, find.size(), replacement);
        start = at + replacement.size();
    }
}

QString ProgramText(const ProgramStore& store) {
    return ProgramText(store.entries());
}

QString ProgramText(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + CrLf;
    return text;
}
