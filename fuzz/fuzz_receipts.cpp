// The console's receipts and refusals, and the name rule and the printable form on any text:
// a receipt is never read as a refusal or the other way round, a shown name never looks like
// the teacher's without the id beside it, and nothing printable breaks a log line.
#include "network/net/ClassProtocol.h"
#include <QString>
#include <cstddef>
#include <cstdint>
#include <unicode/uchar.h>

using namespace ClassProtocol;

namespace {
bool BreaksLine(char32_t c) {
    switch (u_getIntPropertyValue(UChar32(c), UCHAR_LINE_BREAK)) {
    case U_LB_MANDATORY_BREAK:
    case U_LB_CARRIAGE_RETURN:
    case U_LB_LINE_FEED:
    case U_LB_NEXT_LINE:
        return true;
    default:
        return u_charType(UChar32(c)) == U_LINE_SEPARATOR ||
               u_charType(UChar32(c)) == U_PARAGRAPH_SEPARATOR || u_iscntrl(UChar32(c));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray payload(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto receipt = DecodeReceipt(payload);
    const auto refusal = DecodeRefusal(payload);
    if (receipt && (DecodeReceipt(EncodeReceipt(*receipt)) != receipt ||
                    DecodeRefusal(EncodeReceipt(*receipt))))
        __builtin_trap();
    if (refusal && (DecodeRefusal(EncodeRefusal(*refusal)) != refusal ||
                    DecodeReceipt(EncodeRefusal(*refusal))))
        __builtin_trap();

    // The input as UTF-16 as it comes, lone surrogate halves and all, and as UTF-8.
    const QString raw(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
    for (const QString& name : {raw, QString::fromUtf8(payload)}) {
        const QString id = QStringLiteral("zeko-7f3a9c1e");
        const QString teacher = QStringLiteral("山田先生");
        const QString shown = PupilShownName(name, id, teacher);
        if (shown.isEmpty() || shown.size() > MaxNameLength ||
            Skeleton(shown) == Skeleton(QStringLiteral("先生")) ||
            Skeleton(shown) == Skeleton(teacher))
            __builtin_trap();
        for (const char32_t c : Printable(name + shown).toUcs4()) {
            if (BreaksLine(c))
                __builtin_trap();
        }
    }
    return 0;
}
