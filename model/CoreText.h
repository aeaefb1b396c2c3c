#pragma once
// Text between the Qt edge and the core: both hold UTF-16, so a QString is read by the core as
// it stands and the core's text comes back without a conversion of its characters.
#include <QString>
#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

inline std::u16string_view CoreView(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())};
}

inline std::u16string CoreText(const QString& text) {
    return std::u16string(CoreView(text));
}

inline QString FromCore(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

inline std::vector<std::u16string> CoreLines(const QStringList& lines) {
    std::vector<std::u16string> out;
    out.reserve(size_t(lines.size()));
    for (const QString& line : lines)
        out.push_back(CoreText(line));
    return out;
}

inline QStringList FromCore(const std::vector<std::u16string>& lines) {
    QStringList out;
    out.reserve(qsizetype(lines.size()));
    for (const std::u16string& line : lines)
        out.append(FromCore(line));
    return out;
}
