// The program-file loader on any file: refused or read, never more than its bounds.
#include "model/ProgramFile.h"
#include "model/ProgramStore.h"
#include "platform/core/Messages.h"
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
    RecordingMessages messages;
    ProgramStore store;
    store.setEntries({QStringLiteral("出力  1  ON")});
    const int result = LoadProgramFile(path, store, messages);
    // A read leaves no message; a refusal leaves exactly one.
    if ((result == 0) != messages.shown.isEmpty() || store.count() > MaxProgramFileLines)
        __builtin_trap();
    return 0;
}
