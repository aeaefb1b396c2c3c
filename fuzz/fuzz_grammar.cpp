// The line grammar on any text: a received or hand-made line may hold anything.
#include "model/Cp932.h"
#include "model/LineGrammar.h"
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // As a program file delivers it, and as the network does.
    for (const QString& line : {DecodeCp932(bytes), QString::fromUtf8(bytes)}) {
        (void)Classify(line);
        (void)IsJumpBearing(line);
        (void)TargetField(line);
        (void)CountField(line);
        (void)MyCommandName(line);
        (void)NumberInText(line);
    }
    return 0;
}
