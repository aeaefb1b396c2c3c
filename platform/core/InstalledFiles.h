#pragma once
#include <QString>
#include <QStringList>

// Where the files that come with the programs lie. In a build folder everything is beside the
// programs: data/ with the samples, zeko.hlp, zekoboard.hex, zekoboard-microbit.hex, the sibling
// tools and the sound module. An installed copy keeps the programs in <prefix>/bin, the samples,
// the help and the firmware in <prefix>/share/zeko and the sound module in <prefix>/lib/<the
// machine's triplet>/zeko. No other code builds these paths.

// The folder with data/ and zeko.hlp for the programs in exeFolder: exeFolder itself when
// either lies there, else the installed copy's share/zeko beside bin; "" when there is neither.
QString ShippedDataFolder(const QString& exeFolder);
// The board's firmware image for the programs in exeFolder: the Uno's, or the micro:bit's
// universal hex; "" when there is none.
QString FirmwareHex(const QString& exeFolder,
                    const QString& name = QStringLiteral("zekoboard.hex"));
inline QString MicrobitFirmwareHex(const QString& exeFolder) {
    return FirmwareHex(exeFolder, QStringLiteral("zekoboard-microbit.hex"));
}
// A sibling tool's executable: first in appFolder, then beside this program when it is an
// installed copy, then on PATH. Outside Windows the name without ".exe" is tried as well. ""
// when there is none.
QString FindTool(const QString& appFolder, const QString& exeName);
// The folders the sound module may lie in, the likeliest first.
QStringList SoundModuleFolders(const QString& exeFolder);
