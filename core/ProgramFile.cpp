#include "core/ProgramFile.h"

#include "core/Cp932.h"
#include "core/Text.h"

namespace core {

std::u16string MissingFileReason() {
    return u"ファイルが見つかりません。停止します。";
}

std::u16string TooLargeReason() {
    return Concat({u"ファイルが大きすぎます（プログラムは ", Number(MaxProgramFileLines), u" 行、",
                   Number(MaxProgramFileBytes / 1024), u"KB まで）。停止します。"});
}

namespace {

// Code page 932's kanji, kana and half-width kana are never valid UTF-8 (their bytes stand
// where UTF-8 wants continuation bytes, or alone), so bytes that are valid UTF-8 and hold more
// than ASCII were written in UTF-8. Their text, without a byte-order mark; false otherwise.
bool DecodeUtf8Text(std::string_view bytes, std::u16string& text) {
    bool wide = false;
    text.clear();
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            text.push_back(char16_t(lead));
            ++i;
            continue;
        }
        wide = true;
        const int more = lead >= 0xC2 && lead <= 0xDF   ? 1
                         : lead >= 0xE0 && lead <= 0xEF ? 2
                         : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                        : -1;
        if (more < 0 || i + size_t(more) >= bytes.size())
            return false;
        char32_t c = lead & (0x3F >> more);
        for (int k = 1; k <= more; ++k) {
            const unsigned char next = static_cast<unsigned char>(bytes[i + size_t(k)]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are no UTF-8.
        if ((more == 2 && c < 0x800) || (more == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
            (c >= 0xD800 && c <= 0xDFFF))
            return false;
        if (c >= 0x10000) {
            text.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            text.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            text.push_back(char16_t(c));
        }
        i += size_t(more) + 1;
    }
    if (!text.empty() && text.front() == 0xFEFF)
        text.erase(0, 1);
    return wide;
}

} // namespace

// A comma, a quote or spaces in front are part of the entry (a my-command file name may hold a
// comma).
std::vector<std::u16string> SplitLines(std::u16string_view text) {
    std::vector<std::u16string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

ProgramLoad ReadProgramBytes(std::string_view bytes) {
    ProgramLoad load;
    if (std::int64_t(bytes.size()) > MaxProgramFileBytes) {
        load.reason = TooLargeReason();
        return load;
    }
    // A text file never holds a zero byte; a file that does is a binary file picked by
    // mistake, refused like a file that is too large.
    if (bytes.find('\0') != std::string_view::npos) {
        load.reason = u"プログラムファイルではありません。停止します。";
        return load;
    }
    std::u16string utf8Text;
    load.utf8 = DecodeUtf8Text(bytes, utf8Text);
    std::vector<std::u16string> lines = SplitLines(load.utf8 ? utf8Text : DecodeCp932(bytes));
    if (lines.size() > size_t(MaxProgramFileLines)) {
        load.reason = TooLargeReason();
        return load;
    }
    load.entries.reserve(lines.size());
    for (std::u16string& line : lines)
        if (line.find(u';') == std::u16string::npos)
            load.entries.push_back(std::move(line));
    load.skipped = int(lines.size() - load.entries.size());
    return load;
}

std::u16string ProgramText(const std::vector<std::u16string>& lines) {
    std::u16string text;
    for (const std::u16string& line : lines)
        text.append(line).append(u"\r\n");
    return text;
}

// The search goes on behind each inserted replacement, so a replacement that holds the found
// text is not replaced again and the loop always ends.
std::u16string ReplaceText(std::u16string_view text, std::u16string_view find,
                           std::u16string_view replacement) {
    std::u16string s(text);
    if (find.empty())
        return s;
    for (size_t start = 0;;) {
        const size_t at = s.find(find, start);
        if (at == std::u16string::npos)
            return s;
        s.replace(at, find.size(), replacement);
        start = at + replacement.size();
    }
}

} // namespace core
