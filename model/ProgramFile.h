#pragma once
#include "core/ProgramFile.h"

#include <QString>
#include <QStringList>
class ProgramStore;

// Program files on disk: their text is the core's (core/ProgramFile.h), read and written here.

using core::MaxProgramFileBytes;
using core::MaxProgramFileLines;

// "" when read, otherwise why not, for the caller to show with the path (ShowFileError). A
// missing file empties the store; a refused one leaves it. Lines holding ';' are left out;
// skipped, when given, receives how many. A file in UTF-8 (as a text editor may write it) is
// read as UTF-8; utf8, when given, says whether it was one.
QString LoadProgramFile(const QString& path, ProgramStore& store, int* skipped = nullptr,
                        bool* utf8 = nullptr);
// Writes the store through a temporary file renamed into place; false when writing failed
// (the previous file is then untouched) or the name holds a link or anything but a plain file.
bool SaveProgramFile(const QString& path, const ProgramStore& store);
// The whole file as text; "" when no file exists or it cannot be read (no access, not a plain
// file, larger than MaxProgramFileBytes).
QString ReadWholeFile(const QString& path);
// Writes a new file with the text in code page 932, exactly, after removing whatever stood at
// the name; false when the text cannot be encoded or the file cannot be created and written.
bool WriteNewProgramText(const QString& path, const QString& text);
QString ReplaceText(const QString& text, const QString& find, const QString& replacement);
// Every entry followed by CR LF.
QString ProgramText(const ProgramStore& store);
QString ProgramText(const QStringList& lines);
// Writes a program text in code page 932 through a temporary file renamed into place; false
// when a character has no form in the code page or the write failed (the previous file is then
// untouched).
bool WriteProgramText(const QString& path, const QString& text);
