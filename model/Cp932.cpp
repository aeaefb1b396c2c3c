/*
 * Adapts the core's code page 932 codec to QByteArray and QString, passing text through
 * CoreText.h's UTF-16 views.
 */
#include "model/Cp932.h"

#include "core/Cp932.h"
#include "model/CoreText.h"

QString DecodeCp932(const QByteArray& bytes) {
    return FromCore(core::DecodeCp932(std::string_view(bytes.constData(), size_t(bytes.size()))));
}

std::optional<QByteArray> EncodeCp932(const QString& text) {
    const std::optional<std::string> bytes = core::EncodeCp932(CoreView(text));
    // Unencodable text yields no bytes at all.
    if (!bytes)
        return std::nullopt;
    return QByteArray(bytes->data(), qsizetype(bytes->size()));
}
