/*
 * Wraps the core board compiler for Qt text. A given Qt reader is adapted to the core's callback
 * form, the lines and file name are converted, and the core's image, bad line, file and message
 * are copied back into Qt types.
 */
#include "model/BoardProgram.h"

#include "core/BoardProgram.h"
#include "model/CoreText.h"

BoardProgram CompileBoardProgram(const QStringList& lines, const QString& fileName,
                                 const MyCommandReader& readMyCommand) {
    core::MyCommandReader reader;
    if (readMyCommand) {
        reader =
            [&readMyCommand](const std::u16string& name,
                             std::u16string* reason) -> std::optional<std::vector<std::u16string>> {
            QString why;
            const std::optional<QStringList> body = readMyCommand(FromCore(name), &why);
            *reason = CoreText(why);
            // The reason is written back before this check, so the core gets it even when no lines
            // came.
            if (!body)
                return std::nullopt;
            return CoreLines(*body);
        };
    }
    const core::BoardProgram compiled =
        core::CompileBoardProgram(CoreLines(lines), CoreView(fileName), reader);
    BoardProgram result;
    result.image = QByteArray(compiled.image.data(), qsizetype(compiled.image.size()));
    result.badLine = compiled.badLine;
    result.badFile = FromCore(compiled.badFile);
    result.message = FromCore(compiled.message);
    return result;
}
