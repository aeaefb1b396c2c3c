/*
 * Exposes the core string table to Qt, converting each UTF-16 string with FromCore and copying the
 * id vector into a QList.
 */
#include "model/StringTable.h"

#include "core/StringTable.h"
#include "model/CoreText.h"

QString LoadResString(int id) {
    return FromCore(core::LoadResString(id));
}

QStringList LoadResStrings(int firstId, int lastOffset) {
    return FromCore(core::LoadResStrings(firstId, lastOffset));
}

QList<int> StringTableIds() {
    const std::vector<int> ids = core::StringTableIds();
    return QList<int>(ids.begin(), ids.end());
}
