#pragma once
#include <QString>

class Messages;

// How every error about one file reads: the path, a blank line, the reason.
QString FileErrorText(const QString& path, const QString& reason);
// Shows that text as an error box titled "エラー".
void ShowFileError(Messages& messages, const QString& path, const QString& reason);
