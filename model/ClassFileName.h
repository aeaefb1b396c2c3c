#pragma once
#include <QString>
#include <optional>

// The one check of the file names a pupil, a program line or a received file can bring.

// A bare file name: no folder part ("/", "\", a drive ":", ".."), not a whole path, not ".".
bool IsBareFileName(const QString& name);

// The file of the class folder that a bare name names. None when the name is not bare, or when
// the file resolves (through a link) to a place outside the class folder: nothing a pupil picks
// or a program line names ever reads or writes outside the class.
std::optional<QString> ClassFilePath(const QString& dataFolder, const QString& name);

// The path as the messages show it: the class folder, the separator and the name.
QString ShownClassPath(const QString& dataFolder, const QString& name);
