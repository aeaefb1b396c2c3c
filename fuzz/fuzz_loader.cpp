// The program-file loader on any file: refused or read, never more than its bounds.
#include "model/ProgramFile.h"
#include "model/ProgramStore.h"
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("fuzz.zkw"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            __builtin_trap();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    ProgramStore store;
    store.setEntries({QStringLiteral("出力  1  ON")});
    const QString reason = LoadProgramFile(path, store);
    // A refusal keeps the program it was given or empties it; a read stays within the bounds.
    if (store.count() > MaxProgramFileLines || (!reason.isEmpty() && store.count() > 1))
        __builtin_trap();
    return 0;
}
