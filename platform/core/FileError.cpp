/*
 * Builds the text of a file error (path, blank line, reason) and shows it as an error box.
 */
#include "platform/core/FileError.h"
#include "platform/core/Messages.h"

QString FileErrorText(const QString& path, const QString& reason) {
    return path + QStringLiteral("\r\n\r\n") + reason;
}

void ShowFileError(Messages& messages, const QString& path, const QString& reason) {
    messages.show(Messages::Icon::Error, QStringLiteral("エラー"), FileErrorText(path, reason));
}
