#pragma once
#include <QString>
#include <optional>

// The file of a my-command: a plain file name inside the class folder. A name that holds a
// folder part ("/", "\", a drive ":", "..") or is a whole path gives none, and so does a file
// that resolves (through a link) to a place outside the class folder: a my-command line, which
// may come from a hand-written or received file, never reads anything outside the class.
std::optional<QString> MyCommandFile(const QString& dataFolder, const QString& name);

// The path as the messages show it: the class folder, the separator and the name.
QString MyCommandShownPath(const QString& dataFolder, const QString& name);
