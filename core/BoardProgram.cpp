#include "core/BoardProgram.h"

#include "core/LineGrammar.h"
#include "core/Text.h"
#include "firmware/board_format.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace core {

namespace {

struct Record {
    std::uint8_t kind = ZB_END;
    std::uint8_t a = 0, b = 0, c = 0;
};

// A target the board can follow: the target field, and for jump and input lines the number
// the interpreter reads from the whole text must name the same line.
std::optional<std::uint8_t> Target(std::u16string_view line, bool wholeTextToo) {
    const std::optional<int> field = TargetField(line);
    if (!field || *field < 1)
        return std::nullopt;
    if (wholeTextToo && NumberInText(line) != float(*field))
        return std::nullopt;
    return std::uint8_t(*field);
}

// The wait of a time line in 10 ms passes, as the interpreter reads and bounds it: it polls
// while the elapsed whole milliseconds are not above seconds * 1000.
std::optional<std::uint32_t> TimePasses(std::u16string_view line) {
    if (std::none_of(line.begin(), line.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    const auto limit = std::uint32_t(std::floor(TimeLineSeconds(line) * 1000.0f));
    return limit / 10;
}

std::u16string LineMessage(std::u16string_view file, int index, std::u16string_view line,
                           std::u16string_view reason) {
    std::u16string message;
    if (!file.empty())
        message.append(u"マイ命令「").append(file).append(u"」の ");
    return message.append(Number(index + 1))
        .append(u" 行目「")
        .append(line)
        .append(u"」は、ボードで実行できません。\n")
        .append(reason);
}

// One line as a record; the reason when the board cannot run it. A my-command line is left to
// the caller.
std::optional<Record> LineRecord(std::u16string_view line, std::u16string* reason) {
    Record r;
    if (line.empty())
        return r; // an end line
    // A text that is no command, or an output other than 1 to 8, as the check names them.
    *reason = UnrunnableReason(line);
    if (!reason->empty())
        return std::nullopt;
    switch (Classify(line)) {
    case LineKind::OutputOn:
    case LineKind::OutputOff:
        r.kind = Classify(line) == LineKind::OutputOn ? ZB_OUT_ON : ZB_OUT_OFF;
        r.a = std::uint8_t(*OutputNumber(line) - 1); // UnrunnableReason refused any other
        return r;
    case LineKind::Time:
        if (const std::optional<std::uint32_t> passes = TimePasses(line)) {
            r.kind = ZB_TIME;
            r.a = std::uint8_t(*passes & 0xFF);
            r.b = std::uint8_t((*passes >> 8) & 0xFF);
            r.c = std::uint8_t((*passes >> 16) & 0xFF);
            return r;
        }
        *reason = u"時間が読めません。";
        return std::nullopt;
    case LineKind::Jump:
        if (const std::optional<std::uint8_t> t = Target(line, true)) {
            r.kind = ZB_JUMP;
            r.a = *t;
            return r;
        }
        *reason = u"飛び先の行が読めません。";
        return std::nullopt;
    case LineKind::Count: {
        const std::optional<int> count = CountField(line);
        const std::optional<std::uint8_t> t = Target(line, false);
        if (count && t) {
            r.kind = ZB_COUNT;
            r.a = std::uint8_t(*count);
            r.b = *t;
            return r;
        }
        *reason = u"回数か飛び先の行が読めません。";
        return std::nullopt;
    }
    case LineKind::Input: {
        const std::optional<bool> jumpsWhenOn = InputJumpsWhenOn(line);
        const std::optional<std::uint8_t> t = Target(line, true);
        if (jumpsWhenOn && t) {
            r.kind = *jumpsWhenOn ? ZB_INPUT_ON : ZB_INPUT_OFF;
            r.a = *t;
            return r;
        }
        *reason = u"入力の ON／OFF か飛び先の行が読めません。";
        return std::nullopt;
    }
    case LineKind::MyCommand:
        *reason = u"マイ命令の中では、マイ命令は使えません。";
        return std::nullopt;
    case LineKind::End:
        break; // refused above
    }
    return std::nullopt;
}

// One file's lines; the program's own file has no name.
struct Part {
    std::u16string name;
    std::vector<std::u16string> lines;
};

} // namespace

BoardProgram CompileBoardProgram(const std::vector<std::u16string>& lines,
                                 std::u16string_view fileName,
                                 const MyCommandReader& readMyCommand) {
    BoardProgram result;
    if (lines.empty()) {
        result.message = u"転送するプログラムがありません。";
        return result;
    }
    std::vector<Part> parts{{std::u16string(), lines}};
    std::vector<Record> records;
    auto refuse = [&result](const std::u16string& file, int index, std::u16string message) {
        result.badFile = file;
        result.badLine = index;
        result.message = std::move(message);
        return result;
    };
    // Every part is read once: the program's my-command lines add the files they call as
    // further parts, and a line of a my-command file that calls one is refused.
    for (size_t p = 0; p < parts.size(); ++p) {
        const Part part = parts[p]; // parts may grow below
        for (size_t i = 0; i < part.lines.size(); ++i) {
            const std::u16string& line = part.lines[i];
            std::u16string reason;
            std::optional<Record> r;
            if (p == 0 && !line.empty() && Classify(line) == LineKind::MyCommand) {
                const std::u16string name = MyCommandName(line);
                size_t called = 1;
                while (called < parts.size() && parts[called].name != name)
                    ++called;
                if (called == parts.size()) {
                    std::optional<std::vector<std::u16string>> body;
                    if (readMyCommand)
                        body = readMyCommand(name, &reason);
                    else
                        reason = u"マイ命令のファイルが読めません。";
                    if (body)
                        parts.push_back({name, std::move(*body)});
                }
                if (called < parts.size())
                    r = Record{ZB_CALL, std::uint8_t(called), 0, 0};
            } else {
                r = LineRecord(line, &reason);
            }
            if (!r)
                return refuse(part.name, int(i), LineMessage(part.name, int(i), line, reason));
            records.push_back(*r);
        }
    }

    const std::int64_t size =
        ZB_IMAGE_SIZE(std::int64_t(parts.size()), std::int64_t(records.size()));
    if (parts.size() > 255 || size > ZB_MAX_IMAGE) {
        const std::int64_t limit = std::max<std::int64_t>(
            0, (ZB_MAX_IMAGE - ZB_IMAGE_SIZE(std::int64_t(parts.size()), 0)) / ZB_RECORD_SIZE);
        const std::u16string name =
            fileName.empty() ? std::u16string(u"このプログラム") : Concat({u"「", fileName, u"」"});
        return refuse(std::u16string(), -1,
                      Concat({name, u"はボードに入りきりません。\nマイ命令と合わせて ",
                              Number(std::int64_t(records.size())), u" 行 (", Number(size),
                              u" バイト) ありますが、ボードに入るのは ", Number(limit), u" 行 (",
                              Number(ZB_MAX_IMAGE), u" バイト) までです。"}));
    }

    std::string image;
    image.push_back(char(ZB_MAGIC));
    image.push_back(char(ZB_VERSION));
    image.push_back(char(parts.size()));
    for (const Part& part : parts)
        image.push_back(char(part.lines.size()));
    for (const Record& r : records) {
        image.push_back(char(r.kind));
        image.push_back(char(r.a));
        image.push_back(char(r.b));
        image.push_back(char(r.c));
    }
    const std::uint16_t crc = zb_crc16(0xFFFF, reinterpret_cast<const std::uint8_t*>(image.data()),
                                       std::uint16_t(image.size()));
    image.push_back(char(crc >> 8));
    image.push_back(char(crc & 0xFF));
    result.image = std::move(image);
    return result;
}

} // namespace core
