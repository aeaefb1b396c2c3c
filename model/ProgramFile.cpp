#include "model/ProgramFile.h"

#include "core/ProgramFile.h"
#include "model/CoreText.h"
#include "model/Cp932.h"
#include "model/ProgramStore.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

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
        return FromCore(core::MissingFileReason());
    case ReadResult::TooLarge:
        // Refused before anything is changed: the program on screen stays.
        return FromCore(core::TooLargeReason());
    case ReadResult::Read:
        break;
    }
    const core::ProgramLoad load =
        core::ReadProgramBytes(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (!load.reason.empty())
        return FromCore(load.reason);
    if (utf8)
        *utf8 = load.utf8;
    if (skipped)
        *skipped = load.skipped;
    store.setEntries(FromCore(load.entries));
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

QString ReplaceText(const QString& text, const QString& find, const QString& replacement) {
    return FromCore(core::ReplaceText(CoreView(text), CoreView(find), CoreView(replacement)));
}

QString ProgramText(const ProgramStore& store) {
    return ProgramText(store.entries());
}

QString ProgramText(const QStringList& lines) {
    return FromCore(core::ProgramText(CoreLines(lines)));
}
