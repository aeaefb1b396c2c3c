#pragma once
// The string table at the Qt edge: the core's (core/StringTable.h) for QString.
#include <QList>
#include <QString>
#include <QStringList>

// The string table: the vocabulary and captions, by id (101 to 1020). An unknown id gives "".
QString LoadResString(int id);
// Strings firstId to firstId + lastOffset, in order.
QStringList LoadResStrings(int firstId, int lastOffset);
// Every id the table holds, in ascending order.
QList<int> StringTableIds();
