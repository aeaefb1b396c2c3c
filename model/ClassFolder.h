#pragma once
#include <QString>
#include <QStringList>

// A class folder of ours carries a mark, written each time the class is chosen. A folder that
// a caller merely names (the hand-off's environment variable) is taken as a class folder only
// when it carries the mark or lies under one of the data folders; otherwise a program's
// my-commands are looked for beside the program, never in a folder of the caller's choosing.
inline const QString ClassFolderMarkName = QStringLiteral(".zeko-class");

// Writes the mark into the folder unless it is there; false when it cannot be written.
bool MarkClassFolder(const QString& folder);
bool IsOurClassFolder(const QString& folder, const QStringList& dataFolders);

// The class folder for the my-commands of a program file a sibling tool was given:
// ZEKO_DATA_FOLDER when the main window's hand-off set it to a class folder of ours, otherwise
// the file's own folder.
QString DataFolderFor(const QString& programFile);
