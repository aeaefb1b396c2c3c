#pragma once
#include <QString>
#include <QStringList>

// A folder that a caller merely names (the hand-off's environment variable) is taken as a class
// folder only when it lies under one of the data folders the program names itself: the shared
// data folder beside the program, or the one in the user's own data folder. Anyone can write a
// file into a folder of their choosing, so nothing inside the folder can vouch for it; otherwise
// a program's my-commands are looked for beside the program, never in a folder of the caller's
// choosing.
bool IsOurClassFolder(const QString& folder, const QStringList& dataFolders);

// The class folder for the my-commands of a program file a sibling tool was given:
// ZEKO_DATA_FOLDER when the main window's hand-off set it to a class folder of ours, otherwise
// the file's own folder.
QString DataFolderFor(const QString& programFile);
